// The engine's side of the MS/TP node, and the send path's entry for a device.
#include <cstring>

#include "bacnet/packet_processing.h"
#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/trace.h"
#include "links/mstp_receive_queue.h"
#include "links/mstp_stack.h"
#include "links/ostrel_engine.h"

namespace {

constexpr int kFYICannotOpenSerialPort = 334;
constexpr int kMessageNotAMasterStation = 815;
constexpr int kSettingsPageMSTP = 8;

}  // namespace

bool COstrelEngine::OpenMSTP(const MSTPLinkValues& values) {
    if (m_MSTPLink.Open(values)) {
        return true;
    }
    // The receive poll is kept while the capture adapter is still open.
    KeepReceivePollForOpenLinks(values.lReceivePollMs);
    // For a station up to MSTP_MAX_MASTER_ADDRESS, the failure is put down to the serial port, and
    // a plain box is shown.
    if (values.cStation <= MSTP_MAX_MASTER_ADDRESS) {
        Boxes().LockingFYIMessageBox(kFYICannotOpenSerialPort, true);
        g_Options.bEnabledBACnetMSTP = false;
        return false;
    }
    // Above that range, MS/TP is switched off too, but the box names the rejected station address
    // instead.
    g_Options.bEnabledBACnetMSTP = false;
    // The port is fine: the node refuses a station address that is no master's.
    FYIBoxRequest box;
    box.iRID = kFYICannotOpenSerialPort;
    box.sMessage = FormatRes(kMessageNotAMasterStation, static_cast<int>(values.cStation));
    box.bShowLeft = true;
    box.sLeft = LoadResString(230);
    box.sOK = LoadResString(282);
    box.iCancelResult = 0;
    // The cancel result is set to 0, so only a negative answer opens the settings at the MS/TP
    // page.
    if (Boxes().ShowFYIBox(box) < 0) {
        Settings().OpenSettings(kSettingsPageMSTP);
    }
    return false;
}

bool COstrelEngine::SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength) {
    TraceEntry("COstrelDlg::SendPayload()\n");
    if (pDevice == nullptr) {
        // A null device sends to a null target, which SendNPDU treats as a broadcast on every link
        // that carries it.
        return SendNPDU(nullptr, pNPDU, iLength);
    }
    LinkTarget target;
    target.iNetworkType = pDevice->iNetworkType;
    memcpy(target.cIPAddress, pDevice->cIPAddress, sizeof target.cIPAddress);
    memcpy(target.cMACAddress, pDevice->cMACAddress, sizeof target.cMACAddress);
    return SendNPDU(&target, pNPDU, iLength);
}
