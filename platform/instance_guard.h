// The single-instance guard: an abstract Unix-domain socket named per user.
// Binding the name is the lock (the kernel drops it when the process ends,
// however it ends); connecting to it is the probe, which the running instance
// answers with the probe's own text. Abstract names belong to the network
// namespace, so each namespace has its own lock.
#pragma once

#include <string>

constexpr char kInstanceProbe[] = "Is there anybody out there?";
constexpr int kInstanceProbeTimeoutMs = 500;

// The lock's name for the effective user of this process.
std::string InstanceLockName();

// Binds and listens on the abstract name csName.
class CInstanceLock {
public:
    enum class EState {
        Held,           // this process holds the name
        HeldElsewhere,  // another process holds it: a second instance
        Unavailable,    // any other failure: run without the lock
    };

    explicit CInstanceLock(const std::string& csName);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    EState State() const { return m_State; }
    // The listening socket (non-blocking, close-on-exec) while held, else -1.
    int ListenFd() const { return m_iFd; }

private:
    EState m_State = EState::Unavailable;
    int m_iFd = -1;
};

// Sends the probe to the holder of csName and waits at most iTimeoutMs in all
// for the answer. True when the probe came back.
bool ProbeRunningInstance(const std::string& csName, int iTimeoutMs);

// The running instance's side. Accepts one waiting connection from this user:
// its non-blocking socket, or -1 when none is waiting. Connections of other
// users are closed at once.
int AcceptProbeConnection(int iListenFd);

enum class EProbeRead {
    Pending,   // nothing read yet: watch the socket further
    Closed,    // the peer left or sent something else: close the socket
    Answered,  // the probe was answered: close the socket and raise the window
};
// Reads what a connection sent and answers the probe; never blocks or closes.
EProbeRead ServeProbeConnection(int iFd);

// Runs the guard first in main(): a second instance probes the first and ends
// the process with exit code 0 before anything else is set up; otherwise the
// lock is kept for the life of the process and this returns.
void RunSingleInstanceGuard();
// The lock's listening socket after RunSingleInstanceGuard, -1 without a lock.
int InstanceListenFd();
