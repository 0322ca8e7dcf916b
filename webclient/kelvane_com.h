// Client of the maker's web service: version check, feedback, help and
// referral links. Each posting request runs on a worker thread of its own
// while the calling user-interface thread keeps dispatching events; one
// request is in flight at a time. Every operation is called on the
// user-interface thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "webclient/http_post.h"

// The default client's busy flag: set while a posting request is prepared or in
// flight; cleared by its worker.
extern std::atomic<bool> g_bKelvaneComBusy;

// One client of the web service with its own host, limits, yield, worker
// starter, busy flag and closing flag. Workers keep the state they touch alive,
// so a client may be destroyed while one of its workers still runs.
class CKelvaneClient {
public:
    using WorkerStarter = std::function<bool(std::function<void()> work)>;

    // A client with a busy flag of its own.
    CKelvaneClient();
    // A client whose busy flag is bBusy, which must outlive its workers.
    explicit CKelvaneClient(std::atomic<bool>& bBusy);
    ~CKelvaneClient();
    CKelvaneClient(const CKelvaneClient&) = delete;
    CKelvaneClient& operator=(const CKelvaneClient&) = delete;

    int CheckVersion(const std::string& csName, const std::string& csVersion,
                     const std::string& csNotes);
    int SendFeedback(const std::string& csProduct, const std::string& csVersion,
                     const std::string& csMessage, const std::string& csNotes);
    int Referral(const std::string& csName, const std::string& csVersion);
    std::string GetHelpUrl(const std::string& csName, const std::string& csVersion,
                           int iHelpID) const;
    void OpenHelp(const std::string& csName, const std::string& csVersion, int iHelpID);
    void PumpMessages();

    void SetYield(std::function<void()> yield);
    void SetClosing(bool bClosing);
    bool WaitForWorkers(std::chrono::milliseconds timeout);
    void SetHost(const std::string& csHost);
    std::string GetHost() const;
    void SetTimeouts(long lConnectTimeoutMs, long lTotalTimeoutMs);
    void SetWorkerStarter(WorkerStarter starter);
    bool IsBusy() const;

private:
    struct Shared;
    bool WaitWhileBusy();
    bool Closing() const;
    std::string Post(const char* pszScript, const std::string& csBody);

    std::shared_ptr<Shared> m_pShared;
    std::function<void()> m_yield;
    std::string m_csHost;
    HttpPostLimits m_limits;
    WorkerStarter m_starter;
};

// The program's entry points: forwards to one default client whose busy flag is
// g_bKelvaneComBusy.
class CKelvaneCom {
public:
    static CKelvaneClient& Default();

    // 0 the version is current, 1 a newer version exists, -1 refused, failed
    // or a reply without a known word.
    static int CheckVersion(const std::string& csName, const std::string& csVersion,
                            const std::string& csNotes);
    // The longest feedback message taken, in octets before encoding.
    static constexpr size_t kMaxFeedbackMessageLength = 2048;
    // 1 sent, -1 not sent (also for a message over kMaxFeedbackMessageLength).
    static int SendFeedback(const std::string& csProduct, const std::string& csVersion,
                            const std::string& csMessage, const std::string& csNotes);
    // Opens the maker's home page with the referral in the browser; always 1.
    static int Referral(const std::string& csName, const std::string& csVersion);
    static std::string GetHelpUrl(const std::string& csName, const std::string& csVersion,
                                  int iHelpID);
    static void OpenHelp(const std::string& csName, const std::string& csVersion, int iHelpID);
    // Gives up the time slice, then lets the window dispatch its pending events.
    static void PumpMessages();

    // What a reply of the service means: the version check's 0 (current), 1
    // (newer version) or -1 (failed or no known word); the feedback's 1 (sent)
    // or -1. Functions of the reply text alone; each logs the meaning as the
    // request does, with an empty body.
    static int ClassifyVersionReply(const std::string& csReply);
    static int ClassifyFeedbackReply(const std::string& csReply);

    // Form encoding of a free-text field; octets above 127 and line ends pass as they are.
    static std::string UrlEncode(const std::string& csText);

    // What PumpMessages runs to keep the user interface alive: the window installs
    // one that dispatches pending events without blocking. Empty: nothing.
    static void SetYield(std::function<void()> yield);
    // Set at shut-down: waits end at once, requests are refused, and transfers in
    // flight are abandoned. May be set from any thread.
    static void SetClosing(bool bClosing);
    // Waits without dispatching until no worker runs; false when time ran out.
    // For shut-down after SetClosing(true), and for tests.
    static bool WaitForWorkers(std::chrono::milliseconds timeout);

    // The maker's web host as "scheme://name/"; empty restores the build-time
    // OSTREL_WEB_HOST. Tests point it at a local server.
    static void SetHost(const std::string& csHost);
    static std::string GetHost();
    static void SetTimeouts(long lConnectTimeoutMs, long lTotalTimeoutMs);
    // Starts a worker; false when it could not be started. Empty restores std::thread.
    using WorkerStarter = CKelvaneClient::WorkerStarter;
    static void SetWorkerStarter(WorkerStarter starter);
};
