// One report file being written: the text is gathered in memory and written when
// the file is closed. Every line feed becomes CR LF; numbers use the C locale.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CReportFile {
public:
    CReportFile() = default;
    ~CReportFile();
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    // Creates the file, replacing an existing one; a symbolic link at the name is
    // not followed (the creation fails). False when it cannot be created.
    bool Create(const std::string& sPath);
    // Opens an existing file for appending; a symbolic link is not followed.
    bool Append(const std::string& sPath);
    // Formats in the C locale and adds the text, each "\n" as CR LF.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes everything gathered and closes the file; false when a write or the
    // close failed (a full disk), so that no truncated file counts as written.
    bool Close();

private:
    int m_iFd = -1;
    std::string m_sText;
};

// Model texts in element content: & < > as entities.
std::string EscapeHtml(const std::string& sText);
// As EscapeHtml, and the Latin-1 octets as UTF-8; the control octets that XML
// 1.0 forbids become U+FFFD.
std::string EscapeXml(const std::string& sText);

// The local time of the clock as the report shows it (month first):
// "%02d/%02d/%04d %02d:%02d".
std::string ReportDate(time_t t);
// The clock of the page headers; tests set it (nullptr restores time()).
void SetReportClockForTest(time_t (*now)());
time_t ReportNow();
