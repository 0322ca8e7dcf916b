/*
 * Builds and tears down two network namespaces joined by a veth pair, runs external tools by fork
 * and exec, and moves a thread into a namespace and back. Create checks for root and the ip tool,
 * deletes namespaces left by dead processes, registers both namespace paths with a signal handler
 * before adding them, then adds the pair, addresses and links; any failing step calls Remove.
 * Remove deletes only namespaces whose file exists and unregisters their paths. CNetnsScope keeps
 * a handle on the thread's own namespace so its destructor can return to it.
 */
#include "testsupport/netns_rig.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kPrefix[] = "ostrel-";
const char kNetnsDir[] = "/var/run/netns";

// Namespaces of this process, removed by a signal that ends it (Ctrl-C, a kill
// by a CI runner). Only async-signal-safe calls in the handler: what "ip netns
// del" does, a lazy unmount and the removal of the name.
constexpr int kMaxRegistered = 8;
// Fixed buffers let the handler read paths without allocating; a path of 256 octets or more is
// never registered.
char g_RegisteredPaths[kMaxRegistered][256];
// A slot is set only after its path is fully copied, so the handler never reads a half-written
// path.
volatile sig_atomic_t g_bRegistered[kMaxRegistered];
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// After cleanup the default action is restored and the signal raised again, so the process still
// ends by that signal.
void RemoveRegisteredOnSignal(int iSignal) {
    for (int i = 0; i < kMaxRegistered; i++) {
        if (g_bRegistered[i]) {
            umount2(g_RegisteredPaths[i], MNT_DETACH);
            unlink(g_RegisteredPaths[i]);
            g_bRegistered[i] = 0;
        }
    }
    signal(iSignal, SIG_DFL);
    raise(iSignal);
}

// Handlers are installed once; the path takes the first free slot, and when all eight are taken it
// is not registered at all.
void RegisterForSignals(const std::string& csPath) {
    static bool bInstalled = false;
    if (!bInstalled) {
        for (int iSignal : kEndingSignals) {
            signal(iSignal, RemoveRegisteredOnSignal);
        }
        bInstalled = true;
    }
    for (int i = 0; i < kMaxRegistered; i++) {
        if (!g_bRegistered[i] && csPath.size() < sizeof g_RegisteredPaths[i]) {
            memcpy(g_RegisteredPaths[i], csPath.c_str(), csPath.size() + 1);
            g_bRegistered[i] = 1;
            return;
        }
    }
}

// Every matching slot is cleared, so a path registered twice is fully released.
void UnregisterForSignals(const std::string& csPath) {
    for (int i = 0; i < kMaxRegistered; i++) {
        if (g_bRegistered[i] && csPath == g_RegisteredPaths[i]) {
            g_bRegistered[i] = 0;
        }
    }
}

// Removes namespaces named ostrel-<tag>-<pid>-<side> whose process is gone.
void RemoveStaleNamespaces() {
    DIR* dir = opendir(kNetnsDir);
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.rfind(kPrefix, 0) != 0) {
            continue;
        }
        // The pid is the text between the last two dashes, searched from the end so tags may
        // contain dashes: "ostrel-t-4242-a" gives "4242".
        size_t end = name.rfind('-');
        size_t start = end == std::string::npos ? end : name.rfind('-', end - 1);
        // Also rejects names with an empty pid field, such as two adjacent dashes.
        if (start == std::string::npos || end <= start + 1) {
            continue;
        }
        long pid = strtol(name.substr(start + 1, end - start - 1).c_str(), nullptr, 10);
        // Signal 0 only probes for the process; only ESRCH marks it gone, so a live process owned
        // by another user keeps its namespaces.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            stale.push_back(name);
        }
    }
    closedir(dir);
    // Deletion waits until the directory is closed, so its entries are not removed while being
    // read.
    for (const std::string& name : stale) {
        RunCommand({"ip", "netns", "del", name});
    }
}

// The argument pointers are built before fork, so the child only opens, duplicates and execs; an
// exec failure ends the child with 127, which callers see as a non-zero exit. A failed fork
// returns -1.
pid_t Spawn(const std::vector<std::string>& argv, int iOutput, bool bWithStderr) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        int out = iOutput >= 0 ? iOutput : null;
        dup2(out, STDOUT_FILENO);
        dup2(bWithStderr ? out : null, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

namespace {

// A pipe is made only when output is wanted. The parent closes its write end so the read loop ends
// once the child's copies close, and reads everything before waiting, so a child filling the pipe
// never blocks.
bool Run(const std::vector<std::string>& argv, std::string* pOutput, bool bWithStderr) {
    int fds[2] = {-1, -1};
    if (pOutput != nullptr && pipe(fds) != 0) {
        return false;
    }
    pid_t pid = Spawn(argv, pOutput != nullptr ? fds[1] : -1, bWithStderr);
    if (pOutput != nullptr) {
        close(fds[1]);
        pOutput->clear();
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            pOutput->append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
    }
    if (pid < 0) {
        return false;
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failure as well as a non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool RunCommand(const std::vector<std::string>& argv, std::string* pOutput) {
    return Run(argv, pOutput, true);
}

bool RunCommandStdout(const std::vector<std::string>& argv, std::string& csOutput) {
    return Run(argv, &csOutput, false);
}

bool RunInNamespace(const std::string& csNamespace, const std::vector<std::string>& argv,
                    std::string* pOutput) {
    std::vector<std::string> full = {"ip", "netns", "exec", csNamespace};
    full.insert(full.end(), argv.begin(), argv.end());
    return RunCommand(full, pOutput);
}

pid_t SpawnInNamespace(const std::string& csNamespace, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"ip", "netns", "exec", csNamespace};
    full.insert(full.end(), argv.begin(), argv.end());
    return Spawn(full, -1, true);
}

bool CanCreateNamespaces(std::string& csReason) {
    if (geteuid() != 0) {
        csReason = "network namespaces need root";
        return false;
    }
    // A missing ip tool shows up as exec failure, exit 127.
    if (!RunCommand({"ip", "-V"})) {
        csReason = "the ip tool (iproute2) is missing";
        return false;
    }
    return true;
}

bool RunningInCI() {
    const char* ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

// The pid in each name lets RemoveStaleNamespaces tell leftovers of dead runs from namespaces in
// use.
CNetnsRig::CNetnsRig(const std::string& csTag) {
    std::string base = std::string(kPrefix) + csTag + "-" + std::to_string(getpid());
    for (int i = 0; i < 2; i++) {
        Side& side = m_Sides[i];
        side.csNamespace = base + (i == 0 ? "-a" : "-b");
        side.csInterface = "ostrel" + std::to_string(i);
        const uint8_t ip[4] = {198, 51, 100, static_cast<uint8_t>(i + 1)};
        memcpy(side.cIPAddress, ip, 4);
        side.csAddress = "198.51.100." + std::to_string(i + 1);
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(i + 1)};
        memcpy(side.cMACAddress, mac, 6);
    }
}

CNetnsRig::~CNetnsRig() {
    Remove();
}

bool CNetnsRig::Create(std::string& csError) {
    if (!CanCreateNamespaces(csError)) {
        return false;
    }
    RemoveStaleNamespaces();
    // Remove runs before m_bCreated is set, clearing this rig's earlier namespaces; setting it
    // true right after lets every failure below clean up partly made state.
    Remove();
    m_bCreated = true;
    std::string out;
    auto run = [&](const std::vector<std::string>& argv) {
        if (RunCommand(argv, &out)) {
            return true;
        }
        csError = "failed:";
        for (const std::string& arg : argv) {
            csError += " " + arg;
        }
        csError += ": " + out;
        return false;
    };
    const Side& a = m_Sides[0];
    const Side& b = m_Sides[1];
    auto mac = [](const Side& side) {
        char text[18];
        snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", side.cMACAddress[0],
                 side.cMACAddress[1], side.cMACAddress[2], side.cMACAddress[3], side.cMACAddress[4],
                 side.cMACAddress[5]);
        return std::string(text);
    };
    // Registration comes before the namespaces exist, so a signal arriving during creation still
    // removes whatever was added.
    for (const Side* side : {&a, &b}) {
        RegisterForSignals(std::string(kNetnsDir) + "/" + side->csNamespace);
    }
    if (!run({"ip", "netns", "add", a.csNamespace}) ||
        !run({"ip", "netns", "add", b.csNamespace})) {
        Remove();
        return false;
    }
    // The pair is made inside the first namespace: no name ever appears in the host's.
    if (!run({"ip", "-n", a.csNamespace, "link", "add", a.csInterface, "address", mac(a), "type",
              "veth", "peer", "name", b.csInterface, "address", mac(b), "netns", b.csNamespace})) {
        Remove();
        return false;
    }
    for (const Side* side : {&a, &b}) {
        if (!run({"ip", "netns", "exec", side->csNamespace, "sysctl", "-q", "-w",
                  "net.ipv6.conf.all.disable_ipv6=1"}) ||
            !run({"ip", "netns", "exec", side->csNamespace, "sysctl", "-q", "-w",
                  "net.ipv6.conf.default.disable_ipv6=1"}) ||
            !run({"ip", "-n", side->csNamespace, "addr", "add", side->csAddress + "/24", "brd", "+",
                  "dev", side->csInterface}) ||
            !run({"ip", "-n", side->csNamespace, "link", "set", "lo", "up"}) ||
            !run({"ip", "-n", side->csNamespace, "link", "set", side->csInterface, "up"})) {
            Remove();
            return false;
        }
    }
    return true;
}

void CNetnsRig::Remove() {
    if (!m_bCreated) {
        return;
    }
    for (const Side& side : m_Sides) {
        std::string path = std::string(kNetnsDir) + "/" + side.csNamespace;
        struct stat st;
        // The stat check skips ip for a namespace that was never added; the path is unregistered
        // either way.
        if (stat(path.c_str(), &st) == 0) {
            RunCommand({"ip", "netns", "del", side.csNamespace});
        }
        UnregisterForSignals(path);
    }
    m_bCreated = false;
}

CNetnsScope::CNetnsScope(const std::string& csNamespace) {
    // The current namespace is opened before setns so the destructor can return; O_CLOEXEC keeps
    // both handles out of spawned children.
    m_iOriginal = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    std::string path = std::string(kNetnsDir) + "/" + csNamespace;
    int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // If either open or setns fails the thread stays where it was and Ok reports false.
    if (m_iOriginal >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0) {
        m_bEntered = true;
    }
    // The target handle is not needed once setns has taken effect.
    if (target >= 0) {
        close(target);
    }
}

CNetnsScope::~CNetnsScope() {
    if (m_bEntered && setns(m_iOriginal, CLONE_NEWNET) != 0) {
        // Staying in a test namespace is safe; carrying on in the wrong one is not.
        perror("setns back");
        abort();
    }
    // The original handle is closed whether or not the namespace was entered.
    if (m_iOriginal >= 0) {
        close(m_iOriginal);
    }
}
