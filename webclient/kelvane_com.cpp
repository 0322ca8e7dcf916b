/*
 * Runs the web-service client: each posting request gets a detached worker that calls HttpPost
 * while the user-interface thread waits in PumpMessages, and a busy flag keeps one request in
 * flight per client. The worker and the client share a reference-counted Shared holding the busy
 * flag, the closing flag that doubles as the transfer's abort flag, and a count of running
 * workers. Each reply lives in its own shared Request, so an abandoned wait leaves the worker
 * writing into live memory. CKelvaneCom forwards every call to one default client that is never
 * destroyed.
 */
#include "webclient/kelvane_com.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/logging.h"
#include "platform/shell_open.h"
#include "webclient/http_post.h"

#ifndef OSTREL_WEB_HOST
#error "OSTREL_WEB_HOST must be set by the build"
#endif

std::atomic<bool> g_bKelvaneComBusy{false};

namespace {

// Checked only by CheckVersion, against the whole body including field names.
constexpr size_t kMaxBodyLength = 2048;

bool StartThread(std::function<void()> work) {
    try {
        // std::thread throws std::system_error when no thread can be created; once detached, the
        // worker's end is tracked only through the shared worker count.
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// One posting request: its worker fills csReply, then sets bDone. Each request
// owns its reply, so a request started inside another's wait never sees it.
struct Request {
    std::string csUrl;
    std::string csBody;
    HttpPostLimits limits;
    std::string csReply;
    std::atomic<bool> bDone{false};
};

bool Contains(const std::string& csText, const char* pszWord) {
    return csText.find(pszWord) != std::string::npos;
}

// The reply's meaning, logged with the body that was sent.
int VersionReplyMeaning(const std::string& csReply, const std::string& csBody) {
    // PASS is tested first, so a reply carrying both PASS and FAIL counts as 0; an empty reply
    // from a failed transfer has no word and gives -1.
    if (Contains(csReply, "PASS") || Contains(csReply, "Pass")) {
        WriteDebugLog("FYI. CheckVersion [%s] PASS", csBody.c_str());
        return 0;
    }
    if (Contains(csReply, "UPDATE") || Contains(csReply, "Update")) {
        WriteDebugLog("FYI. CheckVersion [%s] UPDATE", csBody.c_str());
        return 1;
    }
    if (Contains(csReply, "FAIL") || Contains(csReply, "Fail")) {
        WriteDebugLog("FYI. CheckVersion [%s] FAIL", csBody.c_str());
        return -1;
    }
    WriteDebugLog("Err. CheckVersion [%s] Unknown error", csBody.c_str());
    return -1;
}

int FeedbackReplyMeaning(const std::string& csReply, const std::string& csBody) {
    // Only a PASS word counts as sent; any other reply, an empty one included, gives -1.
    if (Contains(csReply, "PASS") || Contains(csReply, "Pass")) {
        WriteDebugLog("FYI. SendFeedback [%s] Feedback Sent", csBody.c_str());
        return 1;
    }
    WriteDebugLog("Err. SendFeedback [%s] unknow error", csBody.c_str());
    return -1;
}

}  // namespace

// What a client shares with its workers: read by the workers' transfers and
// kept alive by them after the client is gone.
struct CKelvaneClient::Shared {
    std::atomic<bool> bOwnBusy{false};
    // Points at bOwnBusy or at the flag given to the constructor; the worker clears whichever it
    // is.
    std::atomic<bool>* pBusy = &bOwnBusy;
    // Passed to HttpPost as its abort flag, so SetClosing(true) also ends transfers in flight.
    std::atomic<bool> bClosing{false};
    std::mutex lock;  // guards iRunning
    std::condition_variable ended;
    int iRunning = 0;

    // Release here pairs with the acquire in IsBusy.
    void SetBusy(bool bBusy) { pBusy->store(bBusy, std::memory_order_release); }
    void CountWorker(int iChange) {
        std::lock_guard<std::mutex> guard(lock);
        iRunning += iChange;
        // Notifies on every change; WaitForWorkers re-checks iRunning == 0 itself.
        ended.notify_all();
    }
    void RunWorker(Request& request) {
        // The reply is written before bDone is released, so a waiter that sees bDone also sees the
        // reply; the count drops last, after the busy flag is cleared.
        request.csReply = HttpPost(request.csUrl, request.csBody, request.limits, bClosing);
        request.bDone.store(true, std::memory_order_release);
        SetBusy(false);
        CountWorker(-1);
    }
};

CKelvaneClient::CKelvaneClient() : m_pShared(std::make_shared<Shared>()) {}

// Delegates so the shared state exists before pBusy is redirected.
CKelvaneClient::CKelvaneClient(std::atomic<bool>& bBusy) : CKelvaneClient() {
    m_pShared->pBusy = &bBusy;
}

CKelvaneClient::~CKelvaneClient() = default;

bool CKelvaneClient::IsBusy() const {
    return m_pShared->pBusy->load(std::memory_order_acquire);
}

bool CKelvaneClient::Closing() const {
    return m_pShared->bClosing.load(std::memory_order_relaxed);
}

// Pattern step 1: waits, dispatching events, until no request is in flight.
// False when the window is closing.
bool CKelvaneClient::WaitWhileBusy() {
    while (IsBusy()) {
        if (Closing()) {
            return false;
        }
        PumpMessages();
    }
    // Closing may have been set during the last pump, so it is checked once more.
    return !Closing();
}

// Hands the body to a new worker that posts it to the script and waits for its
// reply, dispatching events. Expects the busy flag set; the worker clears it.
// The reply is empty when the request failed, the worker could not start or the
// window is closing.
std::string CKelvaneClient::Post(const char* pszScript, const std::string& csBody) {
    HttpPostGlobalInit();
    auto pRequest = std::make_shared<Request>();
    pRequest->csUrl = GetHost() + pszScript;
    pRequest->csBody = csBody;
    pRequest->limits = m_limits;
    std::shared_ptr<Shared> pShared = m_pShared;
    // Counted before starting, so a WaitForWorkers running meanwhile cannot miss the worker; both
    // shared pointers are copied into the work so they outlive this call.
    pShared->CountWorker(+1);
    WorkerStarter starter = m_starter ? m_starter : StartThread;
    if (!starter([pShared, pRequest] { pShared->RunWorker(*pRequest); })) {
        // No worker will clear the count or the busy flag, so both are rolled back here.
        pShared->CountWorker(-1);
        pShared->SetBusy(false);
        WriteDebugLog("Err. Can not start the web-service worker");
        return "";
    }
    PumpMessages();
    while (!pRequest->bDone.load(std::memory_order_acquire)) {
        if (Closing()) {
            // Leaves the worker running; it still writes into the Request, which its own copy of
            // pRequest keeps alive.
            return "";
        }
        PumpMessages();
    }
    return pRequest->csReply;
}

std::string CKelvaneCom::UrlEncode(const std::string& csText) {
    // The replacements in the order they are applied, "%" first. Since no
    // replacement brings in a character that a later one replaces, one pass
    // over the text gives the same result.
    static const struct {
        char c;
        const char* pszReplacement;
    } kTable[] = {
        {'%', "%25"}, {'$', "%24"}, {'&', "%26"}, {'+', "%2B"}, {',', "%2C"},
        {'/', "%2F"}, {':', "%3A"}, {';', "%3B"}, {'=', "%3D"}, {'?', "%3f"},
        {'@', "%40"}, {' ', "%20"}, {'"', "%22"}, {'<', "%3C"}, {'>', "%3E"},
        {'#', "%23"}, {'{', "%7B"}, {'}', "%7D"}, {'|', "%7C"}, {'\\', "%5C"},
        {'^', "%5E"}, {'~', "%7E"}, {'[', "%5B"}, {']', "%5D"}, {'`', "%60"},
    };
    // Example: "50% off & more" becomes "50%25%20off%20%26%20more"; characters not in the table,
    // such as letters, digits, '-', '.', '_' and '*', pass unchanged. Each character is looked up
    // by a linear scan of the 25 entries.
    std::string csEncoded;
    csEncoded.reserve(csText.size());
    for (char c : csText) {
        const char* pszReplacement = nullptr;
        for (const auto& entry : kTable) {
            if (entry.c == c) {
                pszReplacement = entry.pszReplacement;
                break;
            }
        }
        if (pszReplacement) {
            csEncoded += pszReplacement;
        } else {
            csEncoded += c;
        }
    }
    return csEncoded;
}

int CKelvaneClient::CheckVersion(const std::string& csName, const std::string& csVersion,
                                 const std::string& csNotes) {
    if (!WaitWhileBusy()) {
        return -1;
    }
    std::string csEncodedNotes = CKelvaneCom::UrlEncode(csNotes);
    // Busy is set before the length check, so the refusal below must clear it again.
    m_pShared->SetBusy(true);
    // Only the notes are encoded here; e.g. name "App", version "1.2" and notes "a b" give
    // "app_name=App&app_ver=1.2&Notes=a%20b".
    std::string csBody =
        "app_name=" + csName + "&app_ver=" + csVersion + "&Notes=" + csEncodedNotes;
    if (csBody.size() > kMaxBodyLength) {
        m_pShared->SetBusy(false);
        return -1;
    }
    WriteDebugLog("FYI. CheckVersion %s", csBody.c_str());
    std::string csReply = Post("script/checkversion.php", csBody);
    return VersionReplyMeaning(csReply, csBody);
}

int CKelvaneCom::ClassifyVersionReply(const std::string& csReply) {
    return VersionReplyMeaning(csReply, std::string());
}

int CKelvaneCom::ClassifyFeedbackReply(const std::string& csReply) {
    return FeedbackReplyMeaning(csReply, std::string());
}

int CKelvaneClient::SendFeedback(const std::string& csProduct, const std::string& csVersion,
                                 const std::string& csMessage, const std::string& csNotes) {
    if (!WaitWhileBusy()) {
        return -1;
    }
    // The limit counts the message as given: its encoding may make it longer.
    if (csMessage.size() > CKelvaneCom::kMaxFeedbackMessageLength) {
        // Checked before SetBusy, so this refusal leaves the flag alone; e.g. 2048 spaces pass and
        // grow to 6144 octets once encoded.
        return -1;
    }
    m_pShared->SetBusy(true);
    std::string csEncodedMessage = CKelvaneCom::UrlEncode(csMessage);
    std::string csEncodedNotes = CKelvaneCom::UrlEncode(csNotes);
    std::string csBody = "Product=" + csProduct + "&ProductV=" + csVersion +
                         "&Msg=" + csEncodedMessage + "&Notes=" + csEncodedNotes;
    std::string csReply = Post("script/sendfeedback.php", csBody);
    return FeedbackReplyMeaning(csReply, csBody);
}

int CKelvaneClient::Referral(const std::string& csName, const std::string& csVersion) {
    WriteDebugLog("FYI. Referral csName=[%s] csVersion=[%s]", csName.c_str(), csVersion.c_str());
    // For name "App" and version "1.2" this opens GetHost() followed by ?ref=App(1.2); the outcome
    // of the open is not looked at.
    ShellOpen(GetHost() + "?ref=" + csName + "(" + csVersion + ")");
    return 1;
}

std::string CKelvaneClient::GetHelpUrl(const std::string& csName, const std::string& csVersion,
                                       int iHelpID) const {
    WriteDebugLog("FYI. GetHelpUrl csName=[%s] csVersion=[%s] iHelpID=[%d]", csName.c_str(),
                  csVersion.c_str(), iHelpID);
    // E.g. name "App", version "1.2" and id 5 give GetHost() followed by
    // script/help.php?Product=App&ProductV=1.2&helpid=5; no field is encoded.
    return GetHost() + "script/help.php?Product=" + csName + "&ProductV=" + csVersion +
           "&helpid=" + std::to_string(iHelpID);
}

void CKelvaneClient::OpenHelp(const std::string& csName, const std::string& csVersion,
                              int iHelpID) {
    ShellOpen(GetHelpUrl(csName, csVersion, iHelpID));
}

void CKelvaneClient::PumpMessages() {
    // A short sleep rather than a bare yield, so that a long wait does not spin a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::function<void()> yield = m_yield;  // the callback may replace itself
    if (yield) {
        yield();
    }
}

void CKelvaneClient::SetYield(std::function<void()> yield) {
    m_yield = std::move(yield);
}

void CKelvaneClient::SetClosing(bool bClosing) {
    // Relaxed order is enough: readers only poll the flag, and nothing else is published with it.
    m_pShared->bClosing.store(bClosing, std::memory_order_relaxed);
}

bool CKelvaneClient::WaitForWorkers(std::chrono::milliseconds timeout) {
    Shared& shared = *m_pShared;
    std::unique_lock<std::mutex> lock(shared.lock);
    // The predicate guards against spurious wakeups; false means workers were still counted when
    // the timeout ran out.
    return shared.ended.wait_for(lock, timeout, [&] { return shared.iRunning == 0; });
}

void CKelvaneClient::SetHost(const std::string& csHost) {
    m_csHost = csHost;
}

std::string CKelvaneClient::GetHost() const {
    // An empty OSTREL_WEB_HOST gives just "/"; a host without a trailing slash gets one, so script
    // paths can be appended directly.
    std::string csHost = m_csHost.empty() ? std::string(OSTREL_WEB_HOST) : m_csHost;
    if (csHost.empty() || csHost.back() != '/') {
        csHost += '/';
    }
    return csHost;
}

void CKelvaneClient::SetTimeouts(long lConnectTimeoutMs, long lTotalTimeoutMs) {
    // Takes effect from the next Post, which copies m_limits into its Request.
    m_limits.lConnectTimeoutMs = lConnectTimeoutMs;
    m_limits.lTotalTimeoutMs = lTotalTimeoutMs;
}

void CKelvaneClient::SetWorkerStarter(WorkerStarter starter) {
    // Read by each Post; an empty starter falls back to StartThread.
    m_starter = std::move(starter);
}

// The default client is never destroyed: a worker abandoned at shut-down may
// still end after the static objects are gone.
CKelvaneClient& CKelvaneCom::Default() {
    // A function-local static is initialised once, even if several threads call first.
    static CKelvaneClient* pDefault = new CKelvaneClient(g_bKelvaneComBusy);
    return *pDefault;
}

// The static entry points from here on each forward unchanged to Default().
int CKelvaneCom::CheckVersion(const std::string& csName, const std::string& csVersion,
                              const std::string& csNotes) {
    return Default().CheckVersion(csName, csVersion, csNotes);
}

int CKelvaneCom::SendFeedback(const std::string& csProduct, const std::string& csVersion,
                              const std::string& csMessage, const std::string& csNotes) {
    return Default().SendFeedback(csProduct, csVersion, csMessage, csNotes);
}

int CKelvaneCom::Referral(const std::string& csName, const std::string& csVersion) {
    return Default().Referral(csName, csVersion);
}

std::string CKelvaneCom::GetHelpUrl(const std::string& csName, const std::string& csVersion,
                                    int iHelpID) {
    return Default().GetHelpUrl(csName, csVersion, iHelpID);
}

void CKelvaneCom::OpenHelp(const std::string& csName, const std::string& csVersion, int iHelpID) {
    Default().OpenHelp(csName, csVersion, iHelpID);
}

void CKelvaneCom::PumpMessages() {
    Default().PumpMessages();
}

void CKelvaneCom::SetYield(std::function<void()> yield) {
    Default().SetYield(std::move(yield));
}

void CKelvaneCom::SetClosing(bool bClosing) {
    Default().SetClosing(bClosing);
}

bool CKelvaneCom::WaitForWorkers(std::chrono::milliseconds timeout) {
    return Default().WaitForWorkers(timeout);
}

void CKelvaneCom::SetHost(const std::string& csHost) {
    Default().SetHost(csHost);
}

std::string CKelvaneCom::GetHost() {
    return Default().GetHost();
}

void CKelvaneCom::SetTimeouts(long lConnectTimeoutMs, long lTotalTimeoutMs) {
    Default().SetTimeouts(lConnectTimeoutMs, lTotalTimeoutMs);
}

void CKelvaneCom::SetWorkerStarter(WorkerStarter starter) {
    Default().SetWorkerStarter(std::move(starter));
}
