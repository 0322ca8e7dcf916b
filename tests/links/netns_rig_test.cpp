// The namespace rig leaves nothing behind when a test process ends abnormally:
// a terminating signal removes its namespaces at once, and a SIGKILL (CTest's
// time-out) leaves them to the clean-up after the run or to the next rig.
#include "testsupport/netns_rig.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool NamespaceExists(const std::string& csName) {
    struct stat st;
    return stat(("/var/run/netns/" + csName).c_str(), &st) == 0;
}

// Starts a process that makes a rig and waits to be killed; returns its pid and
// the names of its two namespaces, or -1 when the rig could not be made.
pid_t StartRigProcess(std::vector<std::string>& names) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CNetnsRig rig("sig");
        std::string csError;
        std::string text =
            rig.Create(csError) ? rig.A().csNamespace + " " + rig.B().csNamespace : std::string();
        if (write(fds[1], text.data(), text.size()) < 0) {
            _exit(1);
        }
        close(fds[1]);
        for (;;) {
            pause();
        }
    }
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while (pid > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    size_t cut = text.find(' ');
    if (cut == std::string::npos) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    names = {text.substr(0, cut), text.substr(cut + 1)};
    return pid;
}

}  // namespace

TEST(NetnsRig, NamespacesOfAKilledTestProcessAreRemoved) {
    std::string csWhy;
    if (!CanCreateNamespaces(csWhy)) {
        if (RunningInCI()) {
            FAIL() << "network namespaces unavailable in CI: " << csWhy;
        }
        GTEST_SKIP() << "network namespaces unavailable: " << csWhy;
    }
    const std::function<void()> none;
    const std::function<void()> script = [] {
        EXPECT_TRUE(RunCommand({"bash", OSTREL_SOURCE_DIR "/tests/netns/remove_stale.sh"}));
    };
    const std::function<void()> nextRig = [] {
        CNetnsRig rig("next");
        std::string csError;
        EXPECT_TRUE(rig.Create(csError)) << csError;
    };
    struct Case {
        int iSignal;
        const std::function<void()>& removeStale;
    };
    for (const Case& c :
         {Case{SIGTERM, none}, Case{SIGINT, none}, Case{SIGKILL, script}, Case{SIGKILL, nextRig}}) {
        std::vector<std::string> names;
        pid_t pid = StartRigProcess(names);
        ASSERT_GT(pid, 0) << "the rig could not be made";
        for (const std::string& name : names) {
            EXPECT_TRUE(NamespaceExists(name)) << name;
        }
        kill(pid, c.iSignal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.iSignal);
        if (c.removeStale) {
            c.removeStale();
        }
        for (const std::string& name : names) {
            EXPECT_FALSE(NamespaceExists(name)) << name << " after signal " << c.iSignal;
        }
    }
}
