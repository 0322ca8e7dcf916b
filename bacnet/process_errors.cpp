// Error, Reject and Abort PDUs: the wait flag, the invoke id, the user's boxes
// and the per-device read methods they change.
#include "bacnet/engine.h"
#include "bacnet/enum_texts.h"
#include "bacnet/octet_reader.h"
#include "bacnet/packet_processing.h"
#include "bacnet/res_message.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"

namespace {

constexpr int kMessageRPMError = 342;
constexpr int kNoteRejectRPM = 314;
constexpr int kNoteIndexMethodGlobal = 316;
constexpr int kSettingsPagePropertyTypes = 4;
constexpr uint8_t kRejectUnrecognizedService = 9;
constexpr uint8_t kAbortSegmentationNotSupported = 4;

void ClearWaitFor(uint8_t cInvokeID) {
    if (cInvokeID == g_Options.cAwaitedInvokeID) {
        g_Options.bWaitingForResponse = false;
    }
}

// A ReadProperty error: the two known class and code pairs are logged. From the
// invoke id on: service choice, then class and code, each a one-octet
// enumerated value behind its tag.
void LogReadPropertyError(const uint8_t* p, int n) {
    COctetReader reader(p, n);
    uint8_t cClass = 0;
    uint8_t cCode = 0;
    if (!reader.Skip(3) || !reader.ReadU8(&cClass) || !reader.Skip(1) || !reader.ReadU8(&cCode)) {
        return;
    }
    if (cClass == 2 && cCode == 32) {
        LogResMessage(226);
    } else if (cClass == 1 && cCode == 31) {
        LogResMessage(227);
    }
}

// A ReadPropertyMultiple error: the user chooses between the settings, single
// reads for the device, and nothing.
void AskAboutMultipleReads(CBACnetEngine& engine, CBACnetDevice* pDevice,
                           const std::string& sError) {
    if (g_Options.HideFYIMessage[kMessageRPMError]) {
        return;
    }
    const uint8_t* m = pDevice->cMACAddress;
    FYIBoxRequest box;
    box.iRID = kMessageRPMError;
    box.sMessage =
        FormatRes(231, pDevice->iDeviceID, m[0], m[1], m[2], m[3], m[4], m[5], sError.c_str()) +
        LoadResString(232) + LoadResString(233);
    box.bShowLeft = true;
    box.sLeft = LoadResString(230);
    box.bShowRight = true;
    box.sRight = LoadResString(228);
    box.bShowOK = true;
    box.sOK = LoadResString(229);
    // Esc or the close box: "No", the answer that changes nothing.
    box.iCancelResult = 1;
    int iAnswer = engine.Boxes().ShowFYIBox(box);
    if (iAnswer < 0) {
        engine.Settings().OpenSettings(kSettingsPagePropertyTypes);
    } else if (iAnswer == 0 && !engine.m_bClosing) {
        pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 0;
    }
}

}  // namespace

void CBACnetEngine::ProcessError(const uint8_t* p, int n) {
    if (p == nullptr || n < 1) {
        return;
    }
    const uint8_t cInvokeID = p[0];
    ClearWaitFor(cInvokeID);
    std::string sError = GetErrorText(p, n);
    WriteDebugLog("BACnet Error. csErrorMessage=[%s]", sError.c_str());
    if (cInvokeID >= kInvokeSlots || m_InvokeTable.pDevice[cInvokeID] == nullptr) {
        return;
    }
    CBACnetDevice* pDevice = m_InvokeTable.pDevice[cInvokeID];
    const int iKind = m_InvokeTable.iRequestKind[cInvokeID];
    // Released before any box: a box dispatches events, and requests started
    // meanwhile may be given this id again.
    m_InvokeTable.ReleaseInvokeId(cInvokeID);
    switch (iKind) {
        case kRequestReadProperty:
            LogReadPropertyError(p, n);
            break;
        case kRequestReadPropertyMultiple:
            AskAboutMultipleReads(*this, pDevice, sError);
            break;
        case kRequestWriteProperty: {
            const uint8_t* m = pDevice->cMACAddress;
            MessageAndLog(MB_OK, "%s",
                          FormatRes(234, pDevice->iDeviceID, m[0], m[1], m[2], m[3], m[4], m[5],
                                    sError.c_str())
                              .c_str());
            break;
        }
    }
}

void CBACnetEngine::ProcessReject(const uint8_t* p, int n) {
    if (p == nullptr || n < 1) {
        return;
    }
    const uint8_t cInvokeID = p[0];
    ClearWaitFor(cInvokeID);
    if (cInvokeID >= kInvokeSlots || m_InvokeTable.pDevice[cInvokeID] == nullptr || n < 2) {
        return;
    }
    const uint8_t cReason = p[1];
    LogResMessage(236, cReason, GetRejectReasonName(cReason).c_str(), cInvokeID);
    DumpMemoryHex(p, n);
    CBACnetDevice* pDevice = m_InvokeTable.pDevice[cInvokeID];
    CBACnetElement* pElement = m_InvokeTable.pElement[cInvokeID];
    const int iKind = m_InvokeTable.iRequestKind[cInvokeID];
    m_InvokeTable.ReleaseInvokeId(cInvokeID);
    if (cReason != kRejectUnrecognizedService) {
        return;
    }
    if (iKind != kRequestReadPropertyMultiple) {
        WriteDebugLog("Err #3226");
        return;
    }
    TreeItem item = ShowDevice(pDevice);
    if (item) {
        TreeObserver().AddFYINote(item, kNoteRejectRPM);
    }
    pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 0;
    GetElementsInfoAlternative(pDevice, pElement);
}

bool CBACnetEngine::IsListedDevice(const CBACnetDevice* pDevice) const {
    for (const auto& listed : m_DeviceList.vDevices) {
        if (listed.get() == pDevice) {
            return true;
        }
    }
    return false;
}

void CBACnetEngine::ProcessAbort(const uint8_t* p, int n) {
    if (p == nullptr || n < 2) {
        LogResMessage(237);
        return;
    }
    const uint8_t cInvokeID = p[0];
    ClearWaitFor(cInvokeID);
    if (cInvokeID >= kInvokeSlots || m_InvokeTable.pDevice[cInvokeID] == nullptr) {
        return;
    }
    CBACnetDevice* pDevice = m_InvokeTable.pDevice[cInvokeID];
    const uint8_t cReason = p[1];
    std::string sReason = GetAbortReasonName(cReason);
    const uint8_t* m = pDevice->cMACAddress;
    LogResMessage(238, sReason.c_str(), pDevice->iDeviceID, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (cReason != kAbortSegmentationNotSupported) {
        MessageAndLog(
            MB_OK, "%s",
            FormatRes(239, pDevice->iDeviceID, m[0], m[1], m[2], m[3], m[4], m[5], sReason.c_str())
                .c_str());
        return;
    }
    LogResMessage(240);
    // A request of the monitor poll names a record of the monitor table's own
    // list, which a Load or Remove there can free during any wait: nothing is
    // read on it. The device of the main list with the same identity is marked.
    if (!IsListedDevice(pDevice)) {
        CBACnetDevice* pListed =
            m_DeviceList.FindDevice(pDevice->iDeviceID, pDevice->iNetwork, pDevice->iNetworkType);
        if (pListed != nullptr) {
            pListed->bReadObjectsByIndex = 1;
            TreeObserver().AddFYINote(nullptr, kNoteIndexMethodGlobal);
        }
        return;
    }
    bool bAlreadyByIndex = pDevice->bReadObjectsByIndex != 0;
    pDevice->bReadObjectsByIndex = 1;
    TreeObserver().AddFYINote(nullptr, kNoteIndexMethodGlobal);
    // The switch happens once per device, and so does the re-read: inside a
    // running refresh only this device is read again, otherwise a refresh runs.
    if (bAlreadyByIndex) {
        return;
    }
    if (m_iRefreshDepth == 0) {
        RefreshData();
    } else {
        GetDevicesInfo(pDevice);
    }
}
