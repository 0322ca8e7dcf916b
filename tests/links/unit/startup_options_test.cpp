#include "links/startup_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/logging.h"

namespace {

// settings.ini as the start-up reads it: the MS/TP timing keys reach the node,
// the debug switch the log.
TEST(StartupOptionsTest, SettingsFileReachesNodeAndLog) {
    struct Case {
        const char* lines;
        bool debugLog;
        bool packetDebug;
        uint32_t maxMaster;
        uint32_t noToken;
    } cases[] = {
        {"", true, false, 127, 500},
        {"MSTP_Nmax_master=7\r\nMSTP_Tno_token=600\r\n", true, false, 7, 600},
        {"Debug=0\r\nPacketDebug=1\r\n", false, false, 127, 500},
        {"Debug=1\r\nPacketDebug=1\r\n", true, true, 127, 500},
        {"MSTP_Nmax_master=-5\r\n", true, false, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::ofstream("settings.ini", std::ios::binary | std::ios::trunc) << "[Ostrel]\r\n"
                                                                          << c.lines;
        auto options = std::make_unique<COptions>();
        ASSERT_TRUE(options->Load());
        options->bReceivePaused = true;
        options->bSettingsSheetOpen = true;
        auto node = std::make_unique<CMSTPStack>();
        ApplyLoadedOptions(*options);
        CopyMSTPTimingOptions(*options, *node);
        EXPECT_EQ(g_bDebugLogEnabled.load(), c.debugLog);
        EXPECT_EQ(options->PacketDebug, c.packetDebug);
        EXPECT_EQ(node->Nmax_master, c.maxMaster);
        EXPECT_EQ(node->Tno_token, c.noToken);
        EXPECT_EQ(node->Tresend_poll_for_master_timeout, 1000u);
        EXPECT_FALSE(options->bReceivePaused);
        EXPECT_FALSE(options->bSettingsSheetOpen);
        g_bDebugLogEnabled = true;
    }
}

}  // namespace
