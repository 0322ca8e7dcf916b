#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "core/logging.h"

extern char** environ;

namespace {

std::mutex g_functionLock;
ShellOpenFunction g_function;

// Starts xdg-open with the target as its only argument: no shell sees the text,
// so quotes, "$(...)" and ";" in an address stay literal.
void RunXdgOpen(const std::string& csTarget) {
    // xdg-open would read a leading "-" as an option.
    std::string csArgument = csTarget[0] == '-' ? "./" + csTarget : csTarget;
    char program[] = "xdg-open";
    char* argv[] = {program, csArgument.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        WriteDebugLog("Err. ShellOpen can not start xdg-open (error %d)", error);
        return;
    }
    // xdg-open may run as long as the browser it started; reap it without waiting here.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void ShellOpen(const std::string& csTarget) {
    if (csTarget.empty()) {
        return;
    }
    ShellOpenFunction function;
    {
        std::lock_guard<std::mutex> lock(g_functionLock);
        function = g_function;
    }
    if (function) {
        function(csTarget);
    } else {
        RunXdgOpen(csTarget);
    }
}

void SetShellOpenFunction(ShellOpenFunction function) {
    std::lock_guard<std::mutex> lock(g_functionLock);
    g_function = std::move(function);
}
