// settings.ini as someone else may have left it: oversized, not a regular file,
// links planted around it, read-only, unreadable, or holding numbers no
// settings page accepts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/ini_document.h"
#include "core/options.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public TempFolderTest {
protected:
    std::unique_ptr<COptions> Fresh() { return std::make_unique<COptions>(); }
    std::string MessageLog() { return ReadWholeFile("log.txt"); }
};

std::string ManyKeys(int count) {
    std::string text = "[Ostrel]\r\n";
    for (int i = 0; i < count; ++i) {
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    }
    return text;
}

// Files the load refuses, each with the reason it gives and the line that
// stopped it; none of them stalls the load.
TEST_F(SettingsFileTest, HostileFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;  // a part of LoadFailure()
        int line;
    } cases[] = {
        {"over 1 MiB",
         [] { WriteWholeFile("settings.ini", "[Ostrel]\r\n" + std::string(kIniMaxFileSize, 'x')); },
         "larger than 1048576", 0},
        {"overlong line",
         [] {
             WriteWholeFile("settings.ini", "[Ostrel]\r\nDebug=0\r\nx=" + std::string(5000, 'v'));
         },
         "line 3 is longer than 4096", 3},
        {"FIFO", [] { ASSERT_EQ(mkfifo("settings.ini", 0644), 0); }, "not a regular file", 0},
        {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", "settings.ini"); },
         "not a regular file", 0},
        {"folder", [] { fs::create_directory("settings.ini"); }, "not a regular file", 0},
        {"tab line", [] { WriteWholeFile("settings.ini", "[Ostrel]\r\n\tDebug=0\r\n"); },
         "line 2 begins with a character that is not printable (code 9)", 2},
        {"byte order mark", [] { WriteWholeFile("settings.ini", "\xEF\xBB\xBF[Ostrel]\r\n"); },
         "line 1 begins with a character that is not printable (code 239)", 1},
        {"only comments", [] { WriteWholeFile("settings.ini", ";a\r\n"); }, "no section", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all("settings.ini", ignored);
        c.make();
        auto options = Fresh();
        auto load = std::async(std::launch::async, [&] { return options->Load(); });
        if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the load stalls";
            int unblock = open("settings.ini", O_WRONLY | O_NONBLOCK);
            close(unblock);
        }
        EXPECT_FALSE(load.get());
        EXPECT_NE(options->LoadFailure().find(c.reason), std::string::npos)
            << options->LoadFailure();
        EXPECT_EQ(options->LoadFailureLine(), c.line);
        EXPECT_EQ(options->bacnet_port, 47808);
        EXPECT_EQ(options->csSelectedDeviceName, "NULL");
    }
}

// Lookups stay correct on a file of many keys (the first of equal names wins,
// letter case does not count) and the load does not grow quadratically.
TEST_F(SettingsFileTest, ManyKeysLoadThroughTheIndex) {
    CIniDocument ini("x");
    ASSERT_TRUE(ini.LoadText(ManyKeys(60000) + "KEY17=dup\r\n[ostrel]\r\nkey5=second\r\n"));
    EXPECT_EQ(ini.GetString("OSTREL", "Key59999", ""), "59999");
    EXPECT_EQ(ini.GetString("Ostrel", "key17", ""), "dup");
    EXPECT_EQ(ini.GetString("Ostrel", "key5", ""), "second");  // entries go to the first section
    EXPECT_EQ(ini.FindSection("OSTREL"), 0);
    EXPECT_EQ(ini.FindEntry(0, "KEY60000"), -1);
    EXPECT_EQ(ini.FindEntry(1, "key5"), -1);

    // Past the point where sections are indexed too, a repeated section name
    // still finds the first.
    std::string sections;
    for (int i = 0; i < 70; ++i) {
        sections += "[s" + std::to_string(i) + "]\r\n";
    }
    CIniDocument many("x");
    ASSERT_TRUE(many.LoadText(sections + "[S65]\r\nk=v\r\n"));
    EXPECT_EQ(many.FindSection("s65"), 65);
    EXPECT_EQ(many.GetString("s65", "K", ""), "v");
    EXPECT_EQ(many.FindSection("s70"), -1);
}

// The save creates its new file under a fresh name and renames it over the
// old one: a link planted where the old fixed temporary name was is never
// written through, and no temporary file stays behind.
TEST_F(SettingsFileTest, PlantedTemporaryLinkIsNotFollowed) {
    WriteWholeFile("victim", "precious");
    fs::create_symlink("victim", "settings.ini.tmp");
    auto options = Fresh();
    options->Load();
    ASSERT_TRUE(options->Save());
    chmod("settings.ini", 0640);
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(ReadWholeFile("victim"), "precious");
    EXPECT_EQ(fs::status("settings.ini").permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink("settings.ini.tmp"));
    EXPECT_FALSE(fs::is_symlink("settings.ini"));
    auto reloaded = Fresh();
    EXPECT_TRUE(reloaded->Load());
    int files = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        files += entry.path().filename().string().rfind("settings.ini", 0) == 0;
    }
    EXPECT_EQ(files, 2);  // settings.ini and the planted link
}

// A settings.ini that is a link stays one and its target gets the settings; a
// read-only settings.ini is not replaced and the failed save is logged.
TEST_F(SettingsFileTest, LinkedAndReadOnlySettings) {
    fs::create_directory("real");
    WriteWholeFile("real/mine.ini", "[Ostrel]\r\nbacnet_port=47809\r\n");
    fs::create_symlink("real/mine.ini", "settings.ini");
    auto options = Fresh();
    ASSERT_TRUE(options->Load());
    options->iPollDelay = 7;
    ASSERT_TRUE(options->Save());
    EXPECT_TRUE(fs::is_symlink("settings.ini"));
    EXPECT_NE(ReadWholeFile("real/mine.ini").find("\r\nbacnet_port=47809\r\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile("real/mine.ini").find("\r\niPollDelay=7\r\n"), std::string::npos);

    fs::remove("settings.ini");
    const std::string readOnly = "[Ostrel]\r\nDebug=0\r\n";
    WriteWholeFile("settings.ini", readOnly);
    chmod("settings.ini", 0444);
    ASSERT_TRUE(options->Load());
    EXPECT_FALSE(options->Save());
    EXPECT_EQ(ReadWholeFile("settings.ini"), readOnly);
    EXPECT_NE(MessageLog().find("settings.ini not saved: the file is read-only"),
              std::string::npos);
}

// A file whose settings could not be read is kept as settings.ini.bak before
// the first save writes over it; later saves leave that copy alone.
TEST_F(SettingsFileTest, UnreadFileIsKeptOnceBeforeTheSave) {
    const std::string cases[] = {
        "[Ostrel]\r\n\tDebug=0\r\nbacnet_port=47809\r\n",
        "\xEF\xBB\xBF[Ostrel]\r\nbacnet_port=47809\r\n",
        "[Ostrel]\r\nbacnet_port=47809\r\n\xE9t\xE9=1\r\n",
        "[Ostrel]\rDebug=0\rbacnet_port=47809\r",
        "[Ostrel]\r\nbacnet_port=47809\r\n;" + std::string(kIniMaxFileSize, 'c') + "\r\n",
    };
    for (const std::string& original : cases) {
        SCOPED_TRACE(original.substr(0, 30));
        fs::remove("settings.ini.bak");
        WriteWholeFile("log.txt", "");
        WriteWholeFile("settings.ini", original);
        auto options = Fresh();
        options->Load();
        EXPECT_EQ(options->bacnet_port, 47808);
        ASSERT_TRUE(options->Save());
        EXPECT_EQ(ReadWholeFile("settings.ini.bak"), original);
        EXPECT_NE(MessageLog().find("the old file is kept as settings.ini.bak"), std::string::npos);
        options->bacnet_port = 47810;
        ASSERT_TRUE(options->Save());
        EXPECT_EQ(ReadWholeFile("settings.ini.bak"), original);
        auto reloaded = Fresh();
        ASSERT_TRUE(reloaded->Load());
        EXPECT_EQ(reloaded->bacnet_port, 47810);
    }

    // A link planted as settings.ini.bak is replaced, not written through.
    WriteWholeFile("victim", "precious");
    fs::remove("settings.ini.bak");
    fs::create_symlink("victim", "settings.ini.bak");
    WriteWholeFile("settings.ini", cases[0]);
    auto planted = Fresh();
    planted->Load();
    ASSERT_TRUE(planted->Save());
    EXPECT_EQ(ReadWholeFile("victim"), "precious");
    EXPECT_FALSE(fs::is_symlink("settings.ini.bak"));
    EXPECT_EQ(ReadWholeFile("settings.ini.bak"), cases[0]);

    // A readable file, or none at all, leaves no copy.
    fs::remove("settings.ini.bak");
    auto options = Fresh();
    options->Load();
    ASSERT_TRUE(options->Save());
    fs::remove("settings.ini");
    options->Load();
    ASSERT_TRUE(options->Save());
    EXPECT_FALSE(fs::exists("settings.ini.bak"));
}

// Numbers are taken into the ranges the settings pages accept (the MS/TP
// timings, which no page edits, are not negative); a number outside is logged
// and replaced by its default.
TEST_F(SettingsFileTest, NumbersOutsideTheirRangeGetTheirDefault) {
    struct Case {
        const char* line;
        int32_t COptions::*field;
        int32_t expected;
    } cases[] = {
        {"bacnet_port=1", &COptions::bacnet_port, 1},
        {"bacnet_port=65535", &COptions::bacnet_port, 65535},
        {"bacnet_port=0", &COptions::bacnet_port, 47808},
        {"bacnet_port=65536", &COptions::bacnet_port, 47808},
        {"bacnet_port=113344", &COptions::bacnet_port, 47808},  // 47808 + 65536
        {"bacnet_port=4294967297", &COptions::bacnet_port, 47808},
        {"iPollDelay=2000", &COptions::iPollDelay, 2000},
        {"iPollDelay=2001", &COptions::iPollDelay, 100},
        {"iPollDelay=2147483647", &COptions::iPollDelay, 100},
        {"iPollDelay=-1", &COptions::iPollDelay, 100},
        {"iWritePriorty=16", &COptions::iWritePriorty, 16},
        {"iWritePriorty=17", &COptions::iWritePriorty, 8},
        {"iWritePriorty=0", &COptions::iWritePriorty, 8},
        {"AutoUpdateTime=-60000", &COptions::lAutoUpdateTime, 3600000},
        {"MSTP_Tno_token=-1", &COptions::MSTP_Tno_token, 500},
        {"MSTP_Nmax_info_frames=-3", &COptions::MSTP_Nmax_info_frames, 1},
        {"MSTP_Nmax_info_frames=0", &COptions::MSTP_Nmax_info_frames, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteWholeFile("Debuglog.txt", "");
        WriteWholeFile("settings.ini", std::string("[Ostrel]\r\n") + c.line + "\r\n");
        auto options = Fresh();
        ASSERT_TRUE(options->Load());
        EXPECT_EQ((*options).*c.field, c.expected);
        const bool logged = ReadWholeFile("Debuglog.txt").find("is outside") != std::string::npos;
        EXPECT_EQ(logged, c.expected != atoi(strchr(c.line, '=') + 1));
    }
}

// In a folder the user cannot write to, a writable settings.ini is rewritten
// in place; a settings.ini that cannot be written either fails with a log line.
TEST_F(SettingsFileTest, UnwritableFolderRewritesInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    chmod(".", 0755);  // root's folder: others may enter, not write
    struct Case {
        bool bFileWritable;
        bool bSaved;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bFileWritable);
        const std::string old =
            "[Ostrel]\r\nbacnet_port=47809\r\n;" + std::string(3000, 'c') + "\r\n";
        WriteWholeFile("settings.ini", old);
        ASSERT_EQ(chown("settings.ini", c.bFileWritable ? nobody->pw_uid : 0, 0), 0);
        chmod("settings.ini", 0644);
        ResetLogPathsForTest();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
                _exit(3);
            }
            COptions* options = new COptions;
            options->Load();
            options->iPollDelay = 9;
            _exit(options->Save() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.bSaved ? 0 : 1);
        const std::string now = ReadWholeFile("settings.ini");
        if (c.bSaved) {
            EXPECT_NE(now.find("\r\nbacnet_port=47809\r\n"), std::string::npos);
            EXPECT_NE(now.find("\r\niPollDelay=9\r\n"), std::string::npos);
            EXPECT_EQ(now.find("ccc"), std::string::npos);  // the longer old text is cut off
        } else {
            EXPECT_EQ(now, old);
        }
        int files = 0;
        for (const auto& entry : fs::directory_iterator(".")) {
            files += entry.path().filename().string().rfind("settings.ini", 0) == 0;
        }
        EXPECT_EQ(files, 1);
    }
}

}  // namespace
