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

    bool Load();
    bool Save();

    int FindSection(const std::string& section) const;
    int FindEntry(int sectionIndex, const std::string& entry) const;
    int AddSection(const std::string& section);

    bool SetString(const std::string& section, const std::string& entry, const std::string& value);
    bool SetInt(const std::string& section, const std::string& entry, int value);
    bool SetBool(const std::string& section, const std::string& entry, bool value);
    std::string GetString(const std::string& section, const std::string& entry,
                          const std::string& defaultValue) const;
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
