// An INI file held in memory: header comments, then sections with comments and
// ordered entries. Names compare without regard to ASCII letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hash and equality of names without regard to ASCII letter case, for lookups
// by any string type without building a folded copy.
struct IniNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
};
struct IniNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
// Name -> index of the first section or entry of that name.
using IniNameIndex = std::unordered_map<std::string, int, IniNameHash, IniNameEqual>;

struct IniSection {
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<std::string> comments;
    IniNameIndex index;  // built once the section has many entries
};

// Files above this size, and lines above this length, are not read.
constexpr size_t kIniMaxFileSize = 1024 * 1024;
constexpr size_t kIniMaxLineLength = 4096;

class CIniDocument {
public:
    explicit CIniDocument(std::string path);
    virtual ~CIniDocument() = default;

    // Appends the file's comments, sections and entries; true when the file was
    // read to its end and holds a section. A line beginning with a character
    // that is not printable ASCII ends the load with false. Only a regular file
    // of at most kIniMaxFileSize octets is read.
    bool Load();
    // The same rules on a text in memory; no file is touched.
    bool LoadText(std::string_view text);
    // Why the last Load returned false ("" after a successful load), and the
    // 1-based number of the line that stopped it (0 when no line did).
    const std::string& LoadFailure() const { return m_loadFailure; }
    int LoadFailureLine() const { return m_loadFailureLine; }
    // True when the last Load found no file at the path at all.
    bool LoadFoundNoFile() const { return m_bNoFile; }

    // Writes the whole document with CR LF line ends (ReplaceFileContents);
    // false, with SaveFailure() saying why, when it could not be written.
    bool Save();
    const std::string& SaveFailure() const { return m_saveFailure; }
    // The document as Save writes it.
    std::string Text() const;

    int FindSection(std::string_view section) const;
    int FindEntry(int sectionIndex, std::string_view entry) const;
    int AddSection(std::string_view section);

    bool SetString(std::string_view section, std::string_view entry, std::string_view value);
    bool SetInt(std::string_view section, std::string_view entry, int value);
    bool SetBool(std::string_view section, std::string_view entry, bool value);
    std::string GetString(std::string_view section, std::string_view entry,
                          const std::string& defaultValue) const;
    // Decimal, C locale; a text without digits reads as 0, a number beyond the
    // signed 32-bit range is clamped to INT_MIN or INT_MAX.
    int GetInt(std::string_view section, std::string_view entry, int defaultValue) const;
    bool GetBool(std::string_view section, std::string_view entry, bool defaultValue) const;
    // The first section of that name, or nullptr.
    const IniSection* GetSection(std::string_view section) const;
    // Number of entries of the first section of that name (0 when there is none).
    int EntryCount(std::string_view section) const;

    void AddHeaderComment(const std::string& text);
    bool AddSectionComment(std::string_view section, const std::string& text);
    std::string NormalizeName(const std::string& name) const;

private:
    bool Fail(std::string reason, int line);
    bool CheckLine(std::string_view line, int lineNumber);
    void TakeLine(std::string_view line, std::string& currentSection);
    // The value of the entry, or nullptr when the section or the entry is missing.
    const std::string* FindValue(std::string_view section, std::string_view entry) const;

    bool m_bCaseFolding = true;
    std::string m_path;
    std::vector<IniSection> m_sections;
    std::vector<std::string> m_sectionNames;
    std::vector<std::string> m_headerComments;
    IniNameIndex m_sectionIndex;
    std::string m_loadFailure;
    int m_loadFailureLine = 0;
    bool m_bNoFile = false;
    std::string m_saveFailure;
};
