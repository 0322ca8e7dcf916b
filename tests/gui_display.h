// The X display of the window tests (tests/gui_display.cpp, linked into every
// executable of windows).
#pragma once

#include <string>
#include <vector>

// Starts openbox on the display unless a window manager runs there already and
// waits until it has taken the screen; false with the reason when none runs.
bool EnsureWindowManager(std::string& sError);
// Ends the window manager EnsureWindowManager started, if any.
void StopWindowManager();

// The X window of a shown top-level window, from its native widget (the
// toolkit's GetHandle()); 0 when it has none yet.
unsigned long XWindowOf(void* pNativeWidget);
// The windows the window manager manages, from the bottom of its stack to the
// top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> StackingOrder();
// The window a window is transient for (WM_TRANSIENT_FOR), 0 when none.
unsigned long TransientFor(unsigned long window);
