// Opening and closing the real main window in window tests.
#pragma once

#include <wx/weakref.h>

#include <fstream>

#include "gui_helpers.h"
#include "ui/ostrel_dlg_ui.h"

// The settings.ini of a window test in this machine's own namespace: every link
// off, no settings sheet and no update check at start, the debug log on.
inline void WriteLinksOffSettings() {
    std::ofstream("settings.ini") << "[Ostrel]\nDebug=1\nbShowModeDlgOnStart=0\n"
                                     "bEnabledBACnetIP=0\nbEnabledBACnetEth=0\n"
                                     "bEnabledBACnetMSTP=0\nAutoUpdate=0\n"
                                     "csSelectedDeviceName=\n";
}

// Shows a new main window and waits until its start-up ran and the window
// manager has placed it; false when it did not start up.
inline bool OpenMainWindow(wxWeakRef<COstrelDlg>& window) {
    window = new COstrelDlg(nullptr);
    window->Show();
    if (!PumpUntil([&] { return window && window->IsStartedUp(); }, 10000)) {
        return false;
    }
    WaitUntilPlaced(window);
    return true;
}

// Runs the shut-down (unless it runs already) and waits until the window is
// gone; false when it stays.
inline bool CloseMainWindow(wxWeakRef<COstrelDlg>& window) {
    if (window && !window->IsShutDownStarted()) {
        window->OnExit();
    }
    return PumpUntil([&] { return !window; }, 10000);
}
