// The program's message box: modal, captioned with the application's title.
#pragma once

#include <string>

// Shows the box and returns 1 (OK), 6 (Yes) or 7 (No). Esc or the close box
// answers OK on an OK box and No on a Yes/No box.
int ShowWxMessageBox(const std::string& text, int iType);

// Routes every MessageAndLog box to ShowWxMessageBox.
void InstallWxMessageBoxSink();
