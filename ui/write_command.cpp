/*
 * Holds the display-free part of the write command: strict value parsing, the description text,
 * the priority rule and the command flow. RunWriteCommand checks the device and element, fills
 * WriteDialogValues and runs the supplied dialog. Afterwards it looks both records up again by
 * identity. It sends the WriteProperty only when the dialog returned true and the value parses. As
 * long as both records are still found, it then reads the element's info.
 */
#include "ui/write_command.h"

#include <cmath>

#include "bacnet/c_number.h"
#include "bacnet/engine.h"
#include "bacnet/enum_texts.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/trace.h"
#include "ui/write_priorities.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t DigitsLength(const char* p) {
    size_t i = 0;
    while (IsDigit(p[i])) {
        ++i;
    }
    return i;
}

size_t SignLength(const char* p) {
    return p[0] == '+' || p[0] == '-' ? 1 : 0;
}

// Length of [sign] digits [. digits] [e [sign] digits] at the start of p, with
// at least one digit before the exponent; 0 when there is no such number.
size_t DecimalNumberLength(const char* p) {
    size_t i = SignLength(p);
    size_t iDigits = DigitsLength(p + i);
    i += iDigits;
    if (p[i] == '.') {
        // A lone point is allowed on either side: "5." and ".5" both have length 2, while "." has
        // no digits and gives 0.
        const size_t iFraction = DigitsLength(p + i + 1);
        iDigits += iFraction;
        i += 1 + iFraction;
    }
    if (iDigits == 0) {
        return 0;
    }
    if (p[i] == 'e' || p[i] == 'E') {
        const size_t iSign = SignLength(p + i + 1);
        const size_t iExponent = DigitsLength(p + i + 1 + iSign);
        // An exponent marker with no digits voids the whole number: "1e" gives 0, not 1.
        if (iExponent == 0) {
            return 0;
        }
        i += 1 + iSign + iExponent;
    }
    return i;
}

}  // namespace

bool ParseWriteValue(const std::string& csText, float* pValue) {
    size_t iBegin = 0;
    size_t iEnd = csText.size();
    // Only spaces and tabs are trimmed; any other whitespace makes the text fail the length check.
    while (iBegin < iEnd && IsBlank(csText[iBegin])) {
        ++iBegin;
    }
    while (iEnd > iBegin && IsBlank(csText[iEnd - 1])) {
        --iEnd;
    }
    std::string csNumber = csText.substr(iBegin, iEnd - iBegin);
    // The number must fill the trimmed text. "12.5" measures 4 and passes; "12,5" stops at 2 and
    // is refused.
    if (csNumber.empty() || DecimalNumberLength(csNumber.c_str()) != csNumber.size()) {
        return false;
    }
    float fValue = static_cast<float>(ParseLeadingNumber(csNumber));
    // pValue is written only on success, so a refused text leaves the caller's value unchanged.
    if (!std::isfinite(fValue)) {
        return false;
    }
    *pValue = fValue;
    return true;
}

std::string WriteDescription(const CBACnetDevice& device, const CBACnetElement& element) {
    // The device id, the object type name and the instance in parentheses, then a CRLF before the
    // second resource text.
    return LoadResString(107) + ": " + std::to_string(device.iDeviceID) + " - " +
           GetObjectTypeName(element.iObjectType) + " (" + std::to_string(element.iInstanceNumber) +
           ")\r\n" + LoadResString(274);
}

uint8_t PriorityToSend(uint32_t iChosen, int32_t iStoredDefault) {
    // A chosen 5 is sent as 5. A chosen 0 (none) falls back to PreselectedWritePriority of the
    // stored default.
    if (iChosen >= 1 && iChosen <= kWritePriorityCount) {
        return static_cast<uint8_t>(iChosen);
    }
    return static_cast<uint8_t>(PreselectedWritePriority(iStoredDefault));
}

void RunWriteCommand(CBACnetEngine& engine, CBACnetDevice* pDevice, CBACnetElement* pElement,
                     const WriteDialogRunner& runDialog) {
    TraceEntry("COstrelDlg::OnMenuWrite()\n");
    if (pDevice == nullptr || pElement == nullptr) {
        MessageAndLog(MB_OK, "%s", LoadResString(111).c_str());
        return;
    }
    // A device that does not list WriteProperty among its services gets message 112, and no dialog
    // opens.
    if (!pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY]) {
        MessageAndLog(MB_OK, "%s", LoadResString(112).c_str());
        return;
    }
    WriteDialogValues values;
    values.csValue = FormatFixed(pElement->fPresentValue);
    values.csDescription = WriteDescription(*pDevice, *pElement);
    values.iPriority = static_cast<uint32_t>(g_Options.iWritePriorty);

    // The identity is copied before the dialog, because the pointers may no longer be valid after
    // it.
    const int32_t iDeviceID = pDevice->iDeviceID;
    const uint16_t iNetwork = pDevice->iNetwork;
    const NetworkType iNetworkType = pDevice->iNetworkType;
    const int32_t iObjectType = pElement->iObjectType;
    const int32_t iInstance = pElement->iInstanceNumber;
    bool bWrite = runDialog(values);

    // Events ran inside the dialog: the records may have been deleted.
    pDevice = engine.m_DeviceList.FindDevice(iDeviceID, iNetwork, iNetworkType);
    pElement = pDevice ? CBACnetDeviceList::FindElement(pDevice, iObjectType, iInstance) : nullptr;
    if (pDevice == nullptr || pElement == nullptr) {
        MessageAndLog(MB_OK, "%s", LoadResString(111).c_str());
        return;
    }
    float fValue = 0;
    // A false return from the dialog, or a value that does not parse, skips the write but not the
    // read below.
    if (bWrite && ParseWriteValue(values.csValue, &fValue)) {
        engine.SetElementAttribute(pDevice, pElement, GetPropertyName(kPropertyPresentValue),
                                   fValue,
                                   PriorityToSend(values.iPriority, g_Options.iWritePriorty));
    }
    // The element's info is read again whether or not a write was sent.
    engine.GetElementsInfo(pDevice, pElement);
}
