// BACnet.xml and the two static lists.
#include "bacnet/c_number.h"
#include "bacnet/enum_texts.h"
#include "core/strings.h"
#include "reports/report_file.h"
#include "reports/report_sections.h"
#include "reports/reports.h"

namespace {

constexpr uint8_t kPropertyObjectIdentifier = 75;

struct XmlSection {
    NetworkType iNetworkType;
    const char* pStart;
    const char* pEnd;
};

// Each section's start and end tags are written even when it has no devices, in the order IP,
// Ethernet, MS/TP; only devices of these three types appear in the XML.
constexpr XmlSection kXmlSections[] = {
    {NetworkType::kIP, "\t<BACnetIP>\n", "\t</BACnetIP>\n"},
    {NetworkType::kEthernet, "\t<BACnetEth>\n", "\t</BACnetEth>\n"},
    {NetworkType::kMSTP, "\t<BACnetMSTP>\n", "\t</BACnetMSTP>\n"},
};

// The device list shows MS/TP, then Ethernet, then IP.
constexpr NetworkType kDeviceListOrder[] = {NetworkType::kMSTP, NetworkType::kEthernet,
                                            NetworkType::kIP};
// The points list puts IP before Ethernet, unlike the device list.
constexpr NetworkType kPointsListOrder[] = {NetworkType::kMSTP, NetworkType::kIP,
                                            NetworkType::kEthernet};

std::string S(int id) {
    return LoadResString(id);
}

// Header and the opening of the static list's body; false when the page
// cannot be opened for appending. bHeaderOk receives the header's result.
bool OpenStaticPage(CReportFile& file, const std::string& sFile, int iTitle, bool& bHeaderOk) {
    // The header call truncates the page and writes it to disk; it is then reopened for appending.
    // A failed header does not stop the page, but it is folded into the result by the caller.
    bHeaderOk = WriteReportHeader(sFile, S(iTitle));
    // When the header could not create the file, Append fails too, since it does not create one.
    if (!file.Append(sFile)) {
        return false;
    }
    file.Printf("<br /><a href=\"index.htm\">[%s]</a>\n", S(kStringIndex).c_str());
    file.Printf("<ul>\n");
    return true;
}

}  // namespace

bool WriteXmlReport(const std::string& sFile, const CBACnetDeviceList* pList) {
    if (pList == nullptr) {
        return false;
    }
    CReportFile file;
    if (!file.Create(sFile)) {
        return false;
    }
    file.Printf("<node>\n");
    // An empty device list gives one FYI note, its id padded to three digits (7 gives '007'),
    // inside the node element.
    if (pList->vDevices.empty()) {
        file.Printf("\t<FYI id='%03d'>%s</FYI>\n", kNoteNoDevices,
                    EscapeXml(S(kNoteNoDevices)).c_str());
        file.Printf("</node>\n");
        return file.Close();
    }
    const std::string sIdName = GetPropertyName(kPropertyObjectIdentifier);
    for (const XmlSection& section : kXmlSections) {
        file.Printf("%s", section.pStart);
        for (const CBACnetDevice* pDevice : DevicesOfType(*pList, section.iNetworkType)) {
            const CBACnetDevice& d = *pDevice;
            file.Printf("\t\t<device>\n");
            if (HasRefusedMultiple(d)) {
                // The note's own markup (<BR />) stays markup.
                file.Printf("<FYI id='%03d'>%s</FYI>\n", kNoteRefusedMultiple,
                            S(kNoteRefusedMultiple).c_str());
            }
            file.Printf("\t\t\t<property name='Last Updated'> %s </property>\n",
                        ReportDate(d.tLastUpdate).c_str());
            // The device id is written as the object identifier row, under the property name and
            // id that kPropertyObjectIdentifier gives.
            file.Printf("\t\t\t<property name='%s' id='%d' >%d</property>\n", sIdName.c_str(),
                        kPropertyObjectIdentifier, d.iDeviceID);
            for (const auto& p : d.vProperties) {
                // Property values pass through EscapeXml, so Latin-1 octets become UTF-8 and the
                // forbidden control octets become U+FFFD.
                file.Printf("\t\t\t<property name='%s' id='%d' >%s</property>\n",
                            GetPropertyName(p->cPropertyID).c_str(), p->cPropertyID,
                            EscapeXml(p->sValue).c_str());
            }
            for (const auto& e : d.vElements) {
                file.Printf("\t\t\t<element>\n");
                // Each element gets the same identifier row with its instance number; the object
                // type is not written here.
                file.Printf("\t\t\t\t<property name='%s' id='%d'>%d</property>\n", sIdName.c_str(),
                            kPropertyObjectIdentifier, e->iInstanceNumber);
                for (const auto& p : e->vProperties) {
                    // Each element property carries its own last-update time, and the format puts
                    // a space before the closing quote of lastupdated.
                    file.Printf(
                        "\t\t\t\t<property name='%s' id='%d' lastupdated='%s '>%s</property>\n",
                        GetPropertyName(p->cPropertyID).c_str(), p->cPropertyID,
                        ReportDate(p->tLastUpdate).c_str(), EscapeXml(p->sValue).c_str());
                }
                file.Printf("\t\t\t</element>\n");
            }
            file.Printf("\t\t</device>\n");
        }
        file.Printf("%s", section.pEnd);
    }
    file.Printf("</node>\n");
    return file.Close();
}

bool WriteStaticDeviceList(const std::string& sFile, const CBACnetDeviceList* pList) {
    if (pList == nullptr) {
        return false;
    }
    CReportFile file;
    bool bHeaderOk = false;
    if (!OpenStaticPage(file, sFile, 914, bHeaderOk)) {
        return false;
    }
    for (NetworkType iType : kDeviceListOrder) {
        std::vector<const CBACnetDevice*> devices = DevicesOfType(*pList, iType);
        // A network type without devices gets no heading and no empty list.
        if (devices.empty()) {
            continue;
        }
        file.Printf("<li><h3>%s</h3>\n", GetNetworkTypeName(iType).c_str());
        file.Printf("<ul>\n");
        for (const CBACnetDevice* pDevice : devices) {
            // NameSuffix follows the id directly, so any space it needs must be in its own text.
            file.Printf("<li>%s %d%s</li>\n", S(kStringDevice).c_str(), pDevice->iDeviceID,
                        NameSuffix(*pDevice).c_str());
        }
        file.Printf("</ul>\n");
        file.Printf("</li>\n");
    }
    file.Printf("</ul>\n");
    // Close runs first, so the body is written even when the header failed; the page counts as
    // written only when both succeeded.
    return file.Close() && bHeaderOk;
}

bool WriteStaticPointsList(const std::string& sFile, const CBACnetDeviceList* pList) {
    if (pList == nullptr) {
        return false;
    }
    CReportFile file;
    bool bHeaderOk = false;
    if (!OpenStaticPage(file, sFile, 916, bHeaderOk)) {
        return false;
    }
    // The label printed before each MS/TP present value, loaded once for the whole page.
    const std::string sPresentValue = S(274);
    for (NetworkType iType : kPointsListOrder) {
        std::vector<const CBACnetDevice*> devices = DevicesOfType(*pList, iType);
        if (devices.empty()) {
            continue;
        }
        file.Printf("<li><h3>%s</h3>\n", GetNetworkTypeName(iType).c_str());
        file.Printf("<ul>\n");
        for (const CBACnetDevice* pDevice : devices) {
            file.Printf("<li>%s %d%s\n", S(kStringDevice).c_str(), pDevice->iDeviceID,
                        NameSuffix(*pDevice).c_str());
            file.Printf("<ul>\n");
            for (const auto& e : pDevice->vElements) {
                const std::string sType = GetObjectTypeName(e->iObjectType);
                // Object names are HTML-escaped, since they are model texts in element content.
                const std::string sName = EscapeHtml(e->sObjectName);
                // Only MS/TP lines show the present value, through FormatFixed; lines of the other
                // types give type, instance and name. The instance is padded to two digits: 7
                // shows as [07], 123 as [123].
                if (iType == NetworkType::kMSTP) {
                    file.Printf("<li>%s [%02d] - %s - %s %s</li>\n", sType.c_str(),
                                e->iInstanceNumber, sName.c_str(), sPresentValue.c_str(),
                                FormatFixed(e->fPresentValue).c_str());
                } else {
                    file.Printf("<li>%s [%02d] - %s</li>\n", sType.c_str(), e->iInstanceNumber,
                                sName.c_str());
                }
            }
            file.Printf("</ul>\n");
            file.Printf("</li>\n");
        }
        file.Printf("</ul>\n");
        file.Printf("</li>\n");
    }
    file.Printf("</ul>\n");
    // As in the device list, a failed header makes the page fail only after its body is written.
    return file.Close() && bHeaderOk;
}
