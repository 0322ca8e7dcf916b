// A command-line driver of the engine, not part of the program users start: in
// the current directory and network namespace it loads settings.ini, opens the
// links it names, runs one refresh and prints the device tree as text.
//
//   ostrel_cli [--times]
//
// --times adds one line to standard error: the refresh's wall time, the number
// of devices and elements, and the clock times (ms since the epoch) of the
// first and last new device and of the end of the refresh.
// settings.ini is applied as the program's start-up applies it (the debug log
// follows Debug, the MS/TP timing settings go to the node). Every message goes
// to standard error, standard output carries only the tree; boxes are answered
// as if closed with Esc. Device texts are printed with control characters
// escaped (\xNN), so a device cannot write to the terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/logging.h"
#include "core/options.h"
#include "links/mstp_stack.h"
#include "links/ostrel_engine.h"
#include "links/startup_options.h"
#include "ui/tree_window.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A device text for the terminal: control characters, DEL and the backslash
// as \xNN (line feeds too unless bKeepLineFeeds), everything else as it stands.
std::string Escaped(const std::string& sText, bool bKeepLineFeeds = false) {
    std::string sOut;
    for (unsigned char c : sText) {
        if (c == '\n' && bKeepLineFeeds) {
            sOut += '\n';
        } else if (c < 0x20 || c == 0x7F || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            sOut += hex;
        } else {
            sOut += static_cast<char>(c);
        }
    }
    return sOut;
}

// The tree, two blanks of indent a level, each label escaped.
void PrintTree(const ITreeView& tree, TreeItem parent, int iDepth) {
    for (TreeItem item = tree.GetChildItem(parent); item != nullptr;
         item = tree.GetNextSiblingItem(item)) {
        printf("%*s%s\n", iDepth * 2, "", Escaped(tree.GetItemText(item)).c_str());
        PrintTree(tree, item, iDepth + 1);
    }
}

// Loads the options with standard output sent to standard error: the INI
// reader reports a line it cannot read there.
bool LoadOptions() {
    fflush(stdout);
    int iSaved = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    bool bLoaded = g_Options.Load();
    fflush(stdout);
    if (iSaved >= 0) {
        dup2(iSaved, STDOUT_FILENO);
        close(iSaved);
    }
    return bLoaded;
}

// The in-memory window, noting when each new device appears.
class CCliWindow : public CTreeEngineWindow {
public:
    using CTreeEngineWindow::CTreeEngineWindow;
    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType, const uint8_t* pIP,
                       const uint8_t* pMAC, const uint8_t* pSADR, uint8_t cSADRLength) override {
        // The engine records a device before it reports it: a new one has grown the list.
        TreeItem item =
            CTreeEngineWindow::AddDevice(iInstance, iNetwork, iType, pIP, pMAC, pSADR, cSADRLength);
        if (m_Engine.m_DeviceList.vDevices.size() > iShownDevices) {
            iShownDevices = m_Engine.m_DeviceList.vDevices.size();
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
    void OnDeviceListCleared() override {
        iShownDevices = 0;
        CTreeEngineWindow::OnDeviceListCleared();
    }
    long long iFirstNewDevice = 0;
    long long iLastNewDevice = 0;
    size_t iShownDevices = 0;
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
        fprintf(stderr, "%s\n", Escaped(sText, true).c_str());
        return IDOK;
    });
    if (!LoadOptions()) {
        if (g_Options.LoadFailure().empty()) {
            fprintf(stderr, "settings.ini not read (there is none): using the defaults\n");
        } else {
            fprintf(stderr, "settings.ini not read: %s: using the defaults\n",
                    g_Options.LoadFailure().c_str());
        }
    }
    ApplyLoadedOptions(g_Options);
    CopyMSTPTimingOptions(g_Options, g_MSTPStack);
    COstrelEngine engine;
    CCliWindow window(engine);
    // Named as it stood before the attempt, which may change the option.
    const std::string sAdapter = g_Options.csSelectedDeviceName;
    const bool bCaptureWanted = g_Options.bEnabledBACnetIP || g_Options.bEnabledBACnetEth;
    engine.OnSelectNetworkDevice();
    if (bCaptureWanted && engine.m_pCapture == nullptr) {
        fprintf(stderr, "the adapter \"%s\" could not be opened\n", Escaped(sAdapter).c_str());
    }
    if (engine.m_pCapture == nullptr && !g_Options.bEnabledBACnetMSTP) {
        fprintf(stderr, "no link is open\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    engine.RefreshData();
    double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long iFinished = NowMs();
    PrintTree(window.m_Tree, nullptr, 0);
    fflush(stdout);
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
