/*
 * Replaces wxWidgets' assertion handler with one that writes each failed assertion to the debug
 * log. In builds without NDEBUG, it then passes the failure on to the handler it replaced, which
 * shows the box.
 */
#include "ui/assert_handler_ui.h"

#include <wx/string.h>

#include "core/logging.h"

namespace {

wxAssertHandler_t g_ToolkitBox = nullptr;  // wx's handler, with its box

void OnToolkitAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    WriteDebugLog("ERR. Toolkit assertion failed: %s(%d) in %s(): \"%s\" %s",
                  file.utf8_str().data(), line, func.utf8_str().data(), cond.utf8_str().data(),
                  msg.utf8_str().data());
    if (ToolkitAssertionShowsBox() && g_ToolkitBox != nullptr) {
        g_ToolkitBox(file, line, func, cond, msg);
    }
}

}  // namespace

bool ToolkitAssertionShowsBox() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

wxAssertHandler_t InstallToolkitAssertHandler() {
    const wxAssertHandler_t previous = wxSetAssertHandler(OnToolkitAssertion);
    // Installing a second time must not store this handler as the one to pass on to, or every
    // assertion would call itself without end.
    if (previous != OnToolkitAssertion) {
        g_ToolkitBox = previous;
    }
    return previous;
}
