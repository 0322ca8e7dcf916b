/*
 * Performs one blocking form POST with libcurl, collecting the reply through OnData into a
 * Transfer on the caller's stack and polling the caller's abort flag through OnProgress. Either
 * callback stops the transfer by returning its refusal value, and HttpPost then reports an empty
 * reply.
 */
#include "webclient/http_post.h"

#include <curl/curl.h>

#include <mutex>

namespace {

struct Transfer {
    std::string csReply;
    size_t iMaxReplySize = 0;
    const std::atomic<bool>* pAbort = nullptr;
};

size_t OnData(char* pData, size_t iSize, size_t iCount, void* pUser) {
    auto* pTransfer = static_cast<Transfer*>(pUser);
    size_t iLength = iSize * iCount;
    // Exactly iMaxReplySize octets still pass; e.g. with 65536, 65000 held and 1000 more arriving
    // give 66000 and the transfer ends.
    if (pTransfer->csReply.size() + iLength > pTransfer->iMaxReplySize) {
        return 0;  // stops the transfer with a write error
    }
    pTransfer->csReply.append(pData, iLength);
    return iLength;
}

int OnProgress(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* pTransfer = static_cast<Transfer*>(pUser);
    // A nonzero return makes libcurl abort the transfer, so setting the flag ends it at the next
    // progress callback.
    return pTransfer->pAbort->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

void HttpPostGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HttpPost(const std::string& csUrl, const std::string& csBody,
                     const HttpPostLimits& limits, const std::atomic<bool>& bAbort) {
    HttpPostGlobalInit();
    CURL* pCurl = curl_easy_init();
    if (!pCurl) {
        return "";
    }
    Transfer transfer;
    transfer.iMaxReplySize = limits.iMaxReplySize;
    transfer.pAbort = &bAbort;

    curl_slist* pHeaders = nullptr;
    pHeaders = curl_slist_append(pHeaders, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip for bodies over 1 KiB.
    pHeaders = curl_slist_append(pHeaders, "Expect:");

    curl_easy_setopt(pCurl, CURLOPT_URL, csUrl.c_str());
    curl_easy_setopt(pCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, as needed when transfers run on worker
    // threads.
    curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(pCurl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(pCurl, CURLOPT_CONNECTTIMEOUT_MS, limits.lConnectTimeoutMs);
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, limits.lTotalTimeoutMs);
    curl_easy_setopt(pCurl, CURLOPT_USERAGENT, "Ostrel");
    curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders);
    curl_easy_setopt(pCurl, CURLOPT_POST, 1L);
    curl_easy_setopt(pCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(csBody.size()));
    // libcurl reads the body from csBody's buffer without copying it; csBody outlives the blocking
    // perform below.
    curl_easy_setopt(pCurl, CURLOPT_POSTFIELDS, csBody.c_str());
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(pCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(pCurl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(pCurl, CURLOPT_XFERINFODATA, &transfer);

    CURLcode result = curl_easy_perform(pCurl);
    // Headers and handle are released after perform on every outcome, aborts included.
    curl_slist_free_all(pHeaders);
    curl_easy_cleanup(pCurl);
    if (result != CURLE_OK) {
        return "";
    }
    return transfer.csReply;
}
