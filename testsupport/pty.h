// A pseudo-terminal pair whose slave side is reachable as COM<n>.
#pragma once

#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

struct PtyPort {
    int master = -1;
    int slave = -1;  // kept open so that the pair stays up while the port reopens
    std::string path;

    explicit PtyPort(int iPort) {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            setenv(("OSTREL_COM" + std::to_string(iPort)).c_str(), name, 1);
        }
    }
    ~PtyPort() {
        if (master >= 0) {
            close(master);
        }
        if (slave >= 0) {
            close(slave);
        }
    }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
};

// CPU seconds used by the whole process so far.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits until condition() holds, at most timeoutMs; a pseudo-terminal hands
// octets to the far side a little later, later still on a busy machine.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
