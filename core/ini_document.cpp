#include "core/ini_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>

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
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string FormatInt(int value) {
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t written = write(fd, data.data() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CIniDocument::CIniDocument(std::string path) : m_path(std::move(path)) {}

bool CIniDocument::Load() {
    std::ifstream file(m_path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::string currentSection;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (!IsPrintableAscii(line[0])) {
            printf("Failing on char %d\n", static_cast<int>(static_cast<signed char>(line[0])));
            fflush(stdout);
            return false;
        }
        size_t mark = line.find_first_of(";#[=");
        if (mark == std::string::npos) {
            continue;
        }
        switch (line[mark]) {
            case '[': {
                size_t close = line.rfind(']');
                if (close != std::string::npos && close > mark) {
                    currentSection = line.substr(mark + 1, close - mark - 1);
                    AddSection(currentSection);
                }
                break;
            }
            case '=':
                SetString(currentSection, line.substr(0, mark), line.substr(mark + 1));
                break;
            default:  // ';' or '#'
                if (m_sections.empty()) {
                    AddHeaderComment(line.substr(mark + 1));
                } else {
                    AddSectionComment(currentSection, line.substr(mark + 1));
                }
                break;
        }
    }
    if (file.bad()) {
        return false;
    }
    return !m_sections.empty();
}

// The document is written to a temporary file next to the target, flushed to
// disk and renamed over the target, so a failed save leaves the old file whole.
bool CIniDocument::Save() {
    std::string text;
    for (const std::string& comment : m_headerComments) {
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
            text += section.names[j] + "=" + section.values[j] + "\r\n";
        }
        text += "\r\n";
    }

    const std::string tempPath = m_path + ".tmp";
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat existing {};
    if (stat(m_path.c_str(), &existing) == 0) {
        fchmod(fd, existing.st_mode & 07777);  // keep the old file's permissions
    }
    bool written = WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(tempPath.c_str(), m_path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    int dir = open(DirectoryOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

int CIniDocument::FindSection(const std::string& section) const {
    const std::string wanted = NormalizeName(section);
    for (size_t i = 0; i < m_sectionNames.size(); ++i) {
        if (NormalizeName(m_sectionNames[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CIniDocument::FindEntry(int sectionIndex, const std::string& entry) const {
    if (sectionIndex < 0 || static_cast<size_t>(sectionIndex) >= m_sections.size()) {
        return -1;
    }
    const std::string wanted = NormalizeName(entry);
    const std::vector<std::string>& names = m_sections[sectionIndex].names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (NormalizeName(names[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CIniDocument::AddSection(const std::string& section) {
    m_sections.emplace_back();
    m_sectionNames.push_back(section);
    return static_cast<int>(m_sections.size()) - 1;
}

bool CIniDocument::SetString(const std::string& section, const std::string& entry,
                             const std::string& value) {
    int sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        sectionIndex = AddSection(section);
    }
    IniSection& target = m_sections[sectionIndex];
    int entryIndex = FindEntry(sectionIndex, entry);
    if (entryIndex < 0) {
        target.names.push_back(entry);
        target.values.push_back(value);
    } else {
        target.values[entryIndex] = value;
    }
    return true;
}

bool CIniDocument::SetInt(const std::string& section, const std::string& entry, int value) {
    return SetString(section, entry, FormatInt(value));
}

bool CIniDocument::SetBool(const std::string& section, const std::string& entry, bool value) {
    return SetInt(section, entry, value ? 1 : 0);
}

std::string CIniDocument::GetString(const std::string& section, const std::string& entry,
                                    const std::string& defaultValue) const {
    int sectionIndex = FindSection(section);
    int entryIndex = FindEntry(sectionIndex, entry);
    if (entryIndex < 0) {
        return defaultValue;
    }
    return m_sections[sectionIndex].values[entryIndex];
}

int CIniDocument::GetInt(const std::string& section, const std::string& entry,
                         int defaultValue) const {
    return ParseDecimal(GetString(section, entry, FormatInt(defaultValue)));
}

bool CIniDocument::GetBool(const std::string& section, const std::string& entry,
                           bool defaultValue) const {
    return GetInt(section, entry, defaultValue ? 1 : 0) != 0;
}

void CIniDocument::AddHeaderComment(const std::string& text) {
    m_headerComments.push_back(text);
}

bool CIniDocument::AddSectionComment(const std::string& section, const std::string& text) {
    int sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        return false;
    }
    m_sections[sectionIndex].comments.push_back(text);
    return true;
}

std::string CIniDocument::NormalizeName(const std::string& name) const {
    if (!m_bCaseFolding) {
        return name;
    }
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}
