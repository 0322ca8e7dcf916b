// The shell's "open": hands an address or a file to the desktop's default
// application (the web browser for an address).
#pragma once

#include <functional>
#include <string>

// Opens csTarget with xdg-open; does not wait for it and reports nothing.
// An empty target opens nothing.
void ShellOpen(const std::string& csTarget);

// Replaces what ShellOpen does (tests record the target); an empty function
// restores xdg-open.
using ShellOpenFunction = std::function<void(const std::string& csTarget)>;
void SetShellOpenFunction(ShellOpenFunction function);
