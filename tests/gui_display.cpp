// The X side of the window tests: a window manager on the display (placement,
// decorations and focus as a user meets them) and screen captures. Kept apart
// from the test files: the X headers' macros (None, Status, Bool) clash with
// the toolkit's and the test framework's names.
#include "tests/gui_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

pid_t g_WindowManager = 0;

// The windows a property of the root window names (at most iMost).
std::vector<unsigned long> RootWindowList(Display* pDisplay, const char* pszProperty, long iMost) {
    std::vector<unsigned long> windows;
    const Atom property = XInternAtom(pDisplay, pszProperty, False);
    Atom type = 0;
    int iFormat = 0;
    unsigned long iItems = 0;
    unsigned long iAfter = 0;
    unsigned char* pData = nullptr;
    if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), property, 0, iMost, False,
                           XA_WINDOW, &type, &iFormat, &iItems, &iAfter, &pData) == Success &&
        type == XA_WINDOW && iFormat == 32) {
        // Format 32 items come as longs.
        const auto* pWindows = reinterpret_cast<const unsigned long*>(pData);
        windows.assign(pWindows, pWindows + iItems);
    }
    if (pData != nullptr) {
        XFree(pData);
    }
    return windows;
}

// True when a window manager has set its check window on the root window.
bool WindowManagerRuns(Display* pDisplay) {
    return RootWindowList(pDisplay, "_NET_SUPPORTING_WM_CHECK", 1).size() == 1;
}

// True once the window manager frames a window mapped now: it sets its check
// property before it manages windows, and a window mapped in between stays
// unmanaged (placed as if none ran). A probe that stays unframed is mapped anew.
bool WindowManagerFramesWindows(Display* pDisplay) {
    const Window root = DefaultRootWindow(pDisplay);
    bool bFramed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bFramed && std::chrono::steady_clock::now() < deadline) {
        const Window probe = XCreateSimpleWindow(pDisplay, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(pDisplay, probe);
        XSync(pDisplay, False);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!bFramed && std::chrono::steady_clock::now() < retry) {
            Window rootReturn = 0;
            Window parent = 0;
            Window* pChildren = nullptr;
            unsigned int iChildren = 0;
            if (XQueryTree(pDisplay, probe, &rootReturn, &parent, &pChildren, &iChildren) != 0) {
                bFramed = parent != root;
            }
            if (pChildren != nullptr) {
                XFree(pChildren);
            }
            if (!bFramed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        XDestroyWindow(pDisplay, probe);
        XSync(pDisplay, False);
    }
    return bFramed;
}

}  // namespace

bool EnsureWindowManager(std::string& sError) {
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        sError = "no display";
        return false;
    }
    bool bRuns = WindowManagerRuns(pDisplay);
    if (!bRuns) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its chatter stays off the tests' output (some tests read standard error).
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char sName[] = "openbox";
        char sOption[] = "--sm-disable";
        char* argv[] = {sName, sOption, nullptr};
        if (posix_spawnp(&g_WindowManager, "openbox", &actions, nullptr, argv, environ) != 0) {
            g_WindowManager = 0;
            sError = "openbox does not start (Debian package openbox)";
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_WindowManager != 0 && !bRuns && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            bRuns = WindowManagerRuns(pDisplay);
        }
        if (!bRuns && sError.empty()) {
            sError = "openbox did not take the screen";
        }
        if (bRuns && !WindowManagerFramesWindows(pDisplay)) {
            bRuns = false;
            sError = "openbox frames no window";
        }
    }
    XCloseDisplay(pDisplay);
    return bRuns;
}

void StopWindowManager() {
    if (g_WindowManager != 0) {
        kill(g_WindowManager, SIGTERM);
        waitpid(g_WindowManager, nullptr, 0);
        g_WindowManager = 0;
    }
}

unsigned long XWindowOf(void* pNativeWidget) {
    // The toolkit's libraries are loaded with the windows; looked up by name so
    // the tests need no GTK headers.
    using WidgetWindow = void* (*)(void*);
    using WindowXID = unsigned long (*)(void*);
    static const auto widgetWindow =
        reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto windowXID =
        reinterpret_cast<WindowXID>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (widgetWindow == nullptr || windowXID == nullptr || pNativeWidget == nullptr) {
        return 0;
    }
    void* pWindow = widgetWindow(pNativeWidget);
    return pWindow != nullptr ? windowXID(pWindow) : 0;
}

std::vector<unsigned long> StackingOrder() {
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        return {};
    }
    std::vector<unsigned long> order = RootWindowList(pDisplay, "_NET_CLIENT_LIST_STACKING", 4096);
    XCloseDisplay(pDisplay);
    return order;
}

bool StackedAbove(unsigned long upper, unsigned long lower) {
    const std::vector<unsigned long> order = StackingOrder();
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
}

unsigned long ActiveWindow() {
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        return 0;
    }
    const std::vector<unsigned long> active = RootWindowList(pDisplay, "_NET_ACTIVE_WINDOW", 1);
    XCloseDisplay(pDisplay);
    return active.empty() ? 0 : active.front();
}

unsigned long TransientFor(unsigned long window) {
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        return 0;
    }
    Window owner = 0;
    if (XGetTransientForHint(pDisplay, window, &owner) == 0) {
        owner = 0;
    }
    XCloseDisplay(pDisplay);
    return owner;
}

CForeignWindow::CForeignWindow(int x, int y, int iWidth, int iHeight)
    : m_pDisplay(XOpenDisplay(nullptr)) {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (pDisplay == nullptr) {
        return;
    }
    m_Window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), x, y,
                                   static_cast<unsigned>(iWidth), static_cast<unsigned>(iHeight), 0,
                                   0, WhitePixel(pDisplay, DefaultScreen(pDisplay)));
    XStoreName(pDisplay, m_Window, "foreign");
    XMapWindow(pDisplay, m_Window);
    XSync(pDisplay, False);
}

CForeignWindow::~CForeignWindow() {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (pDisplay != nullptr) {
        XDestroyWindow(pDisplay, m_Window);
        XCloseDisplay(pDisplay);
    }
}

std::array<int, 4> CForeignWindow::ScreenArea() const {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (pDisplay == nullptr) {
        return {};
    }
    XWindowAttributes attributes = {};
    XGetWindowAttributes(pDisplay, m_Window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(pDisplay, m_Window, DefaultRootWindow(pDisplay), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void CForeignWindow::Activate() {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (pDisplay == nullptr) {
        return;
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_Window;
    event.xclient.message_type = XInternAtom(pDisplay, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user's request
    XSendEvent(pDisplay, DefaultRootWindow(pDisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(pDisplay, False);
}
