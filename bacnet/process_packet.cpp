// Received NPDUs: the network header, the I-Am, and the dispatch of the
// answers to the requests of this system. Every read stays inside the frame.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bacnet/engine.h"
#include "bacnet/npdu_header.h"
#include "bacnet/octet_reader.h"
#include "bacnet/packet_processing.h"
#include "bacnet/request_encoding.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

// PDU types as found in the top four bits of the first APDU octet (pAPDU[0] >> 4).
constexpr int kPduUnconfirmedRequest = 1;
constexpr int kPduComplexAck = 3;
constexpr int kPduError = 5;
constexpr int kPduReject = 6;
constexpr int kPduAbort = 7;
constexpr uint8_t kServiceIAm = 0;

std::string IPText(const uint8_t* pIP) {
    char text[32];
    snprintf(text, sizeof text, "%d.%d.%d.%d", pIP[0], pIP[1], pIP[2], pIP[3]);
    return text;
}

std::string MACText(NetworkType iNetworkType, const uint8_t* pMAC) {
    char text[32];
    // An MS/TP station prints as one octet, e.g. 0x1A as "1A"; any other link reads and prints six
    // octets.
    if (iNetworkType == NetworkType::kMSTP) {
        snprintf(text, sizeof text, "%02X", pMAC[0]);
    } else {
        snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", pMAC[0], pMAC[1], pMAC[2],
                 pMAC[3], pMAC[4], pMAC[5]);
    }
    return text;
}

}  // namespace

void CBACnetEngine::ProcessPacket2(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                                   const uint8_t* pSourceIP, const uint8_t* pSourceMAC) {
    // This path knows no destination, so a null destination goes on to the answer check.
    ProcessAddressedPacket(iNetworkType, pNPDU, iLength, pSourceIP, pSourceMAC, nullptr);
}

namespace {

// A known link with the source address it gives: an IP address on BACnet/IP,
// a MAC address (or MS/TP station) on the others.
bool HasSourceAddress(NetworkType iNetworkType, const uint8_t* pSourceIP,
                      const uint8_t* pSourceMAC) {
    switch (iNetworkType) {
        case NetworkType::kIP:
            return pSourceIP != nullptr;
        case NetworkType::kEthernet:
        case NetworkType::kMSTP:
            return pSourceMAC != nullptr;
        // Any other link type is treated as having no source address, and ProcessAddressedPacket
        // ignores the frame.
        default:
            return false;
    }
}

// This call's own copies of the frame and its addresses: processing can start
// requests whose waits poll the links again. The context points into it.
class COwnedFrame {
public:
    COwnedFrame(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                const FrameDestination* pDestination)
        : m_Octets(pNPDU, pNPDU + iLength) {
        // The same length applies to the destination MAC further down.
        const size_t iMACLength = iNetworkType == NetworkType::kMSTP ? 1 : 6;
        context.iLength = iLength;
        context.source.iNetworkType = iNetworkType;
        if (pSourceIP) {
            memcpy(m_cIP, pSourceIP, 4);
            m_bSourceIP = true;
            // The IP is kept and returned by SourceIP() on any link, but it becomes the answer
            // source only on BACnet/IP.
            if (iNetworkType == NetworkType::kIP) {
                context.source.pIP = m_cIP;
            }
        }
        if (pSourceMAC) {
            memcpy(m_cMAC, pSourceMAC, iMACLength);
            context.source.pMAC = m_cMAC;
        }
        // Only one of sIP and sMAC is filled; both come from member arrays that stay zero when
        // nothing was copied into them.
        if (iNetworkType == NetworkType::kIP) {
            context.sIP = IPText(m_cIP);
        } else {
            context.sMAC = MACText(iNetworkType, m_cMAC);
        }
        // The destination's addresses are copied as well, so Destination() points into this object
        // and not into the caller's buffers.
        if (pDestination) {
            m_Destination.iPort = pDestination->iPort;
            m_Destination.bOwnIP = pDestination->bOwnIP;
            if (pDestination->pIP) {
                memcpy(m_cDestIP, pDestination->pIP, 4);
                m_Destination.pIP = m_cDestIP;
            }
            if (pDestination->pMAC) {
                memcpy(m_cDestMAC, pDestination->pMAC, iMACLength);
                m_Destination.pMAC = m_cDestMAC;
            }
            m_bDestination = true;
        }
    }
    // Copying is deleted because context.source and m_Destination point into this object's own
    // arrays; a copy would keep pointing into the original.
    COwnedFrame(const COwnedFrame&) = delete;
    COwnedFrame& operator=(const COwnedFrame&) = delete;

    const uint8_t* Octets() const { return m_Octets.data(); }
    int Length() const { return static_cast<int>(m_Octets.size()); }
    const uint8_t* SourceIP() const { return m_bSourceIP ? m_cIP : nullptr; }
    const FrameDestination* Destination() const {
        return m_bDestination ? &m_Destination : nullptr;
    }
    // Called only after a header without refusal. cSLEN is 0 when the SADR is absent or too long
    // to keep, and then pSADR and cSLEN in the source are left unset.
    void SetSourceNetwork(const NpduHeader& header) {
        context.source.iSNET = header.iSNET;
        if (header.cSLEN > 0) {
            memcpy(context.cSADR, header.cSADR, header.cSLEN);
            context.source.cSLEN = header.cSLEN;
            context.source.pSADR = context.cSADR;
        }
    }

    PacketContext context;

private:
    std::vector<uint8_t> m_Octets;
    uint8_t m_cIP[4] = {};
    bool m_bSourceIP = false;
    uint8_t m_cMAC[6] = {};
    uint8_t m_cDestIP[4] = {};
    uint8_t m_cDestMAC[6] = {};
    FrameDestination m_Destination;
    bool m_bDestination = false;
};

// The drop messages of the refusals that have one; the others end silently.
void LogHeaderRefusal(NpduRefusal refusal, const NpduHeader& header, const PacketContext& context) {
    // kShort and kExpectsReply end without a message. kNoSourceNetwork writes the octets found at
    // SNET (0 past the end) directly, whatever PacketDebug says.
    const int n = context.iLength;
    const char* sIP = context.sIP.c_str();
    const char* sMAC = context.sMAC.c_str();
    switch (refusal) {
        case NpduRefusal::kVersion:
            LogPacketDrop(241, header.cVersion, n, sIP, sMAC);
            break;
        case NpduRefusal::kControlBit4:
            LogPacketDrop(242, n, sIP, sMAC);
            break;
        case NpduRefusal::kNoSourceNetwork:
            WriteDebugLog("Error can not extract the network ID. buf[0]=[0x%02X] buf[1]=[0x%02X]",
                          header.cAtSNET[0], header.cAtSNET[1]);
            break;
        case NpduRefusal::kZeroSourceLength:
            LogPacketDrop(244, n, sIP, sMAC);
            break;
        case NpduRefusal::kControlBit6:
            LogPacketDrop(243, n, sIP, sMAC);
            break;
        case NpduRefusal::kControlBit7:
            LogPacketDrop(245, n, sIP, sMAC);
            break;
        case NpduRefusal::kNone:
        case NpduRefusal::kShort:
        case NpduRefusal::kExpectsReply:
            break;
    }
}

// I-Am: service choice 0, then the device's object identifier with an
// application tag; the rest is not read.
void ProcessIAm(CBACnetEngine& engine, const COwnedFrame& frame, const uint8_t* pAPDU, int iAPDU) {
    COctetReader reader(pAPDU, iAPDU);
    uint8_t cChoice = 0;
    uint8_t cTag = 0;
    // The first octet is the PDU type. The choice must be I-Am and the tag an application tag,
    // with four object-identifier octets still in the frame.
    if (!reader.Skip(1) || !reader.ReadU8(&cChoice) || !reader.ReadU8(&cTag) ||
        cChoice != kServiceIAm || IsContextTag(cTag) || !reader.CanRead(4)) {
        return;
    }
    // Only device object identifiers are recorded.
    if (GetObjectTypeFromId(reader.Here(), 4) != kObjectTypeDevice) {
        return;
    }
    const AnswerSource& source = frame.context.source;
    const int32_t iInstance = GetInstanceFromId(reader.Here(), 4);
    // The SADR is passed only when the header carried one.
    const uint8_t* pSADR = source.cSLEN ? frame.context.cSADR : nullptr;
    // The tree observer is told only when RecordDevice returns a device.
    if (engine.m_DeviceList.RecordDevice(iInstance, source.iSNET, source.iNetworkType,
                                         frame.SourceIP(), source.pMAC, pSADR,
                                         source.cSLEN) != nullptr) {
        engine.TreeObserver().AddDevice(iInstance, source.iSNET, source.iNetworkType,
                                        frame.SourceIP(), source.pMAC, pSADR, source.cSLEN);
    }
}

bool IsAnswerType(int iType) {
    return iType == kPduComplexAck || iType == kPduError || iType == kPduReject ||
           iType == kPduAbort;
}

// Complex acknowledgements, Errors, Rejects and Aborts, each once it is known to
// answer a request of this system.
void DispatchAnswer(CBACnetEngine& engine, const PacketContext& context,
                    const FrameDestination* pDestination, const uint8_t* pAPDU, int iAPDU) {
    // For example, a first octet of 0x30 gives 3, a complex acknowledgement.
    const int iType = pAPDU[0] >> 4;
    const int n = context.iLength;
    if (!IsAnswerType(iType)) {
        LogPacketDrop(253, iType, n, context.sIP.c_str(), context.sMAC.c_str());
        return;
    }
    // A short Abort still goes to ProcessAbort. With an APDU of 1 or 2 octets, n is 0 or 1, so
    // ProcessAbort logs the short-Abort message.
    if (iType == kPduAbort && iAPDU < 3) {
        engine.ProcessAbort(pAPDU + 1, iAPDU - 1);  // reports the short Abort
        return;
    }
    // Every other answer needs the invoke id at pAPDU[1].
    if (iAPDU < 2) {
        return;
    }
    // An answer counts only when it comes from the device its invoke id was
    // given to and was sent to this system. One whose id names no device has
    // nothing to compare with: its handler clears the wait, logs and stops.
    const uint8_t cInvokeID = pAPDU[1];
    // Ids at or past kInvokeSlots name no slot and are not compared.
    CBACnetDevice* pSlotDevice =
        cInvokeID < kInvokeSlots ? engine.m_InvokeTable.pDevice[cInvokeID] : nullptr;
    if (pSlotDevice != nullptr && !IsAnswerToRequestOf(pSlotDevice, context.source, pDestination)) {
        if (g_Options.PacketDebug) {
            WriteDebugLog(
                "FYI. Answer dropped: not from the device of its invoke ID or not sent to this "
                "system. Invoke ID=[%d] Len=[%d] IP Address=[%s] MAC Address=[%s]",
                cInvokeID, n, context.sIP.c_str(), context.sMAC.c_str());
        }
        return;
    }
    // The handlers get the octets from the invoke id on. The complex acknowledgement gets the
    // whole APDU because it reads the segmentation bit in pAPDU[0].
    switch (iType) {
        case kPduComplexAck:
            ProcessComplexAck(engine, context, pAPDU, iAPDU);
            break;
        case kPduError:
            engine.ProcessError(pAPDU + 1, iAPDU - 1);
            break;
        case kPduReject:
            engine.ProcessReject(pAPDU + 1, iAPDU - 1);
            break;
        case kPduAbort:
            engine.ProcessAbort(pAPDU + 1, iAPDU - 1);
            break;
    }
}

}  // namespace

void CBACnetEngine::ProcessAddressedPacket(NetworkType iNetworkType, const uint8_t* pNPDU,
                                           int iLength, const uint8_t* pSourceIP,
                                           const uint8_t* pSourceMAC,
                                           const FrameDestination* pDestination) {
    TraceEntry("COstrelDlg::ProcessPacket2()\n");
    // Frames arriving while halted, and frames lacking the source address their link needs, are
    // ignored before anything is copied.
    if (pNPDU == nullptr || iLength <= 0 || IsHalted() ||
        !HasSourceAddress(iNetworkType, pSourceIP, pSourceMAC)) {
        return;
    }
    // Held for the whole processing of this frame and released on every return below.
    CBusyScope busy(*this);
    // From here on, all reads go through the copy, never through pNPDU or the caller's address
    // buffers.
    COwnedFrame frame(iNetworkType, pNPDU, iLength, pSourceIP, pSourceMAC, pDestination);
    NpduHeader header;
    NpduRefusal refusal = DecodeNpduHeader(frame.Octets(), frame.Length(), &header);
    if (refusal != NpduRefusal::kNone) {
        LogHeaderRefusal(refusal, header, frame.context);
        return;
    }
    // The source network is set only after the header was accepted.
    frame.SetSourceNetwork(header);
    // When the header is accepted, at least one APDU octet follows it, so pAPDU[0] lies inside the
    // frame.
    const uint8_t* pAPDU = frame.Octets() + header.iHeaderLength;
    const int iAPDU = frame.Length() - header.iHeaderLength;
    // Any unconfirmed request is handed to ProcessIAm, which ignores every service but I-Am.
    if ((pAPDU[0] >> 4) == kPduUnconfirmedRequest) {
        ProcessIAm(*this, frame, pAPDU, iAPDU);
        return;
    }
    DispatchAnswer(*this, frame.context, frame.Destination(), pAPDU, iAPDU);
}
