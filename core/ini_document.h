// An INI file held in memory: header comments, then sections with comments and
// ordered entries. Names compare without regard to ASCII letter case.
#pragma once

#include <string>
#include <vector>

struct IniSection {
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<std::string> comments;
};

class CIniDocument {
public:
    explicit CIniDocument(std::string path);
    virtual ~CIniDocument() = default;

    // Appends the file's comments, sections and entries; true when the file was
    // read to its end and holds a section. A line beginning with a character
    // that is not printable ASCII ends the load with false.
    bool Load();
    // Writes the whole document with CR LF line ends through "<path>.tmp", which
    // then replaces the file; false (and the old file untouched) on failure.
    bool Save();

    int FindSection(const std::string& section) const;
    int FindEntry(int sectionIndex, const std::string& entry) const;
    int AddSection(const std::string& section);

    bool SetString(const std::string& section, const std::string& entry, const std::string& value);
    bool SetInt(const std::string& section, const std::string& entry, int value);
    bool SetBool(const std::string& section, const std::string& entry, bool value);
    std::string GetString(const std::string& section, const std::string& entry,
                          const std::string& defaultValue) const;
    // Decimal, C locale; a text without digits reads as 0, a number beyond the
    // signed 32-bit range is clamped to INT_MIN or INT_MAX.
    int GetInt(const std::string& section, const std::string& entry, int defaultValue) const;
    bool GetBool(const std::string& section, const std::string& entry, bool defaultValue) const;

    void AddHeaderComment(const std::string& text);
    bool AddSectionComment(const std::string& section, const std::string& text);
    std::string NormalizeName(const std::string& name) const;

private:
    bool m_bCaseFolding = true;
    std::string m_path;
    std::vector<IniSection> m_sections;
    std::vector<std::string> m_sectionNames;
    std::vector<std::string> m_headerComments;
};
