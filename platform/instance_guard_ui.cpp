#include "platform/instance_guard_ui.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/toplevel.h>

#include <memory>
#include <vector>

#include "platform/instance_guard.h"

namespace {

// Watched in every event loop, the modal ones and the waits' included.
wxEventLoopSource* WatchInput(int iFd, wxEventLoopSourceHandler* pHandler) {
    return wxEventLoopBase::AddSourceForFD(iFd, pHandler,
                                           wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION);
}

// One accepted connection until it has been answered or has gone. The GLib
// watch is removed inside its own callback, so the handler object outlives it
// and is dropped by the listener later.
class CProbeConnection : public wxEventLoopSourceHandler {
public:
    explicit CProbeConnection(int iFd) : m_iFd(iFd), m_pSource(WatchInput(iFd, this)) {
        if (!m_pSource)
            Finish();
    }
    ~CProbeConnection() override { Finish(); }

    bool Done() const { return m_iFd < 0; }

    void OnReadWaiting() override {
        if (Done())
            return;
        const EProbeRead read = ServeProbeConnection(m_iFd);
        if (read == EProbeRead::Pending)
            return;
        Finish();
        if (read == EProbeRead::Answered)
            RaiseTopWindow();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { Finish(); }

private:
    void Finish() {
        delete m_pSource;
        m_pSource = nullptr;
        if (m_iFd >= 0)
            close(m_iFd);
        m_iFd = -1;
    }

    int m_iFd;
    wxEventLoopSource* m_pSource;
};

class CProbeListener : public wxEventLoopSourceHandler {
public:
    explicit CProbeListener(int iListenFd)
        : m_iListenFd(iListenFd), m_pSource(WatchInput(iListenFd, this)) {}

    void OnReadWaiting() override {
        std::erase_if(m_Connections, [](const auto& connection) { return connection->Done(); });
        for (int fd; (fd = AcceptProbeConnection(m_iListenFd)) >= 0;) {
            m_Connections.push_back(std::make_unique<CProbeConnection>(fd));
            // The probe usually waits already.
            m_Connections.back()->OnReadWaiting();
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    int m_iListenFd;
    wxEventLoopSource* m_pSource;
    std::vector<std::unique_ptr<CProbeConnection>> m_Connections;
};

// Kept for the life of the process, as the lock is.
CProbeListener* g_pProbeListener = nullptr;

}  // namespace

void AnswerInstanceProbes() {
    const int fd = InstanceListenFd();
    if (fd >= 0 && !g_pProbeListener)
        g_pProbeListener = new CProbeListener(fd);
}

void RaiseTopWindow() {
    auto* window = wxTheApp ? dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()) : nullptr;
    if (!window)
        return;
    if (window->IsIconized())
        window->Iconize(false);
    window->Show();
    window->Raise();
}
