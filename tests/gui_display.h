// The X display of the window tests (tests/gui_display.cpp, linked into every
// executable of windows).
#pragma once

#include <string>

// Starts openbox on the display unless a window manager runs there already and
// waits until it has taken the screen; false with the reason when none runs.
bool EnsureWindowManager(std::string& sError);
// Ends the window manager EnsureWindowManager started, if any.
void StopWindowManager();
