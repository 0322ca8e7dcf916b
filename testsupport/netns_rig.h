// Test rig: two network namespaces joined by a veth pair, with addresses from
// 198.51.100.0/24, removed again when the rig is destroyed. Code that opens
// BACnet links or sends BACnet traffic runs only inside these namespaces.
// Needs root. See README.md.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class CNetnsRig {
public:
    // Side 0 ("a") is where the program's link code runs, side 1 ("b") the far side.
    struct Side {
        std::string csNamespace;  // ostrel-<tag>-<pid>-a / -b
        std::string csInterface;  // ostrel0 / ostrel1
        std::string csAddress;    // 198.51.100.1 / 198.51.100.2
        uint8_t cIPAddress[4] = {};
        uint8_t cMACAddress[6] = {};  // 02:00:00:00:00:01 / 02
    };

    explicit CNetnsRig(const std::string& csTag = "t");
    ~CNetnsRig();
    CNetnsRig(const CNetnsRig&) = delete;
    CNetnsRig& operator=(const CNetnsRig&) = delete;

    // Creates both namespaces, the veth pair and the addresses (IPv6 switched off so
    // that only the test's own traffic crosses the link). Removes namespaces left by
    // crashed runs first. False with a reason when it cannot (not root, no ip tool).
    bool Create(std::string& csError);
    // Removes both namespaces (and with them the veth pair). Safe to call twice.
    void Remove();

    const Side& A() const { return m_Sides[0]; }
    const Side& B() const { return m_Sides[1]; }

private:
    Side m_Sides[2];
    bool m_bCreated = false;
};

// Moves the calling thread into a namespace for the scope's lifetime and back to
// the namespace it came from afterwards. Sockets and capture handles opened inside
// stay in the namespace they were opened in. Use on the thread that owns the code
// under test (the test's main thread: /proc/self/net then follows too).
class CNetnsScope {
public:
    explicit CNetnsScope(const std::string& csNamespace);
    ~CNetnsScope();
    CNetnsScope(const CNetnsScope&) = delete;
    CNetnsScope& operator=(const CNetnsScope&) = delete;
    bool Ok() const { return m_bEntered; }

private:
    int m_iOriginal = -1;
    bool m_bEntered = false;
};

// Runs argv (no shell) and waits; true when it exits with 0. Output goes to
// *pOutput when given (stdout and stderr), else to /dev/null.
bool RunCommand(const std::vector<std::string>& argv, std::string* pOutput = nullptr);
// As RunCommand, with stdout only (stderr dropped) into csOutput.
bool RunCommandStdout(const std::vector<std::string>& argv, std::string& csOutput);
// Runs argv inside the namespace with "ip netns exec".
bool RunInNamespace(const std::string& csNamespace, const std::vector<std::string>& argv,
                    std::string* pOutput = nullptr);
// Starts argv inside the namespace without waiting; returns the child's pid or -1.
pid_t SpawnInNamespace(const std::string& csNamespace, const std::vector<std::string>& argv);

// True when this process can create namespaces (root and the ip tool present);
// otherwise false with the reason.
bool CanCreateNamespaces(std::string& csReason);
// True when the CI variable is "true": tests that need namespaces must then run.
bool RunningInCI();

// In a GoogleTest test: creates the rig, or fails (CI=true) or skips
// (elsewhere) when it cannot.
#define OSTREL_REQUIRE_NETNS(rig)                                            \
    do {                                                                     \
        std::string csWhy;                                                   \
        if (!(rig).Create(csWhy)) {                                          \
            if (RunningInCI()) {                                             \
                FAIL() << "network namespaces unavailable in CI: " << csWhy; \
            }                                                                \
            GTEST_SKIP() << "network namespaces unavailable: " << csWhy;     \
        }                                                                    \
    } while (0)
