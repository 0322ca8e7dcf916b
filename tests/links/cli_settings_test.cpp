// The command-line driver started in a namespace of its own on hostile or
// unusual settings files: it says why the file was not read, names the adapter
// it tried (escaped), keeps standard output for the tree and follows Debug.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/netns_rig.h"

namespace {

#ifdef OSTREL_CLI
std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The debug log's text after the last line of the settings summary.
std::string AfterSummary(const std::string& log) {
    size_t at = log.rfind("MSTP_Tresend_poll_for_master_timeout");
    return at == std::string::npos ? log : log.substr(log.find('\n', at) + 1);
}

TEST(CliSettings, ReasonAdapterAndDebugSwitch) {
    CNetnsRig rig("cli");
    OSTREL_REQUIRE_NETNS(rig);
    struct Case {
        std::string file;
        std::string reason;   // in standard error
        std::string adapter;  // the adapter line in standard error
        bool logsAfterLoad;   // the debug log goes on after the settings summary
    } cases[] = {
        {"[Ostrel]\r\n\tDebug=0\r\n",
         "Failing on char 9\nsettings.ini not read: line 2 begins with a character that is not "
         "printable (code 9): using the defaults\n",
         "the adapter \"NULL\" could not be opened\n", true},
        {"[Ostrel]\r\nDebug=0\r\nbEnabledBACnetMSTP=0\r\ncsSelectedDeviceName=x\x1b[2J\\y\r\n", "",
         "the adapter \"x\\x1B[2J\\x5Cy\" could not be opened\n", false},
        {"[Ostrel]\r\nDebug=1\r\nbEnabledBACnetMSTP=0\r\ncsSelectedDeviceName=none\r\n", "",
         "the adapter \"none\" could not be opened\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove("Debuglog.txt");
        std::ofstream("settings.ini", std::ios::binary | std::ios::trunc) << c.file;
        // No serial port: COM1 names a device that does not exist.
        RunInNamespace(
            rig.A().csNamespace,
            {"sh", "-c", "OSTREL_COM1=/nonexistent \"$0\" >out.txt 2>err.txt", OSTREL_CLI});
        const std::string err = ReadAll("err.txt");
        EXPECT_EQ(ReadAll("out.txt"), "");
        EXPECT_EQ(err.rfind(c.reason, 0), 0u) << err;
        EXPECT_NE(err.find(c.adapter), std::string::npos) << err;
        EXPECT_NE(err.find("no link is open\n"), std::string::npos) << err;
        const std::string after = AfterSummary(ReadAll("Debuglog.txt"));
        EXPECT_EQ(after.find("FYI") != std::string::npos, c.logsAfterLoad) << after;
    }
}
#else
TEST(CliSettings, ReasonAdapterAndDebugSwitch) {
    GTEST_SKIP() << "the command-line driver is built with the benchmarks";
}
#endif

}  // namespace
