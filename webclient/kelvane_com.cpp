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

constexpr size_t kMaxBodyLength = 2048;

// User-interface thread only.
std::function<void()> g_yield;
std::string g_csHost;
HttpPostLimits g_limits;
CKelvaneCom::WorkerStarter g_starter;

// Read by the workers' transfers as well.
std::atomic<bool> g_bClosing{false};

// Workers that have not ended. Never destroyed: a worker abandoned at shut-down
// may still end after the static objects are gone.
struct WorkerCount {
    std::mutex lock;
    std::condition_variable ended;
    int iRunning = 0;
};

WorkerCount& Workers() {
    static WorkerCount* pWorkers = new WorkerCount;
    return *pWorkers;
}

void CountWorker(int iChange) {
    WorkerCount& workers = Workers();
    std::lock_guard<std::mutex> lock(workers.lock);
    workers.iRunning += iChange;
    workers.ended.notify_all();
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

bool StartThread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void RunWorker(Request& request) {
    request.csReply = HttpPost(request.csUrl, request.csBody, request.limits, g_bClosing);
    request.bDone.store(true, std::memory_order_release);
    g_bKelvaneComBusy.store(false, std::memory_order_release);
    CountWorker(-1);
}

bool Closing() {
    return g_bClosing.load(std::memory_order_relaxed);
}

// Pattern step 1: waits, dispatching events, until no request is in flight.
// False when the window is closing.
bool WaitWhileBusy() {
    while (g_bKelvaneComBusy.load(std::memory_order_acquire)) {
        if (Closing()) {
            return false;
        }
        CKelvaneCom::PumpMessages();
    }
    return !Closing();
}

// Hands the body to a new worker that posts it to the script and waits for its
// reply, dispatching events. Expects g_bKelvaneComBusy set; the worker clears
// it. The reply is empty when the request failed, the worker could not start
// or the window is closing.
std::string Post(const char* pszScript, const std::string& csBody) {
    HttpPostGlobalInit();
    auto pRequest = std::make_shared<Request>();
    pRequest->csUrl = CKelvaneCom::GetHost() + pszScript;
    pRequest->csBody = csBody;
    pRequest->limits = g_limits;
    CountWorker(+1);
    CKelvaneCom::WorkerStarter starter = g_starter ? g_starter : StartThread;
    if (!starter([pRequest] { RunWorker(*pRequest); })) {
        CountWorker(-1);
        g_bKelvaneComBusy.store(false, std::memory_order_release);
        WriteDebugLog("Err. Can not start the web-service worker");
        return "";
    }
    CKelvaneCom::PumpMessages();
    while (!pRequest->bDone.load(std::memory_order_acquire)) {
        if (Closing()) {
            return "";
        }
        CKelvaneCom::PumpMessages();
    }
    return pRequest->csReply;
}

bool Contains(const std::string& csText, const char* pszWord) {
    return csText.find(pszWord) != std::string::npos;
}

// The reply's meaning, logged with the body that was sent.
int VersionReplyMeaning(const std::string& csReply, const std::string& csBody) {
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
    if (Contains(csReply, "PASS") || Contains(csReply, "Pass")) {
        WriteDebugLog("FYI. SendFeedback [%s] Feedback Sent", csBody.c_str());
        return 1;
    }
    WriteDebugLog("Err. SendFeedback [%s] unknow error", csBody.c_str());
    return -1;
}

}  // namespace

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

int CKelvaneCom::CheckVersion(const std::string& csName, const std::string& csVersion,
                              const std::string& csNotes) {
    if (!WaitWhileBusy()) {
        return -1;
    }
    std::string csEncodedNotes = UrlEncode(csNotes);
    g_bKelvaneComBusy.store(true, std::memory_order_release);
    std::string csBody =
        "app_name=" + csName + "&app_ver=" + csVersion + "&Notes=" + csEncodedNotes;
    if (csBody.size() > kMaxBodyLength) {
        g_bKelvaneComBusy.store(false, std::memory_order_release);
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

int CKelvaneCom::SendFeedback(const std::string& csProduct, const std::string& csVersion,
                              const std::string& csMessage, const std::string& csNotes) {
    if (!WaitWhileBusy()) {
        return -1;
    }
    // The limit counts the message as given: its encoding may make it longer.
    if (csMessage.size() > kMaxFeedbackMessageLength) {
        return -1;
    }
    g_bKelvaneComBusy.store(true, std::memory_order_release);
    std::string csEncodedMessage = UrlEncode(csMessage);
    std::string csEncodedNotes = UrlEncode(csNotes);
    std::string csBody = "Product=" + csProduct + "&ProductV=" + csVersion +
                         "&Msg=" + csEncodedMessage + "&Notes=" + csEncodedNotes;
    std::string csReply = Post("script/sendfeedback.php", csBody);
    return FeedbackReplyMeaning(csReply, csBody);
}

int CKelvaneCom::Referral(const std::string& csName, const std::string& csVersion) {
    WriteDebugLog("FYI. Referral csName=[%s] csVersion=[%s]", csName.c_str(), csVersion.c_str());
    ShellOpen(GetHost() + "?ref=" + csName + "(" + csVersion + ")");
    return 1;
}

std::string CKelvaneCom::GetHelpUrl(const std::string& csName, const std::string& csVersion,
                                    int iHelpID) {
    WriteDebugLog("FYI. GetHelpUrl csName=[%s] csVersion=[%s] iHelpID=[%d]", csName.c_str(),
                  csVersion.c_str(), iHelpID);
    return GetHost() + "script/help.php?Product=" + csName + "&ProductV=" + csVersion +
           "&helpid=" + std::to_string(iHelpID);
}

void CKelvaneCom::OpenHelp(const std::string& csName, const std::string& csVersion, int iHelpID) {
    ShellOpen(GetHelpUrl(csName, csVersion, iHelpID));
}

void CKelvaneCom::PumpMessages() {
    // A short sleep rather than a bare yield, so that a long wait does not spin a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::function<void()> yield = g_yield;  // the callback may replace itself
    if (yield) {
        yield();
    }
}

void CKelvaneCom::SetYield(std::function<void()> yield) {
    g_yield = std::move(yield);
}

void CKelvaneCom::SetClosing(bool bClosing) {
    g_bClosing.store(bClosing, std::memory_order_relaxed);
}

bool CKelvaneCom::WaitForWorkers(std::chrono::milliseconds timeout) {
    WorkerCount& workers = Workers();
    std::unique_lock<std::mutex> lock(workers.lock);
    return workers.ended.wait_for(lock, timeout, [&] { return workers.iRunning == 0; });
}

void CKelvaneCom::SetHost(const std::string& csHost) {
    g_csHost = csHost;
}

std::string CKelvaneCom::GetHost() {
    std::string csHost = g_csHost.empty() ? std::string(OSTREL_WEB_HOST) : g_csHost;
    if (csHost.empty() || csHost.back() != '/') {
        csHost += '/';
    }
    return csHost;
}

void CKelvaneCom::SetTimeouts(long lConnectTimeoutMs, long lTotalTimeoutMs) {
    g_limits.lConnectTimeoutMs = lConnectTimeoutMs;
    g_limits.lTotalTimeoutMs = lTotalTimeoutMs;
}

void CKelvaneCom::SetWorkerStarter(WorkerStarter starter) {
    g_starter = std::move(starter);
}
