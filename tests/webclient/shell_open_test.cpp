#include "platform/shell_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Puts a fake xdg-open first on PATH that writes each of its arguments on a line.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/ostrel-shell-open-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_csFolder = folder;
        m_csOutput = m_csFolder + "/arguments";
        std::ofstream script(m_csFolder + "/xdg-open");
        script << "#!/bin/sh\n"
                  "ls /proc/$$/fd > \""
               << m_csFolder
               << "/fds\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
               << m_csOutput << ".part\"\nmv \"" << m_csOutput << ".part\" \"" << m_csOutput
               << "\"\n";
        script.close();
        chmod((m_csFolder + "/xdg-open").c_str(), 0755);
        m_csPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (m_csFolder + ":" + m_csPath).c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", m_csPath.c_str(), 1);
        std::string csCommand = "rm -rf '" + m_csFolder + "'";
        EXPECT_EQ(system(csCommand.c_str()), 0);
    }

    // The arguments xdg-open received, one per line; empty when it did not run in time.
    std::string ReceivedArguments() {
        for (int i = 0; i < 3000; ++i) {  // 30 s: a loaded machine starts the script late
            std::ifstream file(m_csOutput);
            if (file) {
                std::stringstream text;
                text << file.rdbuf();
                unlink(m_csOutput.c_str());
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    std::string m_csFolder;
    std::string m_csOutput;
    std::string m_csPath;
};

TEST_F(ShellOpenTest, PassesTheTargetAsOneLiteralArgument) {
    struct Case {
        std::string csTarget;
        std::string csArgument;
    } cases[] = {
        {"https://maker.test/?ref=Ostrel(1.03gU)", "https://maker.test/?ref=Ostrel(1.03gU)"},
        {"http://h/?a=1&b=$(touch pwned);echo 'q' \"z\" `id` | cat",
         "http://h/?a=1&b=$(touch pwned);echo 'q' \"z\" `id` | cat"},
        {"reports/index.htm", "reports/index.htm"},
        {"--help", "./--help"},  // never read as an option
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ShellOpen(c.csTarget));
        EXPECT_EQ(ReceivedArguments(), c.csArgument + "\n") << c.csTarget;
    }
    EXPECT_NE(access("pwned", F_OK), 0);
}

TEST_F(ShellOpenTest, BrowserInheritsNoOpenFileOfTheProgram) {
    // A socket or port the program opened without close-on-exec must not stay
    // open in a browser that outlives the program.
    int fd = fcntl(open("/dev/null", O_RDONLY), F_DUPFD, 40);
    ASSERT_GE(fd, 40);
    ShellOpen("https://maker.test/");
    ASSERT_EQ(ReceivedArguments(), "https://maker.test/\n");
    close(fd);

    std::ifstream list(m_csFolder + "/fds");
    std::vector<std::string> fds;
    for (std::string csFd; list >> csFd;) {
        fds.push_back(csFd);
    }
    ASSERT_FALSE(fds.empty());
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(fd)), 0);
}

TEST_F(ShellOpenTest, ReplacedFunctionTakesTheTarget) {
    std::string csSeen;
    SetShellOpenFunction([&](const std::string& csTarget) { csSeen = csTarget; });
    ShellOpen("https://maker.test/");
    ShellOpen("");  // nothing to open
    SetShellOpenFunction(nullptr);
    EXPECT_EQ(csSeen, "https://maker.test/");
}

// The caller learns when nothing could be opened: no opener on PATH, an empty
// target, or a replacement that fails.
TEST_F(ShellOpenTest, ReportsWhenTheOpenerCanNotStart) {
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(ShellOpen("https://maker.test/"));
    setenv("PATH", (m_csFolder + ":" + m_csPath).c_str(), 1);
    EXPECT_FALSE(ShellOpen(""));

    SetShellOpenFunction([](const std::string&) { return false; });
    EXPECT_FALSE(ShellOpen("https://maker.test/"));
    SetShellOpenFunction(nullptr);
    EXPECT_TRUE(ShellOpen("https://maker.test/"));
    EXPECT_EQ(ReceivedArguments(), "https://maker.test/\n");
}

}  // namespace
