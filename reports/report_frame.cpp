// The frame every report page shares, the clean-up of the folder and the
// sequence of the report's files.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/logging.h"
#include "core/strings.h"
#include "core/text_format.h"
#include "platform/shell_open.h"
#include "reports/report_file.h"
#include "reports/reports.h"

namespace {

// Resource text ids for LoadResString; 945 is formatted with a path and the error text, and 946
// with the index path.
constexpr int kStringReport = 117;
constexpr int kStringCreatedWith = 905;
constexpr int kStringLastUpdated = 209;
constexpr int kStringReportLink = 904;
constexpr int kStringRemoveFailed = 945;
constexpr int kStringIndexNotOpened = 946;

std::string CurrentDirectory() {
    // getcwd with a null buffer and size 0 allocates the path, which free releases; a failure
    // gives an empty string, which CreateReports treats as an error.
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// True when the entry name is one a report writes.
bool IsReportFileName(const std::string& sName) {
    // Exact names of the fixed pages; only these and the per-device pages below are removed, so
    // other files in the folder stay.
    static const char* const kNames[] = {"index.htm",
                                         "tree.htm",
                                         "opentree.htm",
                                         "device_list.htm",
                                         "BACnet.xml",
                                         "static_devicelist.htm",
                                         "static_pointslist.htm"};
    for (const char* name : kNames) {
        if (sName == name) {
            return true;
        }
    }
    const std::string prefix = "device_id";
    const std::string suffix = ".htm";
    // The name must be longer than "device_id" plus ".htm" (13 characters) and carry both; compare
    // gives nonzero on a mismatch. "device_id.htm" fails here, "device_id12.htm" passes.
    if (sName.size() <= prefix.size() + suffix.size() || sName.compare(0, prefix.size(), prefix) ||
        sName.compare(sName.size() - suffix.size(), suffix.size(), suffix)) {
        return false;
    }
    // Only digits may sit between prefix and suffix, so "device_idx.htm" is rejected.
    for (size_t i = prefix.size(); i < sName.size() - suffix.size(); i++) {
        if (sName[i] < '0' || sName[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ClearReportsFolder(std::string* pFileError) {
    int iDir = open(kReportsFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iDir < 0) {
        // A folder that is missing or cannot be opened counts as cleared: there is nothing to
        // remove.
        return true;
    }
    // On success fdopendir takes over iDir and closedir below closes it; only on failure is iDir
    // closed here.
    DIR* pDir = fdopendir(iDir);
    if (pDir == nullptr) {
        close(iDir);
        return true;
    }
    bool bOk = true;
    while (struct dirent* pEntry = readdir(pDir)) {
        std::string sName = pEntry->d_name;
        if (!IsReportFileName(sName)) {
            continue;
        }
        // unlinkat removes a symbolic link itself; a folder of a report's name
        // is an error, as is any entry that cannot go.
        if (unlinkat(iDir, sName.c_str(), 0) != 0) {
            // pFileError may be null; then the failure is only reported through the result.
            if (pFileError) {
                const std::string sPath = CurrentDirectory() + "/" + kReportsFolder + sName;
                *pFileError = FormatString(LoadResString(kStringRemoveFailed).c_str(),
                                           sPath.c_str(), strerror(errno));
            }
            bOk = false;
            // The first entry that cannot be removed ends the clean-up; entries after it are left
            // in place.
            break;
        }
    }
    closedir(pDir);
    return bOk;
}

// Creates, and so truncates, the page with the shared head; the page writers append their body
// later, and WriteReportFooter appends the end.
bool WriteReportHeader(const std::string& sFile, const std::string& sTitle) {
    CReportFile file;
    if (!file.Create(sFile)) {
        return false;
    }
    const std::string sProduct = ProductName();
    file.Printf(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n");
    file.Printf("<html>\n");
    file.Printf("<head>\n");
    file.Printf("<title>%s - %s - %s</title>\n", sProduct.c_str(),
                LoadResString(kStringReport).c_str(), sTitle.c_str());
    file.Printf("<link rel=\"StyleSheet\" href=\"style.css\" type=\"text/css\" />\n");
    file.Printf("<script type=\"text/javascript\" src=\"mktree.js\"></script>\n");
    file.Printf("</head>\n");
    file.Printf("<body>\n");
    const time_t tNow = ReportNow();
    file.Printf("<h1>%s</h1>\n", sProduct.c_str());
    file.Printf("<p>%s%s %s</a><br />\n", LoadResString(kStringReportLink).c_str(),
                sProduct.c_str(), ProductVersion().c_str());
    file.Printf("\n");
    file.Printf("    <div class=\"report_notes\"><b>%s:</b> <i>%s %s</i></div>\n",
                LoadResString(kStringCreatedWith).c_str(), sProduct.c_str(),
                ProductVersion().c_str());
    file.Printf("    <div class=\"report_notes\"><b>%s:</b> <i>%s </i></div>\n",
                LoadResString(kStringLastUpdated).c_str(), ReportDate(tNow).c_str());
    file.Printf("</p>\n");
    return file.Close();
}

bool WriteReportFooter(const std::string& sFile) {
    CReportFile file;
    // Append does not create the file, so the footer fails when no header was written first.
    if (!file.Append(sFile)) {
        return false;
    }
    file.Printf("<div class=\"footer\">&nbsp;</div>");
    file.Printf("</body>\n");
    return file.Close();
}

namespace {

bool WriteReportPages(const std::string& folder, const CBACnetDeviceList* pList) {
    // The && chain stops at the first page that fails, leaving the pages written before it on
    // disk; the Report command then clears the folder.
    return WriteIndexPage(folder + "index.htm", pList) &&
           WriteTreePage(folder + "tree.htm", pList, false) &&
           WriteTreePage(folder + "opentree.htm", pList, true) &&
           WriteDeviceListPage(folder + "device_list.htm", pList) &&
           WriteXmlReport(folder + "BACnet.xml", pList) &&
           WriteStaticDeviceList(folder + "static_devicelist.htm", pList) &&
           WriteStaticPointsList(folder + "static_pointslist.htm", pList);
}

// Opens the index page in the browser. When no browser starts (none installed,
// or the desktop refuses one) the user still learns where the report is.
void OpenIndexPage(const std::string& sIndex) {
    // ShellOpen is false only when the opener could not be started; the box then gives the path,
    // so the user can open the index by hand.
    if (!ShellOpen(sIndex)) {
        MessageAndLog(
            MB_OK, "%s",
            FormatString(LoadResString(kStringIndexNotOpened).c_str(), sIndex.c_str()).c_str());
    }
}

}  // namespace

bool CreateReports(const CBACnetDeviceList* pList, std::string* pFileError) {
    const std::string folder = kReportsFolder;
    // Clearing first removes device pages of devices no longer listed. Only the clear fills
    // pFileError; a failed page leaves it empty, and the Report command reads that as "clear away
    // and show 113".
    if (!ClearReportsFolder(pFileError) || !WriteReportPages(folder, pList)) {
        return false;
    }
    const std::string sDirectory = CurrentDirectory();
    // Without the current directory no absolute path to the index can be built; the pages are
    // written, but false is returned and nothing is opened.
    if (sDirectory.empty()) {
        return false;
    }
    OpenIndexPage(sDirectory + "/" + folder + "index.htm");
    return true;
}
