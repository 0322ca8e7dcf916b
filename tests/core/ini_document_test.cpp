/*
 * Tests for CIniDocument, which reads a settings file into sections of entries and comments,
 * answers lookups whatever the case of the names, and writes everything back with CRLF line ends.
 * Each load case writes an input file, loads it while capturing standard output, checks the
 * lookups, then saves and compares the exact text. One table thus pins down both the parser's
 * rules and the written layout. Other tests cover reading numbers and flags, creating entries
 * through setters, and a save that fails part-way.
 */
#include "core/ini_document.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>

#include "temp_folder.h"

namespace {

class IniDocumentTest : public TempFolderTest {};

struct Lookup {
    const char* section;
    const char* entry;
    const char* value;  // nullptr: not found
};

struct LoadCase {
    const char* name;
    std::string input;
    bool loads;
    const char* saved;    // the document written back after the load
    const char* printed;  // standard output of the load
    std::vector<Lookup> lookups;
};

TEST_F(IniDocumentTest, LoadRulesAndWrittenLayout) {
    // Names match in any case but keep the spelling read first, and a later duplicate only
    // replaces the value. Blanks belong to names and values. A line starting with a tab, a high
    // octet or a control octet stops the load and prints that char as a signed number; a
    // byte-order mark's first octet gives -17. Text before ';' or '#' is dropped and the rest
    // becomes a comment. Lines without '=' are skipped, and entries before any section go into an
    // unnamed one.
    const LoadCase cases[] = {
        {"case folding",
         "[Ostrel]\nDebug=1\nDEBUG=0\n",
         true,
         "[Ostrel]\r\nDebug=0\r\n\r\n",
         "",
         {{"OSTREL", "debug", "0"}, {"ostrel", "Debug", "0"}}},
        {"blanks around equals",
         "[s]\r\nbacnet_port = 47808\r\n",
         true,
         "[s]\r\nbacnet_port = 47808\r\n\r\n",
         "",
         {{"s", "bacnet_port", nullptr}, {"s", "bacnet_port ", " 47808"}}},
        {"indented by blanks",
         "[s]\n  Debug=0\n",
         true,
         "[s]\r\n  Debug=0\r\n\r\n",
         "",
         {{"s", "  Debug", "0"}, {"s", "Debug", nullptr}}},
        {"indented by tab",
         "[s]\na=1\n\tDebug=0\nb=2\n",
         false,
         "[s]\r\na=1\r\n\r\n",
         "Failing on char 9\n",
         {{"s", "b", nullptr}}},
        {"semicolons",
         "[s]\nkey=a;b\na;b=c\n",
         true,
         "[s]\r\n;b=c\r\nkey=a;b\r\n\r\n",
         "",
         {{"s", "key", "a;b"}, {"s", "a", nullptr}}},
        {"brackets",
         "x[y]=1\n[a]b]\n[abc\nk=v\n",
         true,
         "[y]\r\n\r\n[a]b]\r\nk=v\r\n\r\n",
         "",
         {{"A]B", "K", "v"}, {"y", "x[y]", nullptr}}},
        {"entry before any section",
         "k=v\n[s]\n",
         true,
         "[]\r\nk=v\r\n\r\n[s]\r\n\r\n",
         "",
         {{"", "k", "v"}}},
        {"repeated section",
         "[s]\na=1\n[t]\nb=2\n[S]\nc=3\n;note\n",
         true,
         "[s]\r\n;note\r\na=1\r\nc=3\r\n\r\n[t]\r\nb=2\r\n\r\n[S]\r\n\r\n",
         "",
         {{"S", "c", "3"}}},
        {"repeated entry", "[s]\na=1\nA=2\n", true, "[s]\r\na=2\r\n\r\n", "", {{"s", "a", "2"}}},
        {"comments",
         "#head1\n;head2\n[s]\n#c1\nk=v\n;c2\nbefore#c3\n",
         true,
         ";head1\r\n;head2\r\n\r\n[s]\r\n;c1\r\n;c2\r\n;c3\r\nk=v\r\n\r\n",
         "",
         {}},
        {"value holding equals and no final line end",
         "[s]\r\n\r\n\r\njunk\na=b=c",
         true,
         "[s]\r\na=b=c\r\n\r\n",
         "",
         {{"s", "a", "b=c"}}},
        {"only comments", ";a\n#b\n", false, ";a\r\n;b\r\n\r\n", "", {}},
        {"empty file", "", false, "", "", {}},
        {"byte-order mark", "\xEF\xBB\xBF[s]\na=1\n", false, "", "Failing on char -17\n", {}},
        {"high octet first",
         "[s]\na=1\n\x80x=1\n",
         false,
         "[s]\r\na=1\r\n\r\n",
         "Failing on char -128\n",
         {}},
        {"control octet first",
         std::string("[s]\n\0a=1\n", 9),
         false,
         "[s]\r\n\r\n",
         "Failing on char 0\n",
         {}},
    };
    // Each case reuses test.ini: the input overwrites it, the document is saved back over it, and
    // the result is compared.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile("test.ini", c.input);
        CIniDocument ini("test.ini");
        ::testing::internal::CaptureStdout();
        // Load returns false when it stops on an octet or reads no section. In the brackets case a
        // section name runs to the last ']', so "[a]b]" is section a]b; "[abc" is skipped and k=v
        // stays in a]b, while "x[y]=1" only opens an empty section y.
        EXPECT_EQ(ini.Load(), c.loads);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        for (const Lookup& lookup : c.lookups) {
            EXPECT_EQ(ini.GetString(lookup.section, lookup.entry, "<none>"),
                      lookup.value ? lookup.value : "<none>")
                << lookup.section << " / " << lookup.entry;
        }
        // Save writes the header comments and a blank line, then each section with its comments
        // before its entries and a blank line after it. The repeated [S] adds its entries to s yet
        // is still written as an empty section at the end.
        EXPECT_TRUE(ini.Save());
        EXPECT_EQ(ReadWholeFile("test.ini"), c.saved);
    }
}

// A missing file fails to load, and lookups fall back to the given default.
TEST_F(IniDocumentTest, MissingFileDoesNotLoad) {
    CIniDocument ini("absent.ini");
    EXPECT_FALSE(ini.Load());
    EXPECT_EQ(ini.GetInt("s", "a", -5), -5);
}

TEST_F(IniDocumentTest, IntegerAndBooleanReading) {
    // GetInt reads optional blanks or tabs, a sign and decimal digits, and stops at the first
    // other character ("12 34" gives 12, "0x10" gives 0). It clamps to INT_MAX or INT_MIN on
    // overflow. A value that is present but has no digits gives 0, not the default. GetBool
    // follows the number: nonzero is true, so "true" and "yes" read as false.
    struct Case {
        const char* value;
        int number;
        bool flag;
    } cases[] = {
        {"42", 42, true},
        {" \t42", 42, true},
        {"-7x", -7, true},
        {"+3", 3, true},
        {"12 34", 12, true},
        {"0x10", 0, false},
        {"2", 2, true},
        {"true", 0, false},
        {"yes", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", INT_MAX, true},
        {"-99999999999999999999999", INT_MIN, true},
        {"4294967296", INT_MAX, true},
    };
    CIniDocument ini("test.ini");
    for (const Case& c : cases) {
        ini.SetString("s", "k", c.value);
        EXPECT_EQ(ini.GetInt("s", "k", 99), c.number) << '"' << c.value << '"';
        EXPECT_EQ(ini.GetBool("s", "k", true), c.flag) << '"' << c.value << '"';
    }
    // The default is returned only when the section or the entry is missing.
    EXPECT_EQ(ini.GetInt("s", "missing", -5), -5);
    EXPECT_EQ(ini.GetInt("missing", "k", INT_MIN), INT_MIN);
    EXPECT_TRUE(ini.GetBool("s", "missing", true));
    EXPECT_FALSE(ini.GetBool("s", "missing", false));
}

TEST_F(IniDocumentTest, SetCreatesOnDemandAndKeepsFirstLetterCase) {
    // Setters create the section and entry when missing. A second set whose names differ only in
    // case finds them, replaces the value (true is written as 1) and keeps the first spelling.
    CIniDocument ini("test.ini");
    EXPECT_TRUE(ini.SetInt("Ostrel", "Port", -47808));
    EXPECT_TRUE(ini.SetBool("OSTREL", "PORT", true));
    EXPECT_TRUE(ini.SetBool("ostrel", "Flag", false));
    // FindSection and FindEntry return indexes, with -1 for no match or for a section index out of
    // range.
    EXPECT_EQ(ini.FindSection("oStReL"), 0);
    EXPECT_EQ(ini.FindEntry(0, "flag"), 1);
    EXPECT_EQ(ini.FindEntry(1, "flag"), -1);
    EXPECT_EQ(ini.FindEntry(-1, "flag"), -1);
    // A section comment needs an existing section, while header comments go before every section.
    EXPECT_FALSE(ini.AddSectionComment("other", "x"));
    EXPECT_TRUE(ini.AddSectionComment("OSTREL", "about"));
    ini.AddHeaderComment("head");
    // AddSection does not look for a match in another case: it appends a second section, at index
    // 1, which is written as an empty [ostrel].
    EXPECT_EQ(ini.AddSection("ostrel"), 1);
    // Only letters are lowered; digits and other characters stay as they are.
    EXPECT_EQ(ini.NormalizeName("AbZ_09[]@"), "abz_09[]@");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadWholeFile("test.ini"),
              ";head\r\n\r\n[Ostrel]\r\n;about\r\nPort=1\r\nFlag=0\r\n\r\n[ostrel]\r\n\r\n");
}

// A write that stops half-way (here at the file-size limit) leaves the old
// file whole and no temporary file behind.
TEST_F(IniDocumentTest, SaveFailingHalfWayLeavesOldFileWhole) {
    const std::string old = "[Ostrel]\r\nold=1\r\n\r\n";
    WriteWholeFile("settings.ini", old);
    CIniDocument ini("settings.ini");
    ini.SetString("Ostrel", "big", std::string(4000, 'v'));

    // RLIMIT_FSIZE caps writes at 1000 octets, below the 4000-octet value, so the save fails
    // part-way. Ignoring SIGXFSZ makes the write past the limit return an error instead of ending
    // the test process.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 1000;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved_ok = ini.Save();
    // The limit and the handler are restored right after Save, so the reads below and later tests
    // run without the cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadWholeFile("settings.ini"), old);
    // Nothing but settings.ini may remain, with its old content, so any temporary file the save
    // used must be gone after the failure.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename(), "settings.ini");
    }
}

}  // namespace
