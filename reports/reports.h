// The report folder "reports/" in the current directory: HTML pages and
// BACnet.xml describing the device list. The writers take a path in the folder
// and return true when the file was written.
#pragma once

#include <string>

class CBACnetDevice;
class CBACnetDeviceList;

// The folder as the writers address it.
inline constexpr const char* kReportsFolder = "reports/";

// Clears the folder, writes every file and hands the index page's absolute path
// to ShellOpen. False at the first failure. When the clean-up cannot remove an
// entry, *pFileError (when given) receives the description naming it and nothing
// is written.
bool CreateReports(const CBACnetDeviceList* pList, std::string* pFileError = nullptr);
// Removes the entries a report writes (judged by name; links are removed as
// themselves, never followed), sparing everything else. False when an entry
// could not be removed: *pFileError receives the description naming it and the
// clean-up stops there. A missing folder is not an error.
bool ClearReportsFolder(std::string* pFileError = nullptr);

bool WriteReportHeader(const std::string& sFile, const std::string& sTitle);
bool WriteReportFooter(const std::string& sFile);

bool WriteIndexPage(const std::string& sFile, const CBACnetDeviceList* pList);
bool WriteTreePage(const std::string& sFile, const CBACnetDeviceList* pList, bool bOpen);
bool WriteDeviceListPage(const std::string& sFile, const CBACnetDeviceList* pList);
bool WriteDevicePage(const std::string& sFile, const CBACnetDevice* pDevice);
bool WriteXmlReport(const std::string& sFile, const CBACnetDeviceList* pList);
bool WriteStaticDeviceList(const std::string& sFile, const CBACnetDeviceList* pList);
bool WriteStaticPointsList(const std::string& sFile, const CBACnetDeviceList* pList);
