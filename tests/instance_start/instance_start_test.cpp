// Runs under xvfb-run as root: the program started a second time while a first
// instance runs, is stopped, or was killed. The test moves itself into a new
// network namespace first, so its lock name is its own; the display's socket
// file still reaches the X server from there. Without a window manager, the X
// server's stacking order (XQueryTree) is what a raise changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/instance_guard.h"
#include "tests/screenshot/screen_png.h"

// After the others: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Deadlines of a start on a loaded machine. A second start that finds the
// first ends well within kQuickStartMs, its probe included (the probe's own
// bound is a test of the instance guard); one that hangs does not.
constexpr int kStartTimeoutMs = 30000;
constexpr int kQuickStartMs = 5000;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Every link and the update check switched off; Debug on, so that a start that
// read it would log.
constexpr char kSettings[] =
    "[Ostrel]\r\nDebug=1\r\nbEnabledBACnetIP=0\r\nbEnabledBACnetEth=0\r\n"
    "bEnabledBACnetMSTP=0\r\ncsSelectedDeviceName=\r\nbShowModeDlgOnStart=0\r\nAutoUpdate=0\r\n";

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

// A folder to start the program in, with its settings and old logs.
fs::path MakeFolder(const std::string& name) {
    const fs::path folder = fs::current_path() / name;
    fs::create_directories(folder);
    WriteFile(folder / "settings.ini", kSettings);
    WriteFile(folder / "log.txt", "\r\n[01-01-2026 00:00:00] earlier entry");
    WriteFile(folder / "Debuglog.txt", "\r\n[01-01-2026 00:00:00] earlier debug entry");
    return folder;
}

pid_t Start(const fs::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);  // the toolkit's warnings
        execl(OSTREL_BINARY, OSTREL_BINARY, nullptr);
        _exit(127);
    }
    return pid;
}

// Waits for the process to end: its exit code, or -1 when it still runs after
// iTimeoutMs (it is then killed).
int WaitForExit(pid_t pid, int iTimeoutMs) {
    const auto start = Clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (MillisecondsSince(start) > iTimeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        Sleep(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class XDisplay {
public:
    XDisplay() : m_pDisplay(XOpenDisplay(nullptr)) {}
    ~XDisplay() {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    Display* operator*() const { return m_pDisplay; }

    // The top-level windows, bottom first.
    std::vector<Window> Stacking() const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        if (XQueryTree(m_pDisplay, DefaultRootWindow(m_pDisplay), &root, &parent, &children,
                       &count)) {
            windows.assign(children, children + count);
            XFree(children);
        }
        return windows;
    }

    // The largest shown top-level window of the process (its main window).
    Window MainWindowOf(pid_t pid) const {
        const Atom pidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        Window found = 0;
        long long area = 0;
        for (Window window : Stacking()) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_pDisplay, window, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_pDisplay, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) != Success)
                continue;
            const bool ours = data && items == 1 && *reinterpret_cast<long*>(data) == pid;
            if (data)
                XFree(data);
            const long long size = 1LL * attributes.width * attributes.height;
            if (ours && size > area) {
                found = window;
                area = size;
            }
        }
        return found;
    }

    Window WaitForMainWindowOf(pid_t pid, int iTimeoutMs) const {
        const auto start = Clock::now();
        Window window = 0;
        while (!(window = MainWindowOf(pid)) && MillisecondsSince(start) < iTimeoutMs)
            Sleep(20);
        // Settled into its event loop: it answers a second start.
        while (window && !ProbeRunningInstance(InstanceLockName(), kInstanceProbeTimeoutMs) &&
               MillisecondsSince(start) < iTimeoutMs)
            Sleep(20);
        return MainWindowOf(pid);
    }

    // True when window a lies above window b.
    bool IsAbove(Window a, Window b) const {
        const std::vector<Window> order = Stacking();
        const auto ia = std::find(order.begin(), order.end(), a);
        const auto ib = std::find(order.begin(), order.end(), b);
        return ia != order.end() && ib != order.end() && ia > ib;
    }

    // Raises window a until it lies above window b: a window that is still
    // settling (placed, its menu bar shown) may come up over a again.
    bool RaiseAbove(Window a, Window b, int iTimeoutMs) const {
        const auto start = Clock::now();
        while (!IsAbove(a, b)) {
            if (MillisecondsSince(start) > iTimeoutMs)
                return false;
            XRaiseWindow(m_pDisplay, a);
            XSync(m_pDisplay, False);
            Sleep(20);
        }
        return true;
    }

    // A plain window over the given one, on top of the stack.
    Window Cover(Window window) const {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, window, &attributes);
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y,
                              &child);
        const Window cover = XCreateSimpleWindow(
            m_pDisplay, DefaultRootWindow(m_pDisplay), x - 10, y - 10, attributes.width + 20,
            attributes.height + 20, 0, 0, WhitePixel(m_pDisplay, DefaultScreen(m_pDisplay)));
        XMapRaised(m_pDisplay, cover);
        XSync(m_pDisplay, False);
        return cover;
    }

private:
    Display* m_pDisplay;
};

class InstanceStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        const bool bCI = getenv("CI") && std::string(getenv("CI")) == "true";
        if (unshare(CLONE_NEWNET) != 0) {
            if (bCI)
                FAIL() << "cannot enter a network namespace of its own (needs root)";
            GTEST_SKIP() << "cannot enter a network namespace of its own (needs root)";
        }
        ASSERT_TRUE(*display) << "no display (run under xvfb-run)";
    }
    void TearDown() override {
        for (pid_t pid : started) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts the first instance and waits for its main window.
    Window StartFirst(pid_t& pid) {
        pid = Start(MakeFolder("first"));
        started.push_back(pid);
        const Window window = display.WaitForMainWindowOf(pid, kStartTimeoutMs);
        EXPECT_NE(window, 0u) << "the first instance shows no window";
        return window;
    }

    XDisplay display;
    std::vector<pid_t> started;
};

TEST_F(InstanceStartTest, SecondStartRaisesTheFirstAndTouchesNoFile) {
    pid_t first = 0;
    const Window window = StartFirst(first);
    ASSERT_NE(window, 0u);
    const Window cover = display.Cover(window);
    ASSERT_TRUE(display.RaiseAbove(cover, window, kStartTimeoutMs));

    const fs::path second = MakeFolder("second");
    const auto before = Snapshot(second);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForExit(Start(second), kStartTimeoutMs), 0);
    EXPECT_LT(MillisecondsSince(start), kQuickStartMs);
    EXPECT_EQ(Snapshot(second), before);

    const auto raising = Clock::now();
    while (!display.IsAbove(window, cover) && MillisecondsSince(raising) < kStartTimeoutMs)
        Sleep(20);
    EXPECT_TRUE(display.IsAbove(window, cover)) << "the first window stays covered";
    fs::create_directories(OSTREL_SCREENSHOT_DIR);
    std::string error;
    EXPECT_TRUE(SaveScreenPng(OSTREL_SCREENSHOT_DIR "/second_start_raised.png", {}, error))
        << error;
    EXPECT_EQ(WaitForExit(first, 0), -1) << "the first instance ended";
    started.clear();
}

TEST_F(InstanceStartTest, StoppedFirstInstanceCostsTheTimeOutOnly) {
    pid_t first = 0;
    ASSERT_NE(StartFirst(first), 0u);
    kill(first, SIGSTOP);
    const fs::path second = MakeFolder("second");
    const auto before = Snapshot(second);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForExit(Start(second), kStartTimeoutMs), 0);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, kInstanceProbeTimeoutMs);
    EXPECT_LT(elapsed, kQuickStartMs);
    EXPECT_EQ(Snapshot(second), before);
}

TEST_F(InstanceStartTest, StartAfterTheFirstWasKilledRunsNormally) {
    pid_t first = 0;
    ASSERT_NE(StartFirst(first), 0u);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    started.clear();

    const pid_t next = Start(MakeFolder("next"));
    started.push_back(next);
    EXPECT_NE(display.WaitForMainWindowOf(next, kStartTimeoutMs), 0u);
    EXPECT_TRUE(ProbeRunningInstance(InstanceLockName(), kInstanceProbeTimeoutMs));
}

}  // namespace
