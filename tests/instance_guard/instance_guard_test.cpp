// The single-instance lock, the probe and its answer, over real abstract
// sockets with names of the test's own.
#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Each call returns a name no earlier call in this process returned, and the pid keeps it apart
// from concurrently running test processes: in process 4242 the first call gives
// "ostrel-test/4242/1", the next ".../2".
std::string UniqueName() {
    static int counter = 0;
    return "ostrel-test/" + std::to_string(getpid()) + "/" + std::to_string(++counter);
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Answers every connection on the lock's socket as the window side does.
class AnsweringThread {
public:
    // The thread starts inside the initializer list, so it relies on m_bStop being declared, and
    // thus initialized, before m_Thread.
    explicit AnsweringThread(int iListenFd)
        : m_Thread([this, iListenFd] {
              while (!m_bStop) {
                  pollfd waiting{iListenFd, POLLIN, 0};
                  // The 20 ms poll bound makes the loop recheck m_bStop at least that often, so
                  // the destructor's join does not hang on an idle socket.
                  if (poll(&waiting, 1, 20) <= 0)
                      continue;
                  const int fd = AcceptProbeConnection(iListenFd);
                  if (fd < 0)
                      continue;
                  // A connected peer may not have sent yet, so a Pending read is retried up to 50
                  // times, 10 ms apart (about 500 ms), before the connection is closed.
                  for (int i = 0; i < 50 && ServeProbeConnection(fd) == EProbeRead::Pending; ++i)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  close(fd);
              }
          }) {}
    // The listening descriptor belongs to the lock, so this object must be destroyed before the
    // lock it serves.
    ~AnsweringThread() {
        m_bStop = true;
        m_Thread.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

int ConnectTo(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address leaves sun_path[0] as the NUL that makes the name abstract; the length
    // counts that byte plus the name with no terminator, so only the exact same name matches.
    memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << strerror(errno);
    return fd;
}

TEST(InstanceLock, HeldByOneProcessAtATimeAndFreedWithIt) {
    const std::string name = UniqueName();
    // The optional lets the first holder be destroyed mid-test, showing the name is freed with it.
    std::optional<CInstanceLock> first(std::in_place, name);
    EXPECT_EQ(first->State(), CInstanceLock::EState::Held);
    EXPECT_GE(first->ListenFd(), 0);
    CInstanceLock second(name);
    EXPECT_EQ(second.State(), CInstanceLock::EState::HeldElsewhere);
    EXPECT_EQ(second.ListenFd(), -1);
    first.reset();
    EXPECT_EQ(CInstanceLock(name).State(), CInstanceLock::EState::Held);
}

// The probe's outcome and how long it waits, per kind of holder.
TEST(InstanceProbe, AnsweredOnlyByARunningInstanceAndWaitsAtMostTheTimeOut) {
    enum class Holder { None, Answering, Silent };
    struct Case {
        const char* what;
        Holder holder;
        bool bAnswered;
        long long iMinMs;
        long long iMaxMs;
    } cases[] = {
        // Without waiting for the time-out, and waiting it once, not twice.
        {"nobody holds the name", Holder::None, false, 0, kInstanceProbeTimeoutMs},
        {"a running instance answers", Holder::Answering, true, 0, kInstanceProbeTimeoutMs},
        // Bound but not answering: still starting up, or stopped.
        {"holder does not answer", Holder::Silent, false, kInstanceProbeTimeoutMs,
         2 * kInstanceProbeTimeoutMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName();
        std::optional<CInstanceLock> lock;
        // Declared after the lock, so it is destroyed first and stops using the lock's descriptor
        // before that descriptor goes away.
        std::optional<AnsweringThread> answering;
        // In the Silent case the name is bound but nothing accepts, so the probe can only give up
        // at its time-out.
        if (c.holder != Holder::None)
            lock.emplace(name);
        if (c.holder == Holder::Answering)
            answering.emplace(lock->ListenFd());
        const auto start = Clock::now();
        EXPECT_EQ(ProbeRunningInstance(name, kInstanceProbeTimeoutMs), c.bAnswered);
        const long long elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, c.iMinMs);
        EXPECT_LT(elapsed, c.iMaxMs);
    }
}

// Only the probe's exact text is answered, with that text.
TEST(InstanceProbe, ServerAnswersOnlyTheProbe) {
    const std::string probe = kInstanceProbe;
    struct Case {
        const char* what;
        std::optional<std::string> sent;  // none: the peer closes without sending
        EProbeRead expected;
    } cases[] = {
        {"the probe", probe, EProbeRead::Answered},
        {"nothing yet", std::string(), EProbeRead::Pending},
        {"cut short", probe.substr(0, probe.size() - 1), EProbeRead::Closed},
        {"longer", probe + "?", EProbeRead::Closed},
        {"peer gone", std::nullopt, EProbeRead::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName();
        CInstanceLock lock(name);
        int client = ConnectTo(name);
        // An empty text sends nothing, leaving an open but silent peer, which the server reports
        // as Pending.
        if (c.sent && !c.sent->empty()) {
            ASSERT_EQ(send(client, c.sent->data(), c.sent->size(), 0),
                      static_cast<ssize_t>(c.sent->size()));
        }
        // Closing before the accept gives the server a peer that is already gone.
        if (!c.sent) {
            close(client);
            client = -1;
        }
        // Accepting only after the send means the message is already queued when the server reads.
        const int server = AcceptProbeConnection(lock.ListenFd());
        ASSERT_GE(server, 0);
        EXPECT_EQ(ServeProbeConnection(server), c.expected);
        if (c.expected == EProbeRead::Answered) {
            char answer[64] = {};
            EXPECT_EQ(recv(client, answer, sizeof answer, 0), static_cast<ssize_t>(probe.size()));
            EXPECT_EQ(std::string(answer), probe);
        }
        close(server);
        if (client >= 0)
            close(client);
    }
}

// Another user reaches the same abstract name but gets no answer.
TEST(InstanceProbe, OtherUsersAreNotAnswered) {
    if (geteuid() != 0) {
        // Under CI the missing privilege is a failure rather than a skip, so the check cannot
        // silently drop out there.
        if (getenv("CI") && std::string(getenv("CI")) == "true")
            FAIL() << "needs root to probe as another user";
        GTEST_SKIP() << "needs root to probe as another user";
    }
    const std::string name = UniqueName();
    CInstanceLock lock(name);
    // Forked before the answering thread starts; the child waits for it.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char ready;
        // The group is changed before the user, since after giving up root the process could no
        // longer change its group. Exit code 2 marks a failed setup, kept apart from 1, an answer.
        if (read(go[0], &ready, 1) != 1 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        _exit(ProbeRunningInstance(name, kInstanceProbeTimeoutMs) ? 1 : 0);
    }
    // Started only after the fork, so the child copies no running thread; the pipe write then
    // releases the child once the server is answering.
    AnsweringThread answering(lock.ListenFd());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not change user";
    // The same probe from this user is answered, so the child's 0 is due to its user, not to an
    // absent server.
    EXPECT_TRUE(ProbeRunningInstance(name, kInstanceProbeTimeoutMs));
    close(go[0]);
    close(go[1]);
}

}  // namespace
