// A command-line driver of the engine, not part of the program users start: in
// the current directory and network namespace it loads settings.ini, opens the
// links it names, runs one refresh and prints the device tree as text.
//
//   ostrel_cli [--times]
//
// --times adds one line to standard error: the refresh's wall time, the number
// of devices and elements, and the clock times (ms since the epoch) of the
// first and last new device and of the end of the refresh.
// Boxes are answered as if closed with Esc; their texts go to standard error.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/logging.h"
#include "core/options.h"
#include "links/ostrel_engine.h"
#include "ui/tree_window.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The in-memory window, noting when each new device appears.
class CCliWindow : public CTreeEngineWindow {
public:
    using CTreeEngineWindow::CTreeEngineWindow;
    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType, const uint8_t* pIP,
                       const uint8_t* pMAC, const uint8_t* pSADR, uint8_t cSADRLength) override {
        size_t iBefore = m_Engine.m_DeviceList.vDevices.size();
        TreeItem item =
            CTreeEngineWindow::AddDevice(iInstance, iNetwork, iType, pIP, pMAC, pSADR, cSADRLength);
        if (m_Engine.m_DeviceList.vDevices.size() > iBefore) {
            iLastNewDevice = NowMs();
            if (iFirstNewDevice == 0) {
                iFirstNewDevice = iLastNewDevice;
            }
        }
        return item;
    }
    int LockingFYIMessageBox(int iMessageID, bool bForced) override {
        fprintf(stderr, "FYI message %d\n", iMessageID);
        return CTreeEngineWindow::LockingFYIMessageBox(iMessageID, bForced);
    }
    long long iFirstNewDevice = 0;
    long long iLastNewDevice = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bool bTimes = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--times") == 0) {
            bTimes = true;
        } else {
            fprintf(stderr, "usage: %s [--times]\n", argv[0]);
            return 2;
        }
    }
    SetMessageBoxSink([](const std::string& sText, int) {
        fprintf(stderr, "%s\n", sText.c_str());
        return IDOK;
    });
    if (!g_Options.Load()) {
        fprintf(stderr, "settings.ini not read: using the defaults\n");
    }
    COstrelEngine engine;
    CCliWindow window(engine);
    engine.OnSelectNetworkDevice();
    if (engine.m_pCapture == nullptr && !g_Options.bEnabledBACnetMSTP) {
        fprintf(stderr, "no link is open (csSelectedDeviceName=%s)\n",
                g_Options.csSelectedDeviceName.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    engine.RefreshData();
    double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long iFinished = NowMs();
    fputs(window.TreeText(false).c_str(), stdout);
    if (bTimes) {
        size_t iElements = 0;
        for (const auto& device : engine.m_DeviceList.vDevices) {
            iElements += device->vElements.size();
        }
        fprintf(stderr,
                "refresh_ms=%.1f devices=%zu elements=%zu first_device_ms=%lld "
                "last_device_ms=%lld finished_ms=%lld\n",
                dSeconds * 1000.0, engine.m_DeviceList.vDevices.size(), iElements,
                window.iFirstNewDevice, window.iLastNewDevice, iFinished);
    }
    engine.m_bClosing = true;
    engine.ClearDeviceList();
    return 0;
}
