// The index page, the two tree pages, the device list and the device pages.
#include "bacnet/enum_texts.h"
#include "core/strings.h"
#include "reports/report_file.h"
#include "reports/report_sections.h"
#include "reports/reports.h"

namespace {

// The index page shows a warning when devices and their elements together exceed this, e.g. 2
// devices with 5 elements each count 12.
constexpr int kWarningThreshold = 10;  // devices and objects together

// A link on the index page: the page's file name and two string-table ids, looked up through S
// when the page is written, for the link text and the text after the dash.
struct IndexLink {
    const char* pPage;
    int iText;
    int iDescription;
};

// The index page writes these links in this order.
constexpr IndexLink kIndexLinks[] = {
    {"opentree.htm", 908, 909},          {"tree.htm", 910, 911},
    {"device_list.htm", 912, 913},       {"static_devicelist.htm", 914, 915},
    {"static_pointslist.htm", 916, 917},
};

// The tree and device list pages group devices by these three types in this order; a device of any
// other type falls in no group and is not written on those pages.
constexpr NetworkType kNetworkTypesInOrder[] = {NetworkType::kIP, NetworkType::kEthernet,
                                                NetworkType::kMSTP};

// The time goes into an HTML comment, so it is in the page's source but not in the shown text.
void WriteUpdateComment(CReportFile& file, time_t t) {
    file.Printf("<!-- Last Updated: %s  -->\n", ReportDate(t).c_str());
}

std::string S(int id) {
    return LoadResString(id);
}

}  // namespace

// Null entries are skipped. The pointers do not own the devices and stay valid only while the list
// keeps them.
std::vector<const CBACnetDevice*> DevicesOfType(const CBACnetDeviceList& list,
                                                NetworkType iNetworkType) {
    std::vector<const CBACnetDevice*> out;
    for (const auto& pDevice : list.vDevices) {
        if (pDevice && pDevice->iNetworkType == iNetworkType) {
            out.push_back(pDevice.get());
        }
    }
    return out;
}

// A device named AHU gives " - AHU"; an unnamed device gives "", so its heading has no dash.
std::string NameSuffix(const CBACnetDevice& device) {
    return device.sDeviceName.empty() ? std::string() : " - " + EscapeHtml(device.sDeviceName);
}

// A zero flag for ReadPropertyMultiple counts as refused, so the refusal note is shown on the tree
// and device pages.
bool HasRefusedMultiple(const CBACnetDevice& device) {
    return device.bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] == 0;
}

namespace {

// One element of a device in the tree: its type and instance, then its properties.
void WriteTreeElement(CReportFile& file, const CBACnetElement& e, const char* A) {
    // The time comment is written before the element's li, not inside its text.
    WriteUpdateComment(file, e.tLastUpdate);
    const std::string sType = GetObjectTypeName(e.iObjectType);
    if (!e.sObjectName.empty()) {
        // The tree pads the instance to two digits (7 gives [07]), while the device page writes it
        // unpadded ([7]).
        file.Printf("<li %s>%s [%02d] - %s<ul>", A, sType.c_str(), e.iInstanceNumber,
                    EscapeHtml(e.sObjectName).c_str());
    } else {
        file.Printf("<li %s>%s [%02d]<ul>", A, sType.c_str(), e.iInstanceNumber);
    }
    // Type and instance are written again as plain numbers under their labels, ahead of the
    // properties.
    file.Printf("<li><div class='parameter2'><b>%s:</b><i>%d</i></div></li>\n", S(109).c_str(),
                e.iObjectType);
    file.Printf("<li><div class='parameter2'><b>%s:</b><i>%d</i></div></li>\n", S(343).c_str(),
                e.iInstanceNumber);
    for (const auto& p : e.vProperties) {
        // The value is escaped, and the &nbsp; gives the cell content even when the value is
        // empty.
        file.Printf("<li><div class='parameter2'><b>%s:</b><i>%s&nbsp;</i></div></li>",
                    GetPropertyName(p->cPropertyID).c_str(), EscapeHtml(p->sValue).c_str());
        WriteUpdateComment(file, p->tLastUpdate);
        file.Printf("\n");
    }
    // Closes both the element's inner ul and the li opened above.
    file.Printf("</ul></li>\n");
}

// One device in the tree: its addresses and properties, then its elements.
void WriteTreeDevice(CReportFile& file, const CBACnetDevice& d, const char* A) {
    WriteUpdateComment(file, d.tLastUpdate);
    // The device's li stays open here; its ul is opened next and both are closed at the end of
    // this function.
    file.Printf("<li %s>%s %d%s\n", A, S(kStringDevice).c_str(), d.iDeviceID,
                NameSuffix(d).c_str());
    file.Printf("<ul>\n");
    if (HasRefusedMultiple(d)) {
        // One constant serves as the string id of the note and as its shown number, so the label
        // reads the FYI text followed by 341.
        file.Printf("<li><div class='fyi_Notes'><b>%s%03d:</b> %s<br /></div></li>\n",
                    S(kStringFyi).c_str(), kNoteRefusedMultiple, S(kNoteRefusedMultiple).c_str());
    }
    file.Printf("<li><div class='parameter2'><b>%s:</b><i>%d</i></div></li>\n", S(106).c_str(),
                d.iNetwork);
    file.Printf("<li><div class='parameter2'><b>%s:</b><i>%s</i></div></li>\n", S(108).c_str(),
                GetNetworkTypeName(d.iNetworkType).c_str());
    // The tree always writes six MAC octets, whatever the network type; the device page writes one
    // for MS/TP and none for IP.
    const uint8_t* m = d.cMACAddress;
    file.Printf(
        "<li><div class='parameter2'><b>%s:</b><i>%02x:%02x:%02x:%02x:%02x:%02x</i></div>"
        "</li>\n",
        S(221).c_str(), m[0], m[1], m[2], m[3], m[4], m[5]);
    // Every type but Ethernet gets an IP line, MS/TP included.
    if (d.iNetworkType != NetworkType::kEthernet) {
        const uint8_t* ip = d.cIPAddress;
        file.Printf("<li><div class='parameter2'><b>%s:</b><i>%d.%d.%d.%d</i></div></li>\n",
                    S(220).c_str(), ip[0], ip[1], ip[2], ip[3]);
    }
    for (const auto& p : d.vProperties) {
        file.Printf("<li><div class='parameter2'><b>%s</b><i>%s&nbsp;</i></div></li>\n",
                    GetPropertyName(p->cPropertyID).c_str(), EscapeHtml(p->sValue).c_str());
    }
    // Elements nest inside the device's ul after its properties and get the same A, so an open
    // tree opens them too.
    for (const auto& e : d.vElements) {
        WriteTreeElement(file, *e, A);
    }
    file.Printf("</ul></li>\n");
}

// The device page's MAC address (Ethernet, MS/TP) and IP address (all but Ethernet).
void WriteDeviceAddresses(CReportFile& file, const CBACnetDevice& d) {
    const uint8_t* m = d.cMACAddress;
    if (d.iNetworkType == NetworkType::kEthernet) {
        file.Printf(
            "<div class=\"parameter\"><b>%s:</b><i>%02x:%02x:%02x:%02x:%02x:%02x</i></div>\n",
            S(221).c_str(), m[0], m[1], m[2], m[3], m[4], m[5]);
    } else if (d.iNetworkType == NetworkType::kMSTP) {
        // An MS/TP station is one octet, held in the first MAC octet.
        file.Printf("<div class=\"parameter\"><b>%s:</b><i>%02x</i></div>\n", S(221).c_str(), m[0]);
    }
    if (d.iNetworkType != NetworkType::kEthernet) {
        const uint8_t* ip = d.cIPAddress;
        file.Printf("<div class=\"parameter\"><b>%s:</b><i>%d.%d.%d.%d</i></div>\n", S(220).c_str(),
                    ip[0], ip[1], ip[2], ip[3]);
    }
}

// The header, the body that writeBody adds and the footer. The body and footer
// are skipped when the file cannot be appended to; false when any part failed.
template <typename Body>
bool WritePage(const std::string& sFile, const std::string& sTitle, Body writeBody) {
    // The header's result is held, not checked: a failed header still lets the body and footer be
    // tried, and only the final result reports it.
    const bool bHeaderOk = WriteReportHeader(sFile, sTitle);
    CReportFile file;
    // Append reopens the file the header just wrote; when it fails, no body or footer is written.
    if (!file.Append(sFile)) {
        return false;
    }
    writeBody(file);
    // The file is closed before the footer is written, because the footer writer addresses the
    // same file by name.
    if (!file.Close()) {
        return false;
    }
    return WriteReportFooter(sFile) && bHeaderOk;
}

// Each element sits in its own element div with an h1 heading and an unpadded instance, and each
// property carries its time comment after its div.
void WriteDevicePageElement(CReportFile& file, const CBACnetElement& e) {
    file.Printf("<div class=\"element\">");
    WriteUpdateComment(file, e.tLastUpdate);
    const std::string sType = GetObjectTypeName(e.iObjectType);
    if (!e.sObjectName.empty()) {
        file.Printf("<h1>%s [%d] - %s</h1>", sType.c_str(), e.iInstanceNumber,
                    EscapeHtml(e.sObjectName).c_str());
    } else {
        file.Printf("<h1>%s [%d]</h1>", sType.c_str(), e.iInstanceNumber);
    }
    file.Printf("<div class=\"parameter\"><b>%s:</b><i>%d</i></div>\n", S(109).c_str(),
                e.iObjectType);
    file.Printf("<div class=\"parameter\"><b>%s:</b><i>%d</i></div>\n", S(343).c_str(),
                e.iInstanceNumber);
    for (const auto& p : e.vProperties) {
        file.Printf("<div class=\"parameter\"><b>%s</b><i>%s&nbsp;</i></div>",
                    GetPropertyName(p->cPropertyID).c_str(), EscapeHtml(p->sValue).c_str());
        WriteUpdateComment(file, p->tLastUpdate);
        file.Printf("\n");
    }
    file.Printf("</div>");
}

}  // namespace

// Unlike the other pages this one does not use WritePage: the header is written first, even for a
// null list, and a failed header or a null list stops at once with false before anything is
// appended.
bool WriteIndexPage(const std::string& sFile, const CBACnetDeviceList* pList) {
    if (!WriteReportHeader(sFile, S(kStringIndex)) || pList == nullptr) {
        return false;
    }
    CReportFile file;
    if (!file.Append(sFile)) {
        return false;
    }
    // Counts devices plus their elements; a null entry counts as a device with no elements.
    // Devices with 4, 4 and 0 elements give 3 + 8 = 11, above the threshold.
    size_t iCount = pList->vDevices.size();
    for (const auto& pDevice : pList->vDevices) {
        iCount += pDevice ? pDevice->vElements.size() : 0;
    }
    // With no devices the page holds only the note, and no links are written.
    if (pList->vDevices.empty()) {
        file.Printf("<div class='fyi_Notes' style='margin: 20px 0px;'><b>%s%03d:</b> %s</div>\n",
                    S(kStringFyi).c_str(), kNoteNoDevices, S(kNoteNoDevices).c_str());
    } else {
        if (iCount > kWarningThreshold) {
            file.Printf("\t<br />%s\n", S(906).c_str());
        }
        file.Printf("<h3>%s:</h3>\n", S(907).c_str());
        file.Printf("<ul>\n");
        for (const IndexLink& link : kIndexLinks) {
            file.Printf("\t<li><a href='%s'>%s</a> - %s</li>\n", link.pPage, S(link.iText).c_str(),
                        S(link.iDescription).c_str());
        }
        file.Printf("</ul>\n");
    }
    if (!file.Close()) {
        return false;
    }
    return WriteReportFooter(sFile);
}

// bOpen puts the liOpen class on every li written for a network type, a device and an element;
// without it those li get no class.
bool WriteTreePage(const std::string& sFile, const CBACnetDeviceList* pList, bool bOpen) {
    if (pList == nullptr) {
        return false;
    }
    // The lambda captures by reference and runs inside WritePage before it returns, so pList and
    // bOpen stay valid.
    return WritePage(sFile, S(918), [&](CReportFile& file) {
        const char* A = bOpen ? " class=\"liOpen\" " : "";
        file.Printf("<br /><a href=\"index.htm\">[%s]</a>\n", S(kStringIndex).c_str());
        file.Printf("<ul class=\"mktree\" id=\"tree1\">\n");
        // A network type with no devices is skipped, so no empty group is written.
        for (NetworkType iType : kNetworkTypesInOrder) {
            std::vector<const CBACnetDevice*> devices = DevicesOfType(*pList, iType);
            if (devices.empty()) {
                continue;
            }
            file.Printf("<li %s>%s<ul>\n", A, GetNetworkTypeName(iType).c_str());
            for (const CBACnetDevice* pDevice : devices) {
                WriteTreeDevice(file, *pDevice, A);
            }
            file.Printf("</ul></li>\n");
        }
        file.Printf("</ul>\n");
    });
}

// Besides the list, writes each listed device's own page; the list page's result does not depend
// on theirs.
bool WriteDeviceListPage(const std::string& sFile, const CBACnetDeviceList* pList) {
    if (pList == nullptr) {
        return false;
    }
    return WritePage(sFile, S(921), [&](CReportFile& file) {
        file.Printf("<br /><a href=\"index.htm\">[%s]</a>\n", S(kStringIndex).c_str());
        file.Printf("<ul>\n");
        for (NetworkType iType : kNetworkTypesInOrder) {
            std::vector<const CBACnetDevice*> devices = DevicesOfType(*pList, iType);
            if (devices.empty()) {
                continue;
            }
            file.Printf("<li>%s<ul>\n", GetNetworkTypeName(iType).c_str());
            for (const CBACnetDevice* pDevice : devices) {
                WriteUpdateComment(file, pDevice->tLastUpdate);
                // The link is relative, while the page is written under kReportsFolder. Two
                // devices with the same id on different networks or types share one file name.
                file.Printf("<li><a href='device_id%d.htm'>%s %d%s</a></li>\n", pDevice->iDeviceID,
                            S(kStringDevice).c_str(), pDevice->iDeviceID,
                            NameSuffix(*pDevice).c_str());
                // A device page that fails does not stop the list.
                WriteDevicePage(std::string(kReportsFolder) + "device_id" +
                                    std::to_string(pDevice->iDeviceID) + ".htm",
                                pDevice);
            }
            file.Printf("</ul></li>\n");
        }
        file.Printf("</ul>\n");
    });
}

// A null device gives false and no file is written.
bool WriteDevicePage(const std::string& sFile, const CBACnetDevice* pDevice) {
    if (pDevice == nullptr) {
        return false;
    }
    const CBACnetDevice& d = *pDevice;
    // The page links back to the index and the device list, then gives the device heading, the
    // refusal note when it applies, network, type, addresses, properties and elements in that
    // order.
    return WritePage(sFile, S(kStringDevice), [&](CReportFile& file) {
        file.Printf("<br /><a href=\"index.htm\">[%s]</a> <a href=\"device_list.htm\">[%s]</a>\n",
                    S(kStringIndex).c_str(), S(920).c_str());
        file.Printf("\n");
        WriteUpdateComment(file, d.tLastUpdate);
        file.Printf("<h1>%s %d%s</h1>\n", S(kStringDevice).c_str(), d.iDeviceID,
                    NameSuffix(d).c_str());
        if (HasRefusedMultiple(d)) {
            file.Printf(
                "<div class='fyi_Notes' style='margin: 0px;'><b>%s%03d:</b> %s<br /></div>\n",
                S(kStringFyi).c_str(), kNoteRefusedMultiple, S(kNoteRefusedMultiple).c_str());
        }
        file.Printf("<div class=\"parameter\"><b>%s:</b><i>%d</i></div>\n", S(106).c_str(),
                    d.iNetwork);
        file.Printf("<div class=\"parameter\"><b>%s:</b><i>%s</i></div>\n", S(108).c_str(),
                    GetNetworkTypeName(d.iNetworkType).c_str());
        // Which addresses are written depends on the network type.
        WriteDeviceAddresses(file, d);
        for (const auto& p : d.vProperties) {
            file.Printf("<div class='parameter'><b>%s</b><i>%s&nbsp;</i></div>\n",
                        GetPropertyName(p->cPropertyID).c_str(), EscapeHtml(p->sValue).c_str());
        }
        // Elements follow the device's own properties, each in its own div.
        for (const auto& e : d.vElements) {
            WriteDevicePageElement(file, *e);
        }
    });
}
