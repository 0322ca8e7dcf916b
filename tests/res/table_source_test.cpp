// The compiled table is generated from res/string_table.tsv: every line of the
// source must be in it with the same text, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "res/string_table.h"

namespace {

// The text between the quotes with its C escapes resolved; false on a bad escape.
bool Unescape(const std::string& quoted, std::string& text) {
    // Clears the output first, so a string reused across lines carries nothing over.
    text.clear();
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            text += quoted[i];
            continue;
        }
        // A backslash as the last character has nothing after it to escape, so the text is
        // refused.
        if (++i == quoted.size()) {
            return false;
        }
        switch (quoted[i]) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case '\\':
                text += '\\';
                break;
            case '\'':
                text += '\'';
                break;
            case '"':
                text += '"';
                break;
            // Only the six escapes above are known; any other, such as \x or an octal digit, fails
            // the line.
            default:
                return false;
        }
    }
    return true;
}

TEST(StringTableSource, CompiledTableMatchesTsv) {
    std::ifstream in(OSTREL_STRING_TABLE_TSV);
    ASSERT_TRUE(in.is_open()) << OSTREL_STRING_TABLE_TSV;
    std::map<unsigned, std::string> source;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << "line " << number;
        // Besides the tab, the line needs an opening quote right after it and a closing quote at
        // the end. The test size >= tab + 3 lets an empty text "" through.
        ASSERT_TRUE(line.size() >= tab + 3 && line[tab + 1] == '"' && line.back() == '"')
            << "line " << number;
        std::string text;
        // Cuts out what lies between the quotes: for 5, tab, "ab" the size is 6 and the tab is at
        // 1, so the substring starts at 3 and is 2 long.
        ASSERT_TRUE(Unescape(line.substr(tab + 2, line.size() - tab - 3), text))
            << "line " << number;
        const unsigned id = static_cast<unsigned>(std::stoul(line.substr(0, tab)));
        EXPECT_TRUE(source.emplace(id, text).second) << "id " << id << " twice";
    }
    // Equal counts, together with every source id being found, mean the compiled table holds no
    // entry that the file lacks.
    EXPECT_EQ(source.size(), StringTableEntries().size());
    for (const auto& [id, text] : source) {
        const char* compiled = FindStringTableText(id);
        ASSERT_NE(compiled, nullptr) << "id " << id << " missing from string_table.cpp";
        EXPECT_EQ(compiled, text) << "id " << id;
    }
}

}  // namespace
