// The Report command: brings every device and object up to date, then writes
// the report folder and opens its index page. Toolkit-free; it works with the
// window's progress, tree and box roles, which the engine hands out.
#pragma once

class CBACnetEngine;

class CReportCommand {
public:
    // Runs the command on the user-interface thread. Its waits dispatch events;
    // a second Report meanwhile is refused, a clear of the device list or the
    // closing of the window ends the walk and writes nothing.
    void OnMenuReport(CBACnetEngine& engine);
    bool IsRunning() const { return m_bRunning; }

private:
    bool m_bRunning = false;
};
