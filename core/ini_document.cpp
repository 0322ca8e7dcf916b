/*
 * Parses INI text into sections, ordered entries and comments held in CIniDocument, looks names up
 * without regard to ASCII letter case, and writes the document back out. Load reads the file
 * through ReadRegularFile and passes the text to LoadText, which splits it into lines, checks each
 * with CheckLine and routes it through TakeLine into AddSection, SetString or the comment lists.
 * Name lookups go through FindName, which scans short lists and uses a hash index that
 * IndexLastName builds once a list reaches kIndexThreshold names. Save regenerates the whole text
 * with Text and hands it to ReplaceFileContents.
 */
#include "core/ini_document.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "core/file_replace.h"

namespace {

bool IsPrintableAscii(char c) {
    return c >= 0x20 && c <= 0x7E;
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal integer as strtol reads it in the C locale: leading white space, an
// optional sign, then digits up to the first other character; no digits gives
// 0. A value beyond the signed 32-bit range is clamped to its nearest end.
int ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturated one past the largest value: the clamp below ends the range.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping each step at INT_MAX + 1 keeps the long long from overflowing on long digit
        // runs; that one extra lets "-2147483648" reach INT_MIN exactly, while "99999999999" stops
        // at INT_MAX + 1 and the clamp turns it into INT_MAX.
        value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    return static_cast<int>(std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX));
}

// The line that begins at start, without its line end; start moves past it.
std::string_view NextLine(std::string_view text, size_t& start) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // When the last line has no line end, start ends one past the text's size; the caller's test
    // start < size stops the loop there.
    start = end + 1;
    // Only a CR right before the LF is dropped, so "a=b\r\n" gives the value "b"; a line of just
    // "\r" becomes empty and LoadText skips it.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string FormatInt(int value) {
    // Sixteen characters hold the longest int, "-2147483648" with 11, so to_chars has room for any
    // value.
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Octet -> octet with A-Z as a-z; a table, so that folding costs no branch.
struct FoldTable {
    unsigned char fold[256];
    constexpr FoldTable() : fold() {
        for (int c = 0; c < 256; ++c) {
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
};
constexpr FoldTable kFold;

unsigned char FoldAscii(char c) {
    return kFold.fold[static_cast<unsigned char>(c)];
}

}  // namespace

size_t IniNameHash::operator()(std::string_view name) const {
    // Folding before hashing gives names that IniNameEqual calls equal, such as "Port" and "PORT",
    // the same hash, which the unordered_map needs to find them.
    size_t hash = 14695981039346656037ull;  // FNV-1a over the folded characters
    for (char c : name) {
        hash = (hash ^ FoldAscii(c)) * 1099511628211ull;
    }
    return hash;
}

bool IniNameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) {
        return false;
    }
    if (a == b) {
        return true;  // the common case, without a walk by character
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// Short lists are scanned; a list that grows to this many names gets an index.
constexpr size_t kIndexThreshold = 64;

// The first of the names equal to name (letter case aside), or -1.
int FindName(const std::vector<std::string>& names, const IniNameIndex& index,
             std::string_view name) {
    // This threshold and the one in IndexLastName must agree: the index holds every name exactly
    // when the list has at least kIndexThreshold names.
    if (names.size() < kIndexThreshold) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (IniNameEqual()(names[i], name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

// Takes the name just appended into the index, building the index when the
// list reaches the threshold; the index keeps the first of equal names.
void IndexLastName(const std::vector<std::string>& names, IniNameIndex& index) {
    if (names.size() < kIndexThreshold) {
        return;
    }
    // At exactly kIndexThreshold names all are taken in at once; emplace leaves an existing key
    // alone, so of two equal names the earlier index stays, matching what the scan above returns.
    if (names.size() == kIndexThreshold) {
        for (size_t i = 0; i < names.size(); ++i) {
            index.emplace(names[i], static_cast<int>(i));
        }
        return;
    }
    // Past the threshold only the newest name is added; a repeated section name is ignored by
    // emplace, so lookups still return the first.
    index.emplace(names.back(), static_cast<int>(names.size()) - 1);
}

}  // namespace

CIniDocument::CIniDocument(std::string path) : m_path(std::move(path)) {}

bool CIniDocument::Fail(std::string reason, int line) {
    m_loadFailure = std::move(reason);
    m_loadFailureLine = line;
    return false;
}

bool CIniDocument::Load() {
    m_bNoFile = false;
    std::string content;
    std::string reason;
    if (!ReadRegularFile(m_path, kIniMaxFileSize, &content, &reason, &m_bNoFile)) {
        return Fail("the file " + reason, 0);
    }
    return LoadText(content);
}

bool CIniDocument::LoadText(std::string_view text) {
    // Existing sections, entries and comments are kept, so a second load merges into them; only
    // the failure record is cleared.
    m_loadFailure.clear();
    m_loadFailureLine = 0;
    if (text.size() > kIniMaxFileSize) {
        return Fail("the file is larger than " + std::to_string(kIniMaxFileSize) + " octets", 0);
    }
    std::string currentSection;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        // Empty lines are counted before they are skipped, so the line number in a failure matches
        // the file.
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        if (!CheckLine(line, lineNumber)) {
            return false;
        }
        TakeLine(line, currentSection);
    }
    if (m_sections.empty()) {
        return Fail("the file holds no section", 0);
    }
    return true;
}

bool CIniDocument::CheckLine(std::string_view line, int lineNumber) {
    if (line.size() > kIniMaxLineLength) {
        return Fail("line " + std::to_string(lineNumber) + " is longer than " +
                        std::to_string(kIniMaxLineLength) + " characters",
                    lineNumber);
    }
    // The line is never empty here because LoadText skips empty lines, so line[0] exists; only
    // this first character is checked, and later characters stay in names or values as they are.
    if (!IsPrintableAscii(line[0])) {
        printf("Failing on char %d\n", static_cast<int>(static_cast<signed char>(line[0])));
        fflush(stdout);
        return Fail("line " + std::to_string(lineNumber) +
                        " begins with a character that is not printable (code " +
                        std::to_string(static_cast<unsigned char>(line[0])) + ")",
                    lineNumber);
    }
    return true;
}

// A section header, a key, or a comment: whichever mark comes first. A line
// without a mark is passed over.
void CIniDocument::TakeLine(std::string_view line, std::string& currentSection) {
    // Whichever mark comes first decides: "a=b;c" is key "a" with value "b;c", "x;y=z" is the
    // comment "y=z", and "a = b" keeps its spaces as name "a " and value " b".
    const size_t mark = line.find_first_of(";#[=");
    if (mark == std::string_view::npos) {
        return;
    }
    switch (line[mark]) {
        case '[': {
            // The last ']' closes the header, so "[a]b]" names section "a]b"; a '[' with no later
            // ']' leaves the line unused and the current section unchanged.
            const size_t close = line.rfind(']');
            if (close != std::string_view::npos && close > mark) {
                currentSection.assign(line.substr(mark + 1, close - mark - 1));
                // A repeated header appends a second section of the same name, but FindSection
                // returns the first, so keys under the repeat land in the first section and the
                // second is saved empty.
                AddSection(currentSection);
            }
            break;
        }
        case '=':
            // A key before any header goes into a section named "" that SetString creates, which
            // also satisfies the no-section check in LoadText.
            SetString(currentSection, line.substr(0, mark), line.substr(mark + 1));
            break;
        default:  // ';' or '#'
            if (m_sections.empty()) {
                AddHeaderComment(std::string(line.substr(mark + 1)));
            } else {
                AddSectionComment(currentSection, std::string(line.substr(mark + 1)));
            }
            break;
    }
}

std::string CIniDocument::Text() const {
    std::string text;
    for (const std::string& comment : m_headerComments) {
        // Every comment is written with ';', so a '#' comment loads and saves as ';'; the text
        // after the mark keeps its leading spaces.
        text += ";" + comment + "\r\n";
    }
    if (!m_headerComments.empty()) {
        text += "\r\n";
    }
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const IniSection& section = m_sections[i];
        text += "[" + m_sectionNames[i] + "]\r\n";
        for (const std::string& comment : section.comments) {
            text += ";" + comment + "\r\n";
        }
        for (size_t j = 0; j < section.names.size(); ++j) {
            // Entries come out in the order they were first set; a value replaced later keeps its
            // original position.
            text += section.names[j] + "=" + section.values[j] + "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

bool CIniDocument::Save() {
    m_saveFailure.clear();
    // The whole text is built before anything is written, and ReplaceFileContents either replaces
    // the file completely or leaves it as it was.
    return ReplaceFileContents(m_path, Text(), &m_saveFailure);
}

// Lookups scan short lists and go through an index of long ones, so a file of
// many keys loads in linear time.
int CIniDocument::FindSection(std::string_view section) const {
    return FindName(m_sectionNames, m_sectionIndex, section);
}

int CIniDocument::FindEntry(int sectionIndex, std::string_view entry) const {
    // This guard takes the -1 from a failed FindSection, so FindValue can chain the two lookups
    // without checking in between.
    if (sectionIndex < 0 || static_cast<size_t>(sectionIndex) >= m_sections.size()) {
        return -1;
    }
    const IniSection& target = m_sections[sectionIndex];
    return FindName(target.names, target.index, entry);
}

const std::string* CIniDocument::FindValue(std::string_view section, std::string_view entry) const {
    int sectionIndex = FindSection(section);
    int entryIndex = FindEntry(sectionIndex, entry);
    return entryIndex < 0 ? nullptr : &m_sections[sectionIndex].values[entryIndex];
}

const IniSection* CIniDocument::GetSection(std::string_view section) const {
    int sectionIndex = FindSection(section);
    return sectionIndex < 0 ? nullptr : &m_sections[sectionIndex];
}

int CIniDocument::EntryCount(std::string_view section) const {
    int sectionIndex = FindSection(section);
    return sectionIndex < 0 ? 0 : static_cast<int>(m_sections[sectionIndex].names.size());
}

int CIniDocument::AddSection(std::string_view section) {
    m_sections.emplace_back();
    // Section names live in m_sectionNames beside m_sections, index for index, because IniSection
    // holds no name of its own.
    m_sectionNames.emplace_back(section);
    IndexLastName(m_sectionNames, m_sectionIndex);
    return static_cast<int>(m_sections.size()) - 1;
}

bool CIniDocument::SetString(std::string_view section, std::string_view entry,
                             std::string_view value) {
    int sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        sectionIndex = AddSection(section);
    }
    IniSection& target = m_sections[sectionIndex];
    int entryIndex = FindEntry(sectionIndex, entry);
    if (entryIndex < 0) {
        // names and values grow together so that index j of each describes the same entry.
        target.names.emplace_back(entry);
        target.values.emplace_back(value);
        IndexLastName(target.names, target.index);
    } else {
        // A repeated key overwrites in place: "a=1" followed by "a=2" leaves one entry "a=2" at
        // the first one's position.
        target.values[entryIndex].assign(value);
    }
    return true;
}

bool CIniDocument::SetInt(std::string_view section, std::string_view entry, int value) {
    return SetString(section, entry, FormatInt(value));
}

bool CIniDocument::SetBool(std::string_view section, std::string_view entry, bool value) {
    return SetInt(section, entry, value ? 1 : 0);
}

std::string CIniDocument::GetString(std::string_view section, std::string_view entry,
                                    const std::string& defaultValue) const {
    const std::string* value = FindValue(section, entry);
    return value == nullptr ? defaultValue : *value;
}

// The default printed with "%d" and read back is the default itself.
int CIniDocument::GetInt(std::string_view section, std::string_view entry, int defaultValue) const {
    const std::string* value = FindValue(section, entry);
    return value == nullptr ? defaultValue : ParseDecimal(*value);
}

bool CIniDocument::GetBool(std::string_view section, std::string_view entry,
                           bool defaultValue) const {
    // Any nonzero number is true, so "2" reads as true, while "yes" has no digits, parses as 0 and
    // reads as false.
    return GetInt(section, entry, defaultValue ? 1 : 0) != 0;
}

void CIniDocument::AddHeaderComment(const std::string& text) {
    m_headerComments.push_back(text);
}

bool CIniDocument::AddSectionComment(std::string_view section, const std::string& text) {
    int sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        return false;
    }
    m_sections[sectionIndex].comments.push_back(text);
    return true;
}

std::string CIniDocument::NormalizeName(const std::string& name) const {
    // Folding turns A-Z into a-z and leaves every other octet as it is, so "Port" becomes "port".
    if (!m_bCaseFolding) {
        return name;
    }
    std::string folded = name;
    for (char& c : folded) {
        c = static_cast<char>(FoldAscii(c));
    }
    return folded;
}
