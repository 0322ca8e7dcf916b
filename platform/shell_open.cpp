#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "core/logging.h"

extern char** environ;

namespace {

std::mutex g_functionLock;
ShellOpenFunction g_function;

// Starts xdg-open with the target as its only argument: no shell sees the text,
// so quotes, "$(...)" and ";" in an address stay literal.
bool RunXdgOpen(const std::string& csTarget) {
    // xdg-open would read a leading "-" as an option.
    std::string csArgument = csTarget[0] == '-' ? "./" + csTarget : csTarget;
    char program[] = "xdg-open";
    char* argv[] = {program, csArgument.data(), nullptr};
    // The browser may outlive the program: it must not keep the program's sockets,
    // capture handles or serial port open, whether or not they were opened close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        WriteDebugLog("Err. ShellOpen can not start xdg-open (error %d)", error);
        return false;
    }
    // xdg-open may run as long as the browser it started; reap it without waiting here.
    try {
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // No thread: the ended xdg-open stays a zombie until the program ends.
    }
    return true;
}

}  // namespace

bool ShellOpen(const std::string& csTarget) {
    if (csTarget.empty()) {
        return false;
    }
    ShellOpenFunction function;
    {
        std::lock_guard<std::mutex> lock(g_functionLock);
        function = g_function;
    }
    return function ? function(csTarget) : RunXdgOpen(csTarget);
}

void SetShellOpenResultFunction(ShellOpenFunction function) {
    std::lock_guard<std::mutex> lock(g_functionLock);
    g_function = std::move(function);
}
