/*
 * Checks the start-up path. COptions::Load reads settings.ini from the current directory,
 * ApplyLoadedOptions passes the debug switch to logging, and CopyMSTPTimingOptions copies the
 * MS/TP timing keys into a CMSTPStack. Each case writes a fresh file, runs these steps in this
 * order, and checks the node, the flags and Debuglog.txt.
 */
#include "links/startup_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/logging.h"

namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadWhole(const char* pszPath) {
    std::ifstream in(pszPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// settings.ini as the start-up reads it: the MS/TP timing keys reach the node,
// the debug switch the log. A negative timing reaches the node as its default
// and is logged.
TEST(StartupOptionsTest, SettingsFileReachesNodeAndLog) {
    // The empty case gives the defaults of 127, 500 and 1 with the debug log on. PacketDebug is
    // taken only together with Debug=1. An info-frame count of 0 is kept, while any negative value
    // down to -2147483648 falls back to its default and logs a line containing "is outside".
    struct Case {
        const char* lines;
        bool debugLog;
        bool packetDebug;
        uint32_t maxMaster;
        uint32_t noToken;
        uint32_t infoFrames;
        bool outsideLogged;
    } cases[] = {
        {"", true, false, 127, 500, 1, false},
        {"MSTP_Nmax_master=7\r\nMSTP_Tno_token=600\r\nMSTP_Nmax_info_frames=0\r\n", true, false, 7,
         600, 0, false},
        {"Debug=0\r\nPacketDebug=1\r\n", false, false, 127, 500, 1, false},
        {"Debug=1\r\nPacketDebug=1\r\n", true, true, 127, 500, 1, false},
        {"MSTP_Nmax_master=-5\r\n", true, false, 127, 500, 1, true},
        {"MSTP_Tno_token=-1\r\nMSTP_Nmax_info_frames=-2\r\n", true, false, 127, 500, 1, true},
        {"MSTP_Tno_token=-2147483648\r\n", true, false, 127, 500, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Logging is switched on before each case and again after it, so a Debug=0 case does not
        // carry over into the next case or test.
        g_bDebugLogEnabled = true;
        ClearDebugLog();
        std::ofstream("settings.ini", std::ios::binary | std::ios::trunc) << "[Ostrel]\r\n"
                                                                          << c.lines;
        auto options = std::make_unique<COptions>();
        ASSERT_TRUE(options->Load());
        // Both flags are set before the apply and copy steps, which are expected to clear them.
        options->bReceivePaused = true;
        options->bSettingsSheetOpen = true;
        auto node = std::make_unique<CMSTPStack>();
        ApplyLoadedOptions(*options);
        CopyMSTPTimingOptions(*options, *node);
        EXPECT_EQ(g_bDebugLogEnabled.load(), c.debugLog);
        EXPECT_EQ(options->PacketDebug, c.packetDebug);
        EXPECT_EQ(node->Nmax_master, c.maxMaster);
        EXPECT_EQ(node->Tno_token, c.noToken);
        EXPECT_EQ(node->Nmax_info_frames, c.infoFrames);
        EXPECT_EQ(ReadWhole("Debuglog.txt").find("is outside") != std::string::npos,
                  c.outsideLogged);
        // This timeout is not read from the file and must be 1000 in every case.
        EXPECT_EQ(node->Tresend_poll_for_master_timeout, 1000u);
        EXPECT_FALSE(options->bReceivePaused);
        EXPECT_FALSE(options->bSettingsSheetOpen);
        g_bDebugLogEnabled = true;
    }
}

}  // namespace
