// Received NPDUs: the network header, the I-Am, and the dispatch of the
// answers to the requests of this system. Every read stays inside the frame.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bacnet/engine.h"
#include "bacnet/packet_processing.h"
#include "bacnet/request_encoding.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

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

std::string MACText(int iNetworkType, const uint8_t* pMAC) {
    char text[32];
    if (iNetworkType == kNetworkTypeMSTP) {
        snprintf(text, sizeof text, "%02X", pMAC[0]);
    } else {
        snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", pMAC[0], pMAC[1], pMAC[2],
                 pMAC[3], pMAC[4], pMAC[5]);
    }
    return text;
}

}  // namespace

void CBACnetEngine::ProcessPacket2(int iNetworkType, const uint8_t* pNPDU, int iLength,
                                   const uint8_t* pSourceIP, const uint8_t* pSourceMAC) {
    ProcessAddressedPacket(iNetworkType, pNPDU, iLength, pSourceIP, pSourceMAC, nullptr);
}

void CBACnetEngine::ProcessAddressedPacket(int iNetworkType, const uint8_t* pNPDU, int iLength,
                                           const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                                           const FrameDestination* pDestination) {
    TraceEntry("COstrelDlg::ProcessPacket2()\n");
    if (pNPDU == nullptr || iLength <= 0 || IsHalted()) {
        return;
    }
    if (iNetworkType != kNetworkTypeIP && iNetworkType != kNetworkTypeEthernet &&
        iNetworkType != kNetworkTypeMSTP) {
        return;
    }
    if ((iNetworkType == kNetworkTypeIP && pSourceIP == nullptr) ||
        (iNetworkType != kNetworkTypeIP && pSourceMAC == nullptr)) {
        return;
    }
    CBusyScope busy(*this);
    // Processing can start requests whose waits poll the links again: the frame
    // and the addresses are this call's own copies.
    std::vector<uint8_t> frame(pNPDU, pNPDU + iLength);
    uint8_t cIP[4] = {};
    uint8_t cMAC[6] = {};
    if (pSourceIP) {
        memcpy(cIP, pSourceIP, 4);
    }
    if (pSourceMAC) {
        memcpy(cMAC, pSourceMAC, iNetworkType == kNetworkTypeMSTP ? 1 : 6);
    }
    uint8_t cDestIP[4] = {};
    uint8_t cDestMAC[6] = {};
    FrameDestination destination;
    if (pDestination) {
        destination.iPort = pDestination->iPort;
        destination.bOwnIP = pDestination->bOwnIP;
        if (pDestination->pIP) {
            memcpy(cDestIP, pDestination->pIP, 4);
            destination.pIP = cDestIP;
        }
        if (pDestination->pMAC) {
            memcpy(cDestMAC, pDestination->pMAC, iNetworkType == kNetworkTypeMSTP ? 1 : 6);
            destination.pMAC = cDestMAC;
        }
    }

    PacketContext context;
    context.iLength = iLength;
    context.source.iNetworkType = iNetworkType;
    if (iNetworkType == kNetworkTypeIP) {
        context.sIP = IPText(cIP);
        context.source.pIP = cIP;
    } else {
        context.sMAC = MACText(iNetworkType, cMAC);
    }
    if (pSourceMAC) {
        context.source.pMAC = cMAC;
    }
    const char* sIP = context.sIP.c_str();
    const char* sMAC = context.sMAC.c_str();

    const uint8_t* p = frame.data();
    const int n = iLength;
    if (p[0] != 1) {
        LogPacketDrop(241, p[0], n, sIP, sMAC);
        return;
    }
    if (n < 2) {
        return;
    }
    const uint8_t cControl = p[1];
    int iPos = 2;
    if (cControl & 0x04) {
        return;  // expects a reply: this system answers nothing
    }
    if (cControl & 0x10) {
        LogPacketDrop(242, n, sIP, sMAC);
        return;
    }
    if (cControl & 0x20) {
        if (n - iPos < 3) {
            return;
        }
        int iDLEN = p[iPos + 2];
        iPos += 3 + iDLEN;
        if (iPos > n) {
            return;
        }
    }
    if (cControl & 0x08) {
        if (DecodeNetworkNumber(&context.source.iSNET, p + iPos, n - iPos) != 2) {
            WriteDebugLog("Error can not extract the network ID. buf[0]=[0x%02X] buf[1]=[0x%02X]",
                          iPos < n ? p[iPos] : 0, iPos + 1 < n ? p[iPos + 1] : 0);
            return;
        }
        iPos += 2;
        if (iPos >= n) {
            return;
        }
        uint8_t cSLEN = p[iPos++];
        if (cSLEN == 0) {
            LogPacketDrop(244, n, sIP, sMAC);
            return;
        }
        if (n - iPos < cSLEN) {
            return;
        }
        if (cSLEN <= 9) {
            memcpy(context.cSADR, p + iPos, cSLEN);
            context.source.cSLEN = cSLEN;
            context.source.pSADR = context.cSADR;
        }
        iPos += cSLEN;
    }
    if (cControl & 0x40) {
        LogPacketDrop(243, n, sIP, sMAC);
        return;
    }
    if (cControl & 0x80) {
        LogPacketDrop(245, n, sIP, sMAC);
        return;
    }
    if (cControl & 0x20) {
        iPos++;  // hop count
    }
    if (iPos >= n) {
        return;
    }

    const uint8_t* pAPDU = p + iPos;
    const int iAPDU = n - iPos;
    const int iType = pAPDU[0] >> 4;
    if (iType == kPduUnconfirmedRequest) {
        // I-Am: service choice 0, then the device's object identifier with an
        // application tag; the rest is not read.
        if (iAPDU < 7 || pAPDU[1] != kServiceIAm || IsContextTag(pAPDU[2])) {
            return;
        }
        if (GetObjectTypeFromId(pAPDU + 3, 4) != kObjectTypeDevice) {
            return;
        }
        if (m_pWindow) {
            m_pWindow->AddDevice(
                GetInstanceFromId(pAPDU + 3, 4), context.source.iSNET, iNetworkType,
                pSourceIP ? cIP : nullptr, pSourceMAC ? cMAC : nullptr,
                context.source.cSLEN ? context.cSADR : nullptr, context.source.cSLEN);
        }
        return;
    }
    if (iType != kPduComplexAck && iType != kPduError && iType != kPduReject &&
        iType != kPduAbort) {
        LogPacketDrop(253, iType, n, sIP, sMAC);
        return;
    }
    if (iType == kPduAbort && iAPDU < 3) {
        ProcessAbort(pAPDU + 1, iAPDU - 1);  // reports the short Abort
        return;
    }
    if (iAPDU < 2) {
        return;
    }
    // An answer counts only when it comes from the device its invoke id was
    // given to and was sent to this system. One whose id names no device has
    // nothing to compare with: its handler clears the wait, logs and stops.
    const uint8_t cInvokeID = pAPDU[1];
    CBACnetDevice* pSlotDevice =
        cInvokeID < kInvokeSlots ? m_InvokeTable.pDevice[cInvokeID] : nullptr;
    if (pSlotDevice != nullptr &&
        !IsAnswerToRequestOf(pSlotDevice, context.source, pDestination ? &destination : nullptr)) {
        if (g_Options.PacketDebug) {
            WriteDebugLog(
                "FYI. Answer dropped: not from the device of its invoke ID or not sent to this "
                "system. Invoke ID=[%d] Len=[%d] IP Address=[%s] MAC Address=[%s]",
                cInvokeID, n, sIP, sMAC);
        }
        return;
    }
    switch (iType) {
        case kPduComplexAck:
            ProcessComplexAck(*this, context, pAPDU, iAPDU);
            break;
        case kPduError:
            ProcessError(pAPDU + 1, iAPDU - 1);
            break;
        case kPduReject:
            ProcessReject(pAPDU + 1, iAPDU - 1);
            break;
        case kPduAbort:
            ProcessAbort(pAPDU + 1, iAPDU - 1);
            break;
    }
}
