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

void COstrelEngine::OpenMSTP() {
    if (!g_Options.bEnabledBACnetMSTP) {
        g_MSTPStack.Disconnect();
        return;
    }
    if (g_MSTPStack.bConnected && g_MSTPStack.IsPortOpen() &&
        g_MSTPStack.iCommPort == g_Options.MSTP_comm_port &&
        g_MSTPStack.iBaudRate == g_Options.MSTP_baud &&
        g_MSTPStack.TS == g_Options.MSTP_mac_address) {
        return;
    }
    Timers().KillTimer(kReceivePollTimer);
    // Disconnect waits for the worker to end: nothing appends to the queue after this.
    g_MSTPStack.Disconnect();
    g_MSTPReceiveQueue.Clear();
    if (g_MSTPStack.Connect(&COstrelEngine::mstp_stack_call_back, g_Options.MSTP_comm_port,
                            g_Options.MSTP_baud, g_Options.MSTP_mac_address)) {
        Timers().SetTimer(kReceivePollTimer, g_Options.lCheckForResponseTime);
        return;
    }
    LogResMessage(214, g_Options.MSTP_comm_port, g_Options.MSTP_baud,
                  static_cast<unsigned>(g_Options.MSTP_mac_address));
    KeepReceivePollForOpenLinks();
    if (g_Options.MSTP_mac_address <= MSTP_MAX_MASTER_ADDRESS) {
        Boxes().LockingFYIMessageBox(kFYICannotOpenSerialPort, true);
        g_Options.bEnabledBACnetMSTP = false;
        return;
    }
    g_Options.bEnabledBACnetMSTP = false;
    // The port is fine: the node refuses a station address that is no master's.
    FYIBoxRequest box;
    box.iRID = kFYICannotOpenSerialPort;
    box.sMessage =
        FormatRes(kMessageNotAMasterStation, static_cast<int>(g_Options.MSTP_mac_address));
    box.bShowLeft = true;
    box.sLeft = LoadResString(230);
    box.sOK = LoadResString(282);
    box.iCancelResult = 0;
    if (Boxes().ShowFYIBox(box) < 0) {
        Settings().OpenSettings(kSettingsPageMSTP);
    }
}

bool COstrelEngine::SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength) {
    TraceEntry("COstrelDlg::SendPayload()\n");
    if (pDevice == nullptr) {
        return SendNPDU(nullptr, pNPDU, iLength);
    }
    LinkTarget target;
    target.iNetworkType = pDevice->iNetworkType;
    memcpy(target.cIPAddress, pDevice->cIPAddress, sizeof target.cIPAddress);
    memcpy(target.cMACAddress, pDevice->cMACAddress, sizeof target.cMACAddress);
    return SendNPDU(&target, pNPDU, iLength);
}
