// String-table texts by id.
#pragma once

#include <string>

// The caller's own copy of the text with the given id; empty for an id without
// text. Safe to call from the user-interface thread and the MS/TP thread.
std::string LoadResString(unsigned id);

// The product name, "Ostrel" (text 116).
std::string ProductName();
// The version the About box and the reports show: "1.03gU".
std::string ProductVersion();
