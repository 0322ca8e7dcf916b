// The program's handler of toolkit assertions (wxASSERT and its kin inside wx
// and in our window code): each one is written to the debug log. A build
// without NDEBUG (CMAKE_BUILD_TYPE Debug) also shows wx's own box, so a
// developer sees it at once; every other build shows nothing.
#pragma once

#include <wx/debug.h>

// Installs the handler for the whole program and returns the one it replaced.
wxAssertHandler_t InstallToolkitAssertHandler();

// True in the builds whose handler shows wx's box as well.
bool ToolkitAssertionShowsBox();
