/*
 * Runs a loopback HTTP server for tests on a port the kernel picks. The constructor binds and
 * records the port. In kRefuse it stops there, so connections are refused. Otherwise it listens
 * and starts a thread running Serve, which handles one connection at a time. Each connection
 * carries one request: it is read and recorded under m_lock, then either held open unanswered
 * (kNeverAnswer) or answered from the handler's TestReply and closed. Requests() copies the record
 * under the same lock. The destructor stops and joins the thread before closing the held
 * connections, which only that thread touches until then.
 */
#include "testsupport/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

// The unsigned char cast keeps tolower from getting a negative value for octets above 0x7F.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The request line and the headers this server looks at; returns Content-Length.
size_t ParseHead(const std::string& csHead, RecordedRequest& request) {
    // The request line is split on whitespace into method and path; anything after the path is
    // ignored.
    std::istringstream lines(csHead);
    std::string csLine;
    std::getline(lines, csLine);
    std::istringstream requestLine(csLine);
    requestLine >> request.csMethod >> request.csPath;
    size_t iBodyLength = 0;
    while (std::getline(lines, csLine)) {
        if (!csLine.empty() && csLine.back() == '\r') {
            csLine.pop_back();
        }
        size_t iColon = csLine.find(':');
        if (iColon == std::string::npos) {
            continue;
        }
        // Header names are compared case-insensitively and leading blanks are stripped from
        // values. A repeated header keeps its last value, and a Content-Length that is not a
        // number gives 0.
        std::string csName = Lower(csLine.substr(0, iColon));
        std::string csValue = csLine.substr(iColon + 1);
        csValue.erase(0, csValue.find_first_not_of(' '));
        if (csName == "content-type") {
            request.csContentType = csValue;
        } else if (csName == "content-length") {
            iBodyLength = std::strtoul(csValue.c_str(), nullptr, 10);
        }
    }
    return iBodyLength;
}

// Reads one request: head and a body of Content-Length octets. False when the
// peer closed or stayed silent for two seconds.
bool ReadRequest(int fd, RecordedRequest& request) {
    std::string data;
    size_t iHeadEnd = std::string::npos;
    size_t iBodyLength = 0;
    while (true) {
        // The head is looked for only until it is found, so a later "\r\n\r\n" inside the body
        // does not reparse it.
        if (iHeadEnd == std::string::npos) {
            iHeadEnd = data.find("\r\n\r\n");
            if (iHeadEnd != std::string::npos) {
                iBodyLength = ParseHead(data.substr(0, iHeadEnd), request);
            }
        }
        // For example, a head ending at offset 100 with Content-Length 12 needs 100 + 4 + 12 = 116
        // octets. Octets beyond the body are dropped.
        if (iHeadEnd != std::string::npos && data.size() >= iHeadEnd + 4 + iBodyLength) {
            request.csBody = data.substr(iHeadEnd + 4, iBodyLength);
            return true;
        }
        pollfd pfd{fd, POLLIN, 0};
        // The two seconds run per read, so a peer that keeps sending now and then is waited on for
        // longer in total.
        if (poll(&pfd, 1, 2000) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t iRead = recv(fd, buffer, sizeof buffer, 0);
        if (iRead <= 0) {
            return false;
        }
        data.append(buffer, static_cast<size_t>(iRead));
    }
}

}  // namespace

CTestHttpServer::CTestHttpServer(Mode mode, Handler handler)
    : m_mode(mode), m_handler(std::move(handler)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then reads which one it chose.
    address.sin_port = 0;
    if (m_listenFd < 0 ||
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // This throw also covers a failed socket(), where m_listenFd is negative.
        throw std::runtime_error("test server: bind failed");
    }
    socklen_t iLength = sizeof address;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &iLength);
    m_iPort = ntohs(address.sin_port);
    // A bound socket that does not listen keeps the port taken and refuses connections.
    if (m_mode == Mode::kRefuse) {
        return;
    }
    if (listen(m_listenFd, 8) != 0) {
        throw std::runtime_error("test server: listen failed");
    }
    // The thread starts last, so Serve only sees fields that are already set.
    m_thread = std::thread([this] { Serve(); });
}

CTestHttpServer::~CTestHttpServer() {
    // Serve checks the flag every 20 ms poll. A connection already being handled finishes first,
    // which can take the two-second read wait plus any reply delay.
    m_bStop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Held connections are closed only after the join, so the server thread can no longer be
    // adding to m_heldFds.
    for (int fd : m_heldFds) {
        close(fd);
    }
    close(m_listenFd);
}

std::string CTestHttpServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_iPort) + "/";
}

bool CTestHttpServer::Overlapped() const {
    return m_bOverlapped;
}

std::vector<RecordedRequest> CTestHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

void CTestHttpServer::Serve() {
    while (!m_bStop) {
        pollfd pfd{m_listenFd, POLLIN, 0};
        // The short poll timeout is what lets the loop notice m_bStop soon.
        if (poll(&pfd, 1, 20) <= 0) {
            continue;
        }
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            HandleConnection(fd);
        }
    }
}

void CTestHttpServer::HandleConnection(int fd) {
    RecordedRequest request;
    // A connection that sends no complete request is closed without being recorded.
    if (!ReadRequest(fd, request)) {
        close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
    }
    if (m_mode == Mode::kNeverAnswer) {
        // The connection stays open until the destructor, so the client waits for a reply that
        // never comes.
        m_heldFds.push_back(fd);
        return;
    }
    // With no handler, the reply is the default TestReply: status 200 with an empty body.
    TestReply reply = m_handler ? m_handler(request) : TestReply{};
    if (reply.iDelayMs > 0) {
        // A client that keeps one request in flight at a time connects no second
        // time while this one waits for its reply.
        pollfd pfd{m_listenFd, POLLIN, 0};
        // When no connection arrives, poll itself gives the whole delay by timing out. When one
        // arrives early, poll returns at once, and the sleep then gives a full delay from that
        // moment.
        if (poll(&pfd, 1, reply.iDelayMs) > 0) {
            m_bOverlapped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.iDelayMs));
        }
    }
    // "Connection: close" matches the one request per connection that is read here. The reason
    // phrase is always "X".
    std::string csResponse =
        "HTTP/1.1 " + std::to_string(reply.iStatus) + " X\r\n" +
        "Content-Type: text/plain\r\nContent-Length: " + std::to_string(reply.csBody.size()) +
        "\r\nConnection: close\r\n\r\n" + reply.csBody;
    size_t iSent = 0;
    while (iSent < csResponse.size()) {
        ssize_t iWritten =
            send(fd, csResponse.data() + iSent, csResponse.size() - iSent, MSG_NOSIGNAL);
        if (iWritten <= 0) {
            break;
        }
        iSent += static_cast<size_t>(iWritten);
    }
    close(fd);
}
