// Complex acknowledgements of ReadProperty and ReadPropertyMultiple: property
// values, and the object list whole or entry by entry.
#include "bacnet/engine.h"
#include "bacnet/octet_reader.h"
#include "bacnet/packet_processing.h"
#include "bacnet/property_value.h"
#include "bacnet/request_encoding.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

constexpr uint8_t kServiceAckReadProperty = 12;
constexpr uint8_t kServiceAckReadPropertyMultiple = 14;
constexpr uint8_t kPropertyObjectList = 76;
constexpr unsigned kDropNotAsked = 947;

bool IsOpeningTag(uint8_t cTag) {
    return IsContextTag(cTag) && GetLengthValueType(cTag) == 6;
}

bool IsClosingTag(uint8_t cTag) {
    return IsContextTag(cTag) && GetLengthValueType(cTag) == 7;
}

// "ERR. #<number> - Please contact support", written whatever PacketDebug says.
void LogContactSupport(const char* sNumber) {
    WriteDebugLog("%s", FormatRes(249, sNumber).c_str());
}

// The whole result of one property (identifier, optional array index, value or
// error) from its context tag on: the octets it takes, 0 when malformed.
int ResultExtent(const uint8_t* pData, int iLength) {
    COctetReader reader(pData, iLength);
    uint8_t cTag = 0;
    if (!reader.ReadU8(&cTag) || !reader.Skip(GetLengthValueType(cTag)) || !reader.PeekU8(&cTag)) {
        return 0;
    }
    if (IsContextTag(cTag) && !IsOpeningTag(cTag) && !IsClosingTag(cTag)) {
        // array index
        if (!reader.Skip(1 + GetLengthValueType(cTag)) || !reader.PeekU8(&cTag)) {
            return 0;
        }
    }
    if (!IsOpeningTag(cTag)) {
        return 0;
    }
    reader.Skip(1);
    int iExtent = ExtentToClosingTag(reader.Here(), reader.Remaining(), GetTagNumber(cTag));
    return iExtent == 0 ? 0 : reader.Position() + iExtent;
}

// An array index (context tag 2, 1 to 4 octets) at the reader: true and the index
// when one is there; the reader stays put when none is. False in *pbFits when
// the index is cut short.
bool ReadArrayIndex(COctetReader& reader, uint32_t* pIndex, bool* pbFits) {
    *pbFits = true;
    uint8_t cTag = 0;
    if (!reader.PeekU8(&cTag) || !IsContextTag(cTag) || GetTagNumber(cTag) != 2 ||
        GetLengthValueType(cTag) < 1 || GetLengthValueType(cTag) > 4) {
        return false;
    }
    reader.Skip(1);
    *pbFits = reader.ReadBigEndian(GetLengthValueType(cTag), pIndex);
    return *pbFits;
}

// The number of entries of an object list read with index 0: 3E, an application
// Unsigned, 3F. False (with its log line) when the value is not that.
bool ReadObjectCount(COctetReader reader, uint32_t* pCount) {
    uint8_t cOctet = 0;
    if (!reader.ReadU8(&cOctet) || cOctet != 0x3E) {
        LogContactSupport("3070");
        return false;
    }
    int iCountOctets = 0;
    *pCount = DecodeUnsigned(reader.Here(), reader.Remaining(), &iCountOctets);
    if (iCountOctets == 0) {
        LogContactSupport("3081");
        return false;
    }
    if (!reader.Skip(iCountOctets) || !reader.ReadU8(&cOctet) || cOctet != 0x3F) {
        LogContactSupport("3088");
        return false;
    }
    return true;
}

// The object list of a ReadProperty-ACK from its opening tag 3E on: each object
// identifier becomes an element until the closing tag. False when an object
// identifier cannot be decoded (the answer is then dropped without release).
bool AddObjectList(CBACnetEngine& engine, const PacketContext& context, CBACnetDevice* pDevice,
                   uint8_t cInvokeID, const uint8_t* p, int n) {
    int iPos = 1;
    while (iPos < n && !engine.IsHalted()) {
        uint8_t cTag = p[iPos];
        if (cTag == 0x3F) {
            return true;
        }
        if (cTag != 0xC4) {
            LogPacketDrop(250, cInvokeID, kServiceAckReadProperty, context.iLength,
                          context.sIP.c_str(), context.sMAC.c_str());
            return true;
        }
        int32_t iType = 0;
        int32_t iInstance = 0;
        if (DecodeObjectIdentifier(&iType, &iInstance, p + iPos, n - iPos) != 5) {
            LogPacketDrop(247, cInvokeID, context.iLength, context.sIP.c_str(),
                          context.sMAC.c_str());
            return false;
        }
        engine.ShowElement(pDevice, iType, iInstance);
        iPos += 5;
    }
    return true;
}

void ReadPropertyAck(CBACnetEngine& engine, const PacketContext& context, CBACnetDevice* pDevice,
                     CBACnetElement* pElement, uint8_t cInvokeID, const uint8_t* p, int n) {
    engine.ProcessPropertyIdentifier(p, n, pDevice, pElement);

    if (n >= 2 && p[0] == 0x19 && p[1] == kPropertyObjectList) {
        // After the identifier: an optional array index (context tag 2), then
        // the value between 3E and 3F. Read by the tags, not by looking for the
        // first 3E (an index of 62 is 29 3E).
        COctetReader reader(p, n);
        reader.Skip(2);
        uint32_t iIndex = 0;
        bool bIndexFits = true;
        bool bIndexed = ReadArrayIndex(reader, &iIndex, &bIndexFits);
        if (!bIndexFits) {
            return;
        }
        uint32_t iCount = 0;
        if (bIndexed && iIndex == 0 && ReadObjectCount(reader, &iCount)) {
            // The number of entries: start the reads entry by entry.
            engine.GetDeviceObjectsUsing_array_index(pDevice, 0, iCount);
            return;  // this invoke id stays taken
        }
        uint8_t cOctet = 0;
        if (reader.PeekU8(&cOctet) && cOctet == 0x3E &&
            !AddObjectList(engine, context, pDevice, cInvokeID, reader.Here(),
                           reader.Remaining())) {
            return;
        }
    }
    engine.m_InvokeTable.ReleaseInvokeId(cInvokeID);
}

void ReadPropertyMultipleAck(CBACnetEngine& engine, const PacketContext& context,
                             CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cInvokeID,
                             const uint8_t* p, int n) {
    int iPos = 0;
    while (iPos < n && !IsOpeningTag(p[iPos])) {
        iPos++;
    }
    if (iPos >= n) {
        LogPacketDrop(251, kServiceAckReadPropertyMultiple, context.iLength, context.sIP.c_str(),
                      context.sMAC.c_str());
        engine.m_InvokeTable.ReleaseInvokeId(cInvokeID);
        return;
    }
    iPos++;
    while (iPos < n && p[iPos] != 0x1F && !engine.IsHalted()) {
        int iUsed = engine.ProcessPropertyIdentifier(p + iPos, n - iPos, pDevice, pElement);
        if (iUsed == 0) {
            break;
        }
        iPos += iUsed;
    }
    engine.m_InvokeTable.ReleaseInvokeId(cInvokeID);
}

}  // namespace

void ProcessComplexAck(CBACnetEngine& engine, const PacketContext& context, const uint8_t* pAPDU,
                       int iLength) {
    uint8_t cInvokeID = pAPDU[1];
    const CInvokeTable& slots = engine.m_InvokeTable;
    const bool bSlot = cInvokeID < kInvokeSlots && slots.pDevice[cInvokeID] != nullptr;
    // A segment of a segmented answer (none was asked for) carries its sequence
    // number and window size before the choice: it is dropped, not read as a
    // whole answer.
    const bool bSegmented = (pAPDU[0] & 0x08) != 0;
    uint8_t cChoice = 0;
    if (iLength >= 3) {
        cChoice = bSegmented ? (iLength > 4 ? pAPDU[4] : 0) : pAPDU[2];
    }
    const bool bReadAck =
        iLength >= 3 && !bSegmented &&
        (cChoice == kServiceAckReadProperty || cChoice == kServiceAckReadPropertyMultiple);
    int32_t iType = 0;
    int32_t iInstance = 0;
    const bool bObject =
        bReadAck && DecodeObjectIdentifier(&iType, &iInstance, pAPDU + 3, iLength - 3) == 5;
    // An acknowledgement of another service, object, property or array index
    // than its request asked is no answer to it: the wait goes on and the slot
    // stays.
    if (bSlot && bObject &&
        !IsAnswerToAsked(slots.iRequestKind[cInvokeID], slots.asked[cInvokeID],
                         slots.pDevice[cInvokeID]->iDeviceID, cChoice, iType, iInstance, pAPDU + 8,
                         iLength - 8)) {
        LogPacketDrop(kDropNotAsked, cInvokeID, cChoice, context.iLength, context.sIP.c_str(),
                      context.sMAC.c_str());
        return;
    }
    if (cInvokeID == g_Options.cAwaitedInvokeID) {
        g_Options.bWaitingForResponse = false;
    }
    if (iLength < 3) {
        return;
    }
    if (!bReadAck) {
        LogPacketDrop(246, cChoice, cInvokeID, context.iLength, context.sIP.c_str(),
                      context.sMAC.c_str());
        return;
    }
    if (!bObject) {
        LogPacketDrop(247, cInvokeID, context.iLength, context.sIP.c_str(), context.sMAC.c_str());
        return;
    }
    if (!bSlot) {
        LogPacketDrop(248);
        return;
    }
    CBACnetDevice* pDevice = slots.pDevice[cInvokeID];
    // The element the request was sent for; without one, the answer's object
    // (the device object has none).
    CBACnetElement* pElement = slots.pElement[cInvokeID];
    if (pElement == nullptr && iType != kObjectTypeDevice) {
        pElement = CBACnetDeviceList::FindElement(pDevice, iType, iInstance);
    }
    const uint8_t* pBody = pAPDU + 8;
    int iBody = iLength - 8;
    if (cChoice == kServiceAckReadProperty) {
        ReadPropertyAck(engine, context, pDevice, pElement, cInvokeID, pBody, iBody);
    } else {
        ReadPropertyMultipleAck(engine, context, pDevice, pElement, cInvokeID, pBody, iBody);
    }
}

int CBACnetEngine::ProcessPropertyIdentifier(const uint8_t* pData, int iLength,
                                             CBACnetDevice* pDevice, CBACnetElement* pElement) {
    TraceEntry("COstrelDlg::ProcessPropertyIdentifier()\n");
    if (pData == nullptr || iLength < 2 || pDevice == nullptr) {
        return 0;
    }
    uint8_t cTag = pData[0];
    if (!IsContextTag(cTag) || (GetTagNumber(cTag) != 1 && GetTagNumber(cTag) != 2)) {
        return 0;
    }
    if (GetLengthValueType(cTag) >= 2 && GetLengthValueType(cTag) <= 4) {
        // An identifier above 255 does not fit the 8-bit identifiers kept here:
        // its result is stepped over whole.
        return ResultExtent(pData, iLength);
    }
    if (iLength < 3 || !IsOpeningTag(pData[2])) {
        return 0;  // an array index follows the identifier: not stored
    }
    uint8_t cPropertyID = pData[1];
    int iExtent = ExtentToClosingTag(pData + 3, iLength - 3, GetTagNumber(pData[2]));
    if (iExtent == 0) {
        return 0;  // the value does not end inside the frame
    }
    if (GetTagNumber(pData[2]) == 5) {
        return 3 + iExtent;  // a property-access error: nothing to store
    }
    int iCount = 0;
    std::string sText = GetPropertyValue(pData + 3, iExtent, cPropertyID, &iCount);
    if (!sText.empty()) {
        ShowProperty(pDevice, pElement, cPropertyID, sText);
    }
    return 3 + iExtent;
}
