// One form POST over libcurl, run on a web-service worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct HttpPostLimits {
    long lConnectTimeoutMs = 10000;
    long lTotalTimeoutMs = 30000;
    // A longer reply stops the transfer and counts as a failure.
    size_t iMaxReplySize = 65536;
};

// Sets libcurl up once; call on the user-interface thread before the first HttpPost.
void HttpPostGlobalInit();

// POSTs csBody as "application/x-www-form-urlencoded" to csUrl (http or https,
// certificates verified, no redirects). Returns the reply body, or an empty text
// when the transfer failed, timed out, was too long or bAbort became true. The
// HTTP status is not looked at. Safe to call from several threads at once.
std::string HttpPost(const std::string& csUrl, const std::string& csBody,
                     const HttpPostLimits& limits, const std::atomic<bool>& bAbort);
