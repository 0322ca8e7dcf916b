// The running instance's answer to the probe of a later start, from the wx
// event loop: the lock's socket is watched there, each probe is answered and
// the application's top window is raised.
#pragma once

// Starts watching the lock taken by RunSingleInstanceGuard (nothing without
// one). Call once the top window exists.
void AnswerInstanceProbes();

// Shows the application's top window above the others (de-iconised).
void RaiseTopWindow();
