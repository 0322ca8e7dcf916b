// Test fixture: each test runs in a fresh temporary folder with fresh log paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging.h"

// Each test runs with its new folder as the current directory, so relative paths used by the code
// under test land inside it. TearDown returns to the previous directory before deleting the
// folder, because that folder is still the current one until then.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostrel_core_XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern is kept in a writable string and
        // holds the folder's path after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::filesystem::current_path(m_folder);
        ResetLogPathsForTest();
        SetMessageBoxSink(nullptr);
        g_bDebugLogEnabled = true;
    }

    void TearDown() override {
        SetMessageBoxSink(nullptr);
        g_bDebugLogEnabled = true;
        std::filesystem::current_path(m_previous);
        // Removal errors are dropped so that a leftover file cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        ResetLogPathsForTest();
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The texts of a log's entries, each without its leading line end and stamp.
inline std::vector<std::string> LogEntries(const std::string& log) {
    // A stamp is a line end, a bracketed dd-dd-dddd dd:dd:dd and a space. Splitting with -1 keeps
    // the text between stamps, so a log of line end, stamp, "a", line end, stamp, "b" yields an
    // empty first piece, then a and b.
    static const std::regex stamp(R"(\n\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\] )");
    std::vector<std::string> entries;
    std::sregex_token_iterator it(log.begin(), log.end(), stamp, -1), end;
    if (it == end) {
        return entries;
    }
    // A log that does not start with a stamp fails here, but the entries after its first stamp are
    // still returned.
    EXPECT_EQ(*it, "") << "log does not begin with a stamp";
    for (++it; it != end; ++it) {
        entries.push_back(*it);
    }
    return entries;
}
