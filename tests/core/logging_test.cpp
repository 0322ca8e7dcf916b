/*
 * Tests for the logging helpers. WriteLog writes to log.txt with a copy in Debuglog.txt, while
 * WriteDebugLog and DumpMemoryHex write only Debuglog.txt and follow g_bDebugLogEnabled.
 * MessageAndLog shows its text through a settable message-box sink and logs both the box and its
 * answer. Each entry is a line end, a local-time stamp and the text. The tests set and reset hooks
 * for the clock (SetLogClockForTest), the box (SetMessageBoxSink) and the files themselves
 * (SetLogFileSink) around their calls.
 */
#include "core/logging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "temp_folder.h"

namespace {

// One recorded call of the message-box sink: the finished text and the box type.
struct SinkCall {
    std::string text;
    int iType;
};

class LoggingTest : public TempFolderTest {
protected:
    // Installs a sink that records each box and answers with `answer`.
    void AnswerWith(int answer) {
        // m_calls grows in call order, so tests index the calls they expect.
        SetMessageBoxSink([this, answer](const std::string& text, int iType) {
            m_calls.push_back({text, iType});
            return answer;
        });
    }

    std::vector<SinkCall> m_calls;
};

// Builds the stamp every entry starts with: a line end, then [dd-mm-yyyy hh:mm:ss] in local time
// and a blank. tm_mon counts from 0 and tm_year from 1900, hence the corrections.
std::string StampOf(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "\n[%02d-%02d-%04d %02d:%02d:%02d] ", local.tm_mday,
             local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

TEST_F(LoggingTest, EntryBeginsWithLineEndAndLocalTimeStamp) {
    time_t before = time(nullptr);
    WriteDebugLog("value=%d", 42);
    time_t after = time(nullptr);
    std::string log = ReadWholeFile("Debuglog.txt");
    bool matches = false;
    // The clock may tick between before and after, so each second in that range is tried as the
    // stamp; the file must hold exactly one stamped entry.
    for (time_t t = before; t <= after; ++t) {
        matches = matches || log == StampOf(t) + "value=42";
    }
    EXPECT_TRUE(matches) << log;
}

// FixedNow returns g_fixedNow, giving the log a clock the test sets for each case.
time_t g_fixedNow = 0;
time_t FixedNow() {
    return g_fixedNow;
}

// Day, month, four-digit year, hour, minute and second of the local time, each
// zero-padded, in both logs.
TEST_F(LoggingTest, StampFieldsOfLocalTime) {
    struct Case {
        const char* tz;
        time_t utc;
        const char* stamp;
    } cases[] = {
        {"CET-1", 1770109507 - 3600, "\n[03-02-2026 09:05:07] "},  // 08:05:07 UTC
        {"UTC0", 1796083198, "\n[30-11-2026 23:59:58] "},
        {"UTC0", 946684800, "\n[01-01-2000 00:00:00] "},
    };
    // TZ is saved first and restored, or unset, at the end so that other tests see the original
    // local time.
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    SetLogClockForTest(FixedNow);
    for (const Case& c : cases) {
        // CET-1 is the POSIX form for one hour east of UTC, so the first case's UTC time plus one
        // hour is the stamp shown. tzset makes localtime_r read the new TZ.
        setenv("TZ", c.tz, 1);
        tzset();
        g_fixedNow = c.utc;
        // Both files are emptied so each case reads only its own entry; WriteLog must stamp
        // log.txt and its copy in Debuglog.txt the same way.
        ClearDebugLog();
        std::filesystem::remove("log.txt");
        WriteLog("x");
        EXPECT_EQ(ReadWholeFile("log.txt"), std::string(c.stamp) + "x") << c.tz;
        EXPECT_EQ(ReadWholeFile("Debuglog.txt"), std::string(c.stamp) + "x") << c.tz;
    }
    SetLogClockForTest(nullptr);
    if (oldTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(LoggingTest, SwitchedOffDebugLogIsUntouchedAndItsPathNotBuilt) {
    // With the switch off, debug writes and dumps leave no file, but MessageAndLog still writes
    // its two entries to log.txt. IDOK is logged as 1, padded to width 2.
    g_bDebugLogEnabled = false;
    const uint8_t octets[3] = {1, 2, 3};
    WriteDebugLog("not written");
    DumpMemoryHex(octets, 3);
    EXPECT_EQ(MessageAndLog("box"), IDOK);
    EXPECT_FALSE(std::filesystem::exists("Debuglog.txt"));
    EXPECT_EQ(LogEntries(ReadWholeFile("log.txt")),
              (std::vector<std::string>{"MessageAndLog iType=[0] msg=[box]",
                                        "MessageAndLog return = [ 1]"}));

    // The path is built at the first entry written, here in a sub-folder.
    std::filesystem::create_directory("sub");
    std::filesystem::current_path("sub");
    g_bDebugLogEnabled = true;
    WriteDebugLog("written");
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")), std::vector<std::string>{"written"});
    // log.txt stays where it was first used.
    MessageAndLog("again");
    // ../log.txt now holds two entries for each of the two boxes, and sub holds none.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_EQ(LogEntries(ReadWholeFile("../log.txt")).size(), 4u);
}

TEST_F(LoggingTest, YesNoBoxLogsTypeAndAnswerInBothLogs) {
    // The sink's answer is returned and logged: MB_YESNO shows as 4 and IDYES as 6, the same in
    // both files.
    AnswerWith(IDYES);
    EXPECT_EQ(MessageAndLog(MB_YESNO, "Delete %s?", "it"), IDYES);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].text, "Delete it?");
    EXPECT_EQ(m_calls[0].iType, MB_YESNO);
    const std::vector<std::string> expected = {"MessageAndLog iType=[4] msg=[Delete it?]",
                                               "MessageAndLog return = [ 6]"};
    EXPECT_EQ(LogEntries(ReadWholeFile("log.txt")), expected);
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")), expected);
}

TEST_F(LoggingTest, WithoutSinkOkBoxAnswersOkAndYesNoBoxAnswersNo) {
    // With no sink set, an OK box returns IDOK and a yes/no box returns IDNO.
    EXPECT_EQ(MessageAndLog("plain"), IDOK);
    EXPECT_EQ(MessageAndLog(MB_OK, "ok"), IDOK);
    EXPECT_EQ(MessageAndLog(MB_YESNO, "yes or no"), IDNO);
}

TEST_F(LoggingTest, PercentInFinishedTextStaysPercent) {
    AnswerWith(IDOK);
    // The format is applied once, and the finished text reaches the sink and both logs unchanged,
    // so % sequences inside an argument are never read as directives. Each return is logged as 1
    // because the sink answers IDOK.
    MessageAndLog("%s", "file%d%s%%.txt");
    MessageAndLog(MB_YESNO, "%s", "100%");
    WriteLog("%s", "log %n%s");
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].text, "file%d%s%%.txt");
    EXPECT_EQ(m_calls[1].text, "100%");
    const std::vector<std::string> expected = {
        "MessageAndLog iType=[0] msg=[file%d%s%%.txt]", "MessageAndLog return = [ 1]",
        "MessageAndLog iType=[4] msg=[100%]", "MessageAndLog return = [ 1]", "log %n%s"};
    EXPECT_EQ(LogEntries(ReadWholeFile("log.txt")), expected);
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")), expected);
}

TEST_F(LoggingTest, LongTextIsCutTo4095Characters) {
    // Text is cut to 4095 characters before the box and log.txt see it. The debug copy is itself
    // cut to 4095, so it loses the closing ']' and keeps 4095 - 29 = 4066 x's after the
    // 29-character prefix.
    AnswerWith(IDOK);
    const std::string longText(5000, 'x');
    MessageAndLog("%s", longText.c_str());
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].text, std::string(4095, 'x'));

    std::vector<std::string> logEntries = LogEntries(ReadWholeFile("log.txt"));
    ASSERT_EQ(logEntries.size(), 2u);
    EXPECT_EQ(logEntries[0], "MessageAndLog iType=[0] msg=[" + std::string(4095, 'x') + "]");
    std::vector<std::string> debugEntries = LogEntries(ReadWholeFile("Debuglog.txt"));
    ASSERT_EQ(debugEntries.size(), 2u);
    EXPECT_EQ(debugEntries[0], logEntries[0].substr(0, 4095));
}

TEST_F(LoggingTest, UnwritableLogSkipsItsDebugCopy) {
    std::filesystem::create_directory("log.txt");  // cannot be opened for appending
    // The failed write to log.txt also drops its Debuglog.txt copy, yet a later debug entry is
    // still written.
    WriteLog("lost %d", 1);
    WriteDebugLog("kept");
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")), std::vector<std::string>{"kept"});
}

TEST_F(LoggingTest, PanicBoxText) {
    AnswerWith(IDOK);
    // The panic text lays out file, line, date, time and message with CRLF breaks and is shown as
    // an OK box.
    ShowPanic("encode.cpp", 120, "Jan  1 2026", "10:11:12", "Programing bug #3695");
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].text,
              "PANIC!\r\n\r\nFile=[encode.cpp] \r\nLine=[120]\r\nDate=[Jan  1 2026]\r\n"
              "Time=[10:11:12]\r\n\r\nMessage=[Programing bug #3695]");
    EXPECT_EQ(m_calls[0].iType, MB_OK);
}

TEST_F(LoggingTest, ClearDebugLogEmptiesOrCreatesWhateverTheSwitch) {
    // ClearDebugLog creates or empties Debuglog.txt even while debug logging is off.
    g_bDebugLogEnabled = false;
    ClearDebugLog();
    EXPECT_TRUE(std::filesystem::exists("Debuglog.txt"));
    g_bDebugLogEnabled = true;
    WriteDebugLog("entry");
    g_bDebugLogEnabled = false;
    ClearDebugLog();
    EXPECT_EQ(ReadWholeFile("Debuglog.txt"), "");
}

struct DumpCase {
    int size;
    const char* block;
};

TEST_F(LoggingTest, DumpMemoryHexRows) {
    // A row holds eight octets, each as two upper-case hex digits and a blank. Each row after the
    // first starts on a new line with its starting offset in decimal, padded to three digits, and
    // a tab. A size that is a multiple of 8 still opens an empty row, so 16 ends with "\n016\t".
    // Sizes of 0 or below give the header with an empty block.
    const DumpCase cases[] = {
        {10, "00 01 02 03 04 05 06 07 \n008\t08 09 "},
        {16, "00 01 02 03 04 05 06 07 \n008\t08 09 0A 0B 0C 0D 0E 0F \n016\t"},
        {1, "00 "},
        {0, ""},
        {-3, ""},
    };
    uint8_t octets[16];
    for (int i = 0; i < 16; ++i) {
        octets[i] = static_cast<uint8_t>(i);
    }
    for (const DumpCase& c : cases) {
        ClearDebugLog();
        DumpMemoryHex(octets, c.size);
        std::vector<std::string> entries = LogEntries(ReadWholeFile("Debuglog.txt"));
        // The header line and the block form one entry, ending with two line ends.
        ASSERT_EQ(entries.size(), 1u) << c.size;
        EXPECT_EQ(entries[0], "Dumping memory, Size=[" + std::to_string(c.size) +
                                  "]\nHEX:\n----------------------------------------\n000\t" +
                                  c.block + "\n\n")
            << c.size;
    }
    ClearDebugLog();
    // A null buffer writes nothing at all, not even the header.
    DumpMemoryHex(nullptr, 4);
    EXPECT_EQ(ReadWholeFile("Debuglog.txt"), "");
}

TEST_F(LoggingTest, DumpRowOffsetsGrowPastThreeDigits) {
    // 126 rows of 8 reach offset 1000, where four digits are written instead of the three-digit
    // padding.
    std::vector<uint8_t> octets(1008, 0xAB);
    DumpMemoryHex(octets.data(), static_cast<int>(octets.size()));
    std::string log = ReadWholeFile("Debuglog.txt");
    EXPECT_NE(log.find("\n992\tAB AB AB AB AB AB AB AB \n1000\tAB "), std::string::npos);
    EXPECT_NE(log.find("\n1008\t\n\n"), std::string::npos);
}

TEST(IsBitSetTest, Bits) {
    struct Case {
        uint32_t value;
        int bit;
        bool set;
    } cases[] = {{0x80, 7, true},         {0x80, 0, false},         {0x01, 0, true},
                 {0x80000000u, 31, true}, {0x7FFFFFFFu, 31, false}, {0xFFFFFFFFu, 32, false},
                 {0xFFFFFFFFu, -1, false}};
    // Bit numbers outside 0 to 31 report false, even for an all-ones value.
    for (const Case& c : cases) {
        EXPECT_EQ(IsBitSet(c.value, c.bit), c.set) << c.value << " bit " << c.bit;
    }
}

// A current directory longer than the 1024-character buffer cannot be read:
// both logs then use their bare names, which follow later changes of directory.
TEST_F(LoggingTest, UnreadableCurrentDirectoryGivesBareFileNames) {
    // Six nested 200-character folders give a path of over 1200 characters, so getcwd with a
    // 1024-octet buffer fails, as the assertion confirms.
    const std::string part(200, 'd');
    for (int i = 0; i < 6; ++i) {
        std::filesystem::create_directory(part);
        std::filesystem::current_path(part);
    }
    char buffer[1024];
    ASSERT_EQ(getcwd(buffer, sizeof buffer), nullptr);

    // With no readable folder, each log is opened by its bare name, so after the chdir the second
    // pair lands in the parent; WriteLog's debug copies go with them.
    WriteDebugLog("first");
    WriteLog("log first");
    ASSERT_EQ(chdir(".."), 0);
    WriteDebugLog("second");
    WriteLog("log second");
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")),
              (std::vector<std::string>{"second", "log second"}));
    EXPECT_EQ(LogEntries(ReadWholeFile(part + "/Debuglog.txt")),
              (std::vector<std::string>{"first", "log first"}));
    // log.txt in the parent holds only the second entry, since the first went to the deepest
    // folder.
    EXPECT_EQ(LogEntries(ReadWholeFile("log.txt")), std::vector<std::string>{"log second"});
}

// Two threads writing entries and dumps: every entry and every dump (size entry
// with its block) reaches the file whole.
TEST_F(LoggingTest, TwoThreadsNeverInterleaveEntriesOrDumps) {
    // Each thread writes kRounds entries of 300 letters and kRounds dumps of 12 octets; a torn or
    // mixed entry would match none of the four expected strings.
    constexpr int kRounds = 200;
    auto writer = [](char letter) {
        const std::string text(300, letter);
        const std::vector<uint8_t> octets(12, static_cast<uint8_t>(letter));
        for (int i = 0; i < kRounds; ++i) {
            WriteDebugLog("%s", text.c_str());
            DumpMemoryHex(octets.data(), static_cast<int>(octets.size()));
        }
    };
    // The expected dump of 12 equal octets: eight in the first row, then offset 008 and the other
    // four.
    auto dumpOf = [](const char* hex) {
        std::string row = std::string(hex) + " ";
        std::string rows;
        for (int i = 0; i < 8; ++i)
            rows += row;
        rows += "\n008\t";
        for (int i = 0; i < 4; ++i)
            rows += row;
        return "Dumping memory, Size=[12]\nHEX:\n----------------------------------------\n000\t" +
               rows + "\n\n";
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();

    const std::string textA(300, 'A'), textB(300, 'B');
    // 'A' and 'B' are 0x41 and 0x42 in ASCII, hence the hex digits in the dumps.
    const std::string dumpA = dumpOf("41"), dumpB = dumpOf("42");
    int counts[4] = {};
    for (const std::string& entry : LogEntries(ReadWholeFile("Debuglog.txt"))) {
        if (entry == textA) {
            ++counts[0];
        } else if (entry == textB) {
            ++counts[1];
        } else if (entry == dumpA) {
            ++counts[2];
        } else if (entry == dumpB) {
            ++counts[3];
        } else {
            ADD_FAILURE() << "torn entry: " << entry.substr(0, 80);
        }
    }
    // Each of the four kinds must appear exactly kRounds times, so no entry was lost or split.
    for (int count : counts) {
        EXPECT_EQ(count, kRounds);
    }
}

}  // namespace

namespace {

// Entries handed to the log sink, in order, with the file each was meant for.
std::vector<std::pair<LogFile, std::string>> g_sunk;
void KeepEntry(LogFile file, const std::string& text) {
    g_sunk.push_back({file, text});
}

}  // namespace

// With a log sink set, every kind of entry reaches it and no file is made.
TEST_F(LoggingTest, SinkTakesEveryEntryAndNoFileIsWritten) {
    // Six entries arrive: the debug entry, the box entry and its debug copy, the return entry and
    // its copy, and the dump as one entry. ClearDebugLog adds none and creates no file.
    g_sunk.clear();
    SetLogFileSink(KeepEntry);
    const uint8_t octets[2] = {0xAB, 0xCD};
    WriteDebugLog("debug %d", 1);
    MessageAndLog("box");
    DumpMemoryHex(octets, 2);
    ClearDebugLog();
    // The sink is removed before the checks, so a failing assertion cannot leave later tests
    // writing to g_sunk.
    SetLogFileSink(nullptr);
    EXPECT_FALSE(std::filesystem::exists("Debuglog.txt"));
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    ASSERT_EQ(g_sunk.size(), 6u);
    EXPECT_EQ(g_sunk[0], std::make_pair(LogFile::kDebugLog, std::string("debug 1")));
    EXPECT_EQ(g_sunk[1], std::make_pair(LogFile::kMessageLog,
                                        std::string("MessageAndLog iType=[0] msg=[box]")));
    EXPECT_EQ(g_sunk[2].first, LogFile::kDebugLog);  // the debug copy of the box entry
    EXPECT_EQ(g_sunk[5].first, LogFile::kDebugLog);
    EXPECT_EQ(g_sunk[5].second.rfind("Dumping memory, Size=[2]\nHEX:", 0), 0u);
    EXPECT_NE(g_sunk[5].second.find("AB CD"), std::string::npos);
}
