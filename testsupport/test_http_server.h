// A small HTTP server on 127.0.0.1 for the web-client tests: records each
// request and answers it as told, refuses connections, or never answers.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
    std::string csMethod;
    std::string csPath;
    std::string csContentType;
    std::string csBody;
};

struct TestReply {
    std::string csBody;
    int iStatus = 200;
    int iDelayMs = 0;  // the wait before the reply
};

class CTestHttpServer {
public:
    enum class Mode { kAnswer, kRefuse, kNeverAnswer };
    using Handler = std::function<TestReply(const RecordedRequest&)>;

    // kAnswer answers every request with what the handler returns for it.
    explicit CTestHttpServer(Mode mode, Handler handler = {});
    ~CTestHttpServer();

    // "http://127.0.0.1:<port>/"
    std::string Url() const;
    std::vector<RecordedRequest> Requests();
    // True when a connection came in while a delayed reply was pending.
    bool Overlapped() const;

private:
    void Serve();
    void HandleConnection(int fd);

    Mode m_mode;
    Handler m_handler;
    int m_listenFd = -1;
    int m_iPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bOverlapped{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<RecordedRequest> m_requests;
    std::vector<int> m_heldFds;  // connections left unanswered
};
