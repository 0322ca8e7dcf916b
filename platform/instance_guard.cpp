/*
 * Uses an abstract-address Unix socket as the lock: binding it takes the lock, and EADDRINUSE
 * marks a second instance. The lock object lives in a global that is never deleted, and
 * InstanceListenFd returns its listening socket only after RunSingleInstanceGuard has run. On the
 * probe path, the second process connects, sends the probe text and waits for the same octets. The
 * holder accepts only peers of its own effective user, checked by SO_PEERCRED, and echoes what it
 * reads.
 */
#include "platform/instance_guard.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// sizeof counts the terminating NUL, so subtracting one gives the text length that is sent and
// compared.
constexpr size_t kProbeLength = sizeof kInstanceProbe - 1;

// An abstract address: a leading zero octet, then the name without a terminator.
socklen_t AbstractAddress(const std::string& csName, sockaddr_un& address) {
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t length = std::min(csName.size(), sizeof address.sun_path - 1);
    memcpy(address.sun_path + 1, csName.data(), length);
    // The length covers only the used octets; abstract names match by exact length, so the zero
    // padding is not part of the name.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int NewSocket() {
    // SEQPACKET keeps message boundaries, so one recv returns the whole probe or nothing.
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Waits until the deadline for the probe to come back whole on fd.
bool AwaitProbeEcho(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounding up makes a remainder under a millisecond wait 1 ms rather than 0, and retries
        // after EINTR recompute what is left.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // One spare octet makes a longer reply come back at the wrong size and be rejected; a
        // closed peer gives 0 and fails too.
        char answer[kProbeLength + 1];
        const ssize_t got = recv(fd, answer, sizeof answer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return got == static_cast<ssize_t>(kProbeLength) &&
               memcmp(answer, kInstanceProbe, kProbeLength) == 0;
    }
}

}  // namespace

std::string InstanceLockName() {
    return "Ostrel 098/" + std::to_string(geteuid());
}

CInstanceLock::CInstanceLock(const std::string& csName) {
    const int fd = NewSocket();
    if (fd < 0)
        return;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(csName, address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        m_State = errno == EADDRINUSE ? EState::HeldElsewhere : EState::Unavailable;
        close(fd);
        return;
    }
    // Held from the bind on; a failed listen only means nobody can probe us.
    listen(fd, 8);
    m_State = EState::Held;
    m_iFd = fd;
}

CInstanceLock::~CInstanceLock() {
    if (m_iFd >= 0)
        close(m_iFd);
}

bool ProbeRunningInstance(const std::string& csName, int iTimeoutMs) {
    // The deadline is taken before connecting, so the timeout covers the whole exchange.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    const int fd = NewSocket();
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(csName, address);
    // Each step runs only if the one before succeeded, and MSG_NOSIGNAL keeps a vanished holder
    // from raising SIGPIPE.
    const bool bAnswered = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                           send(fd, kInstanceProbe, kProbeLength, MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(kProbeLength) &&
                           AwaitProbeEcho(fd, deadline);
    close(fd);
    return bAnswered;
}

int AcceptProbeConnection(int iListenFd) {
    for (;;) {
        // Returns -1 when nothing is waiting, since the listener is non-blocking, or on any error;
        // the connections of other users are closed and the next one is tried.
        const int fd = accept4(iListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return -1;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid())
            return fd;
        close(fd);
    }
}

EProbeRead ServeProbeConnection(int iFd) {
    char message[kProbeLength + 1];
    const ssize_t got = recv(iFd, message, sizeof message, MSG_DONTWAIT);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR ? EProbeRead::Pending : EProbeRead::Closed;
    // A closed peer reads 0 octets and so also ends up as Closed.
    if (got != static_cast<ssize_t>(kProbeLength) || memcmp(message, kInstanceProbe, kProbeLength))
        return EProbeRead::Closed;
    send(iFd, kInstanceProbe, kProbeLength, MSG_NOSIGNAL | MSG_DONTWAIT);
    return EProbeRead::Answered;
}

namespace {
CInstanceLock* g_pInstanceLock = nullptr;
}

void RunSingleInstanceGuard() {
    const std::string csName = InstanceLockName();
    // Lives until the process ends: the kernel releases the name then.
    g_pInstanceLock = new CInstanceLock(csName);
    if (g_pInstanceLock->State() != CInstanceLock::EState::HeldElsewhere)
        return;
    // The probe's result is not used: the second instance exits with code 0 either way.
    ProbeRunningInstance(csName, kInstanceProbeTimeoutMs);
    std::exit(0);
}

int InstanceListenFd() {
    return g_pInstanceLock ? g_pInstanceLock->ListenFd() : -1;
}
