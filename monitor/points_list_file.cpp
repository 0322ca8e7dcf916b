// Reading and writing points-list files. The reader hands TinyXML only regular
// files within kPointsListMaxBytes and kPointsListMaxDepth, and empties the
// table only once the file has its "properties" and "object" elements.
#include "monitor/points_list_file.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/file_replace.h"
#include "core/logging.h"
#include "core/strings.h"
#include "core/text_format.h"
#include "monitor/monitor_list.h"

namespace {

constexpr unsigned kTextNetwork = 106;
constexpr unsigned kTextDevice = 107;
constexpr unsigned kTextNetworkType = 108;
constexpr unsigned kTextObjectType = 109;
constexpr unsigned kTextIPAddress = 220;
constexpr unsigned kTextMACAddress = 221;
constexpr unsigned kTextInstanceNumber = 343;
const char* const kSADRAttribute = "cSADR";

struct AttributeNames {
    std::string sDevice = MakeXmlAttributeName(LoadResString(kTextDevice));
    std::string sNetwork = MakeXmlAttributeName(LoadResString(kTextNetwork));
    std::string sNetworkType = MakeXmlAttributeName(LoadResString(kTextNetworkType));
    std::string sIPAddress = MakeXmlAttributeName(LoadResString(kTextIPAddress));
    std::string sMACAddress = MakeXmlAttributeName(LoadResString(kTextMACAddress));
    std::string sObjectType = MakeXmlAttributeName(LoadResString(kTextObjectType));
    std::string sInstance = MakeXmlAttributeName(LoadResString(kTextInstanceNumber));
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer (blanks and a sign allowed), saturated to the
// 32-bit range; 0 without a number.
int32_t LeadingInt(const std::string& sText) {
    size_t i = 0;
    while (i < sText.size() && IsBlank(sText[i]))
        i++;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '+' || sText[i] == '-')) {
        bNegative = sText[i] == '-';
        i++;
    }
    int64_t iValue = 0;
    for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; i++) {
        iValue = std::min<int64_t>(iValue * 10 + (sText[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (bNegative)
        iValue = -iValue;
    return static_cast<int32_t>(std::clamp<int64_t>(iValue, INT32_MIN, INT32_MAX));
}

// One "%u" conversion at p (blanks and a sign allowed, saturated); false when
// there is no number.
bool ScanUnsigned(const char*& p, uint32_t& uValue) {
    while (IsBlank(*p))
        p++;
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        p++;
    }
    if (*p < '0' || *p > '9')
        return false;
    uint64_t uMagnitude = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        uMagnitude =
            std::min<uint64_t>(uMagnitude * 10 + static_cast<unsigned>(*p - '0'), UINT32_MAX);
    }
    uValue = static_cast<uint32_t>(bNegative ? 0 - uMagnitude : uMagnitude);
    return true;
}

// One "%02X" conversion at p: blanks, then one or two hexadecimal digits.
bool ScanHexOctet(const char*& p, uint8_t& cValue) {
    while (IsBlank(*p))
        p++;
    int iDigits = 0;
    unsigned uValue = 0;
    for (; iDigits < 2; iDigits++, p++) {
        const char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        uValue = uValue * 16 + d;
    }
    cValue = static_cast<uint8_t>(uValue);
    return iDigits > 0;
}

// Octets separated by cSeparator, as many as the text gives; the others stay 0.
template <typename Scan>
void ScanOctets(const std::string& sText, char cSeparator, uint8_t* pOctets, int iCount,
                Scan scan) {
    const char* p = sText.c_str();
    for (int i = 0; i < iCount; i++) {
        if (i > 0) {
            if (*p != cSeparator)
                return;
            p++;
        }
        if (!scan(p, pOctets[i]))
            return;
    }
}

void ReadPoint(CMonitorList& table, const TiXmlElement& point, const AttributeNames& names) {
    auto number = [&](const std::string& sName) {
        const std::string* pText = point.Attribute(sName);
        return pText ? LeadingInt(*pText) : 0;
    };
    auto text = [&](const std::string& sName) {
        const std::string* pText = point.Attribute(sName);
        return pText ? *pText : std::string();
    };
    const int32_t iDeviceID = number(names.sDevice);
    const auto iNetwork = static_cast<uint16_t>(number(names.sNetwork));
    const auto iNetworkType = static_cast<NetworkType>(number(names.sNetworkType));
    const int32_t iObjectType = number(names.sObjectType);
    const int32_t iInstance = number(names.sInstance);
    const std::string sSADR = text(kSADRAttribute);
    uint8_t cSADR[kMaxSADRLength] = {};
    uint8_t cSADRLength = 0;
    if (!sSADR.empty() && sSADR.size() <= kMaxSADRLength) {
        std::memcpy(cSADR, sSADR.data(), sSADR.size());
        cSADRLength = static_cast<uint8_t>(sSADR.size());
    }
    uint8_t cIP[4] = {};
    uint8_t cMAC[6] = {};
    switch (iNetworkType) {
        case NetworkType::kIP:
            ScanOctets(text(names.sIPAddress), '.', cIP, 4, [](const char*& p, uint8_t& c) {
                uint32_t u = 0;
                if (!ScanUnsigned(p, u))
                    return false;
                c = static_cast<uint8_t>(u);
                return true;
            });
            table.AddPoint(iDeviceID, iNetwork, iNetworkType, cIP, nullptr, cSADR, cSADRLength,
                           iObjectType, iInstance);
            break;
        case NetworkType::kEthernet:
        case NetworkType::kMSTP:
            ScanOctets(text(names.sMACAddress), ':', cMAC,
                       iNetworkType == NetworkType::kEthernet ? 6 : 1, ScanHexOctet);
            table.AddPoint(iDeviceID, iNetwork, iNetworkType, nullptr, cMAC, cSADR, cSADRLength,
                           iObjectType, iInstance);
            break;
        default:
            break;  // no link of this type: skipped
    }
}

// A column for each "property" element's id.
void ReadPropertyColumns(CMonitorList& table, const TiXmlElement& properties) {
    for (const TiXmlElement* e = properties.FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        const std::string* pID = e->Attribute(std::string("id"));
        if (e->ValueStr() == "property" && pID != nullptr) {
            table.AddPropertyColumn(static_cast<uint8_t>(LeadingInt(*pID)));
        }
    }
}

void ReadPoints(CMonitorList& table, const TiXmlElement& object) {
    const AttributeNames names;
    for (const TiXmlElement* e = object.FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        if (e->ValueStr() == "point") {
            ReadPoint(table, *e, names);
        }
    }
}

void ShowLoadError(const TiXmlDocument& doc, bool bQuiet) {
    if (!bQuiet) {
        MessageAndLog("Error could not load the monitoring list\nError #%d: %s\nRow #%d, Col: %d",
                      doc.ErrorId(), doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
    }
}

// What TinyXML reports for a file it cannot open.
void ShowUnreadable(bool bQuiet) {
    TiXmlDocument doc;
    doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    ShowLoadError(doc, bQuiet);
}

// As TinyXML reads a file: CR LF and lone CR become LF.
std::string NormalizeLineEnds(const std::string& sText) {
    std::string sOut;
    sOut.reserve(sText.size());
    for (size_t i = 0; i < sText.size(); i++) {
        if (sText[i] == '\r') {
            sOut += '\n';
            if (i + 1 < sText.size() && sText[i + 1] == '\n')
                i++;
        } else {
            sOut += sText[i];
        }
    }
    return sOut;
}

// The SADR as attribute text: printable ASCII as it is, apostrophe, quote,
// ampersand, angle brackets and every other octet as a character reference.
std::string SADRText(const CBACnetDevice& device) {
    std::string sText;
    const int iLength = std::min<int>(device.cSADRLength, kMaxSADRLength);
    for (int i = 0; i < iLength; i++) {
        const uint8_t c = device.cSADR[i];
        if (c < 0x20 || c >= 0x7F || std::strchr("'\"&<>", c) != nullptr) {
            char sRef[8];
            std::snprintf(sRef, sizeof sRef, "&#x%02X;", c);
            sText += sRef;
        } else {
            sText += static_cast<char>(c);
        }
    }
    return sText;
}

std::string PointsListText(const CMonitorList& table) {
    const AttributeNames names;
    std::string s = "<object_list>\n\t<settings></settings>\n\t<properties>\n";
    for (uint8_t cID : table.m_PropertyIDs) {
        s += FormatString("\t\t<property id='%u' />\n", cID);
    }
    s += "\t</properties>\n\t<object>\n";
    for (const auto& device : table.m_PointList.vDevices) {
        for (const auto& element : device->vElements) {
            s += "\t\t<point ";
            s += FormatString("%s='%d' ", names.sDevice.c_str(), device->iDeviceID);
            s += FormatString("%s='%u' ", names.sNetwork.c_str(), device->iNetwork);
            s += FormatString("%s='%d' ", names.sNetworkType.c_str(),
                              NetworkTypeCode(device->iNetworkType));
            const uint8_t* ip = device->cIPAddress;
            const uint8_t* mac = device->cMACAddress;
            switch (device->iNetworkType) {
                case NetworkType::kIP:
                    s += FormatString("%s='%u.%u.%u.%u' ", names.sIPAddress.c_str(), ip[0], ip[1],
                                      ip[2], ip[3]);
                    break;
                case NetworkType::kEthernet:
                    s += FormatString("%s='%02X:%02X:%02X:%02X:%02X:%02X' ",
                                      names.sMACAddress.c_str(), mac[0], mac[1], mac[2], mac[3],
                                      mac[4], mac[5]);
                    break;
                case NetworkType::kMSTP:
                    s += FormatString("%s='%02X' ", names.sMACAddress.c_str(), mac[0]);
                    break;
                default:
                    break;
            }
            if (device->cSADRLength != 0) {
                s += std::string(kSADRAttribute) + "='" + SADRText(*device) + "' ";
            }
            s += FormatString("%s='%d' ", names.sObjectType.c_str(), element->iObjectType);
            s += FormatString("%s='%d' ", names.sInstance.c_str(), element->iInstanceNumber);
            s += "/>\n";
        }
    }
    s += "\t</object>\n</object_list>\n";
    return s;
}

}  // namespace

std::string MakeXmlAttributeName(const std::string& sCaption) {
    std::string sName = sCaption;
    for (char& c : sName) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ')
            c = '_';
    }
    return sName;
}

namespace {

// Walks the text as TinyXML's parser does in single-octet mode (comments,
// CDATA, declarations, unknown tags, attribute values) and stops where the
// parser would stop with an error. Each markup reader returns false there.
class CXmlDepthScan {
public:
    explicit CXmlDepthScan(const std::string& sText) : m_sText(sText), m_n(sText.size()) {}

    int Run() {
        while (m_i < m_n) {
            if (At(m_i) != '<')
                m_i++;
            else if (!Markup())
                break;
        }
        return m_iDeepest;
    }

private:
    // One construct starting at '<'.
    bool Markup() {
        if (StartsWith("</", false)) {
            m_iDepth = std::max(m_iDepth - 1, 0);
            SkipPast(">");
        } else if (StartsWith("<?xml", true)) {
            return Declaration();
        } else if (StartsWith("<!--", false)) {
            SkipPast("-->");
        } else if (StartsWith("<![CDATA[", false)) {
            SkipPast("]]>");
        } else if (IsNameStart(At(m_i + 1))) {
            return StartTag();
        } else {
            SkipPast(">");  // "<!..." and anything else the parser does not know
        }
        return true;
    }

    bool Declaration() {
        m_i += 5;
        for (;;) {
            if (m_i >= m_n)
                return false;
            if (At(m_i) == '>') {
                m_i++;
                return true;
            }
            SkipBlanks();
            if (AtDeclarationAttribute()) {
                if (!Attribute())
                    return false;
            } else {
                while (m_i < m_n && At(m_i) != '>' && !IsBlank(m_sText[m_i]))
                    m_i++;
            }
        }
    }

    bool AtDeclarationAttribute() const {
        return StartsWith("version", true) || StartsWith("encoding", true) ||
               StartsWith("standalone", true);
    }

    // "<name attributes>" or "<name attributes/>".
    bool StartTag() {
        m_iDeepest = std::max(m_iDeepest, ++m_iDepth);
        m_i++;
        SkipName();
        for (;;) {
            SkipBlanks();
            if (m_i >= m_n)
                return false;
            if (At(m_i) == '/') {
                if (At(m_i + 1) != '>')
                    return false;
                m_iDepth--;
                m_i += 2;
                return true;
            }
            if (At(m_i) == '>') {
                m_i++;
                return true;
            }
            if (!Attribute())
                return false;
        }
    }

    // name, '=', quoted or bare value.
    bool Attribute() {
        if (!IsNameStart(At(m_i)))
            return false;
        SkipName();
        SkipBlanks();
        if (At(m_i) != '=')
            return false;
        m_i++;
        SkipBlanks();
        const unsigned q = At(m_i);
        if (q == '\'' || q == '"')
            return QuotedValue(static_cast<char>(q));
        return BareValue();
    }

    bool QuotedValue(char cQuote) {
        const size_t close = m_sText.find(cQuote, m_i + 1);
        if (close == std::string::npos)
            return false;
        m_i = close + 1;
        return m_i < m_n;
    }

    // Up to a blank, '/' or '>'; a quote inside fails.
    bool BareValue() {
        while (m_i < m_n && !IsBlank(m_sText[m_i]) && At(m_i) != '/' && At(m_i) != '>') {
            if (At(m_i) == '\'' || At(m_i) == '"')
                return false;
            m_i++;
        }
        return m_i < m_n;
    }

    unsigned At(size_t k) const { return k < m_n ? static_cast<unsigned char>(m_sText[k]) : 0u; }

    bool StartsWith(const char* sWhat, bool bIgnoreCase) const {
        for (size_t k = 0; sWhat[k] != 0; k++) {
            unsigned c = At(m_i + k);
            if (bIgnoreCase && c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            if (c != static_cast<unsigned char>(sWhat[k]))
                return false;
        }
        return true;
    }

    void SkipPast(const char* sEnd) {
        const size_t found = m_sText.find(sEnd, m_i);
        m_i = found == std::string::npos ? m_n : found + std::strlen(sEnd);
    }

    void SkipBlanks() {
        while (m_i < m_n && IsBlank(m_sText[m_i]))
            m_i++;
    }

    void SkipName() {
        while (m_i < m_n && IsNameChar(At(m_i)))
            m_i++;
    }

    static bool IsNameStart(unsigned c) {
        return c >= 127 || std::isalpha(static_cast<int>(c)) || c == '_';
    }

    static bool IsNameChar(unsigned c) {
        return c >= 127 || std::isalnum(static_cast<int>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':';
    }

    const std::string& m_sText;
    const size_t m_n;
    size_t m_i = 0;
    int m_iDepth = 0;
    int m_iDeepest = 0;
};

}  // namespace

int XmlNestingDepth(const std::string& sText) {
    return CXmlDepthScan(sText).Run();
}

bool CMonitorList::SaveMonitorList(const std::string& sPath) const {
    if (sPath.empty()) {
        return false;
    }
    std::string sReason;
    return ReplaceFileContents(sPath, PointsListText(*this), &sReason);
}

bool CMonitorList::LoadMonitorList(const std::string& sPath, bool bQuiet) {
    if (sPath.empty()) {
        return false;
    }
    std::string sText;
    std::string sReason;
    bool bMissing = false;
    if (!ReadRegularFile(sPath, kPointsListMaxBytes, &sText, &sReason, &bMissing)) {
        ShowUnreadable(bQuiet);
        return false;
    }
    return LoadMonitorListText(sText, bQuiet);
}

bool CMonitorList::LoadMonitorListText(const std::string& sText, bool bQuiet) {
    if (sText.size() > kPointsListMaxBytes || XmlNestingDepth(sText) > kPointsListMaxDepth) {
        ShowUnreadable(bQuiet);
        return false;
    }
    // Single-octet mode whatever the file declares: SADR octets come back as
    // written, and the nesting check above walks the text the same way.
    std::string sNormal = NormalizeLineEnds(sText);
    if (sNormal.rfind("\xEF\xBB\xBF", 0) == 0) {
        sNormal.erase(0, 3);
    }
    TiXmlDocument doc;
    doc.Parse(sNormal.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (doc.Error()) {
        ShowLoadError(doc, bQuiet);
        return false;
    }
    TiXmlHandle list = TiXmlHandle(&doc).FirstChild("object_list");
    const TiXmlElement* pProperties = list.FirstChild("properties").ToElement();
    const TiXmlElement* pObject = list.FirstChild("object").ToElement();
    if (pProperties == nullptr || pObject == nullptr) {
        return false;
    }
    ResetColumns();
    ReadPropertyColumns(*this, *pProperties);
    ReadPoints(*this, *pObject);
    return true;
}
