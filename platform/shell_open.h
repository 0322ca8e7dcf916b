// The shell's "open": hands an address or a file to the desktop's default
// application (the web browser for an address).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

// Opens csTarget with xdg-open; does not wait for it. False when the opener
// could not be started; an empty target opens nothing and is false.
bool ShellOpen(const std::string& csTarget);

// Replaces what ShellOpen does (tests record the target and may fail); null
// restores xdg-open. A function without a result counts as success.
using ShellOpenFunction = std::function<bool(const std::string& csTarget)>;
void SetShellOpenResultFunction(ShellOpenFunction function);
inline void SetShellOpenFunction(std::nullptr_t) {
    SetShellOpenResultFunction(nullptr);
}
template <class Function>
void SetShellOpenFunction(Function function) {
    if constexpr (std::is_void_v<std::invoke_result_t<Function&, const std::string&>>) {
        SetShellOpenResultFunction(
            [function = std::move(function)](const std::string& csTarget) mutable {
                function(csTarget);
                return true;
            });
    } else {
        SetShellOpenResultFunction(std::move(function));
    }
}
