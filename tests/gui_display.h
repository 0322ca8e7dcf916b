// The X display of the window tests (tests/gui_display.cpp, linked into every
// executable of windows).
#pragma once

#include <array>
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
// True when the window manager stacks the first window above the second.
bool StackedAbove(unsigned long upper, unsigned long lower);
// The window the window manager has made active (_NET_ACTIVE_WINDOW), 0 when none.
unsigned long ActiveWindow();
// The window a window is transient for (WM_TRANSIENT_FOR), 0 when none.
unsigned long TransientFor(unsigned long window);

// A plain window of a display connection of its own: another program to the
// window manager, which no modal window of the program blocks. Mapped at the
// screen area given, closed with the object.
class CForeignWindow {
public:
    CForeignWindow(int x, int y, int iWidth, int iHeight);
    ~CForeignWindow();
    CForeignWindow(const CForeignWindow&) = delete;
    CForeignWindow& operator=(const CForeignWindow&) = delete;

    unsigned long Id() const { return m_Window; }
    // Where it shows on the screen: x, y, width, height.
    std::array<int, 4> ScreenArea() const;
    // Asks the window manager to activate and raise it, as a task bar does.
    void Activate();

private:
    void* m_pDisplay;
    unsigned long m_Window = 0;
};
