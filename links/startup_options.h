// What the start-up does with the options once they are loaded, shared by the
// main window and the command-line driver.
#pragma once

#include "core/options.h"
#include "links/mstp_stack.h"

// Debug off switches PacketDebug off; the debug log follows Debug from here on;
// the run-time flags (receive paused, settings sheet open, asking for an
// update) are cleared.
void ApplyLoadedOptions(COptions& options);

// The twelve MS/TP timing settings into their namesakes of the node (before it
// connects). A negative value, which the node's unsigned fields cannot hold,
// gives the setting's default (the loader already replaces one it reads).
void CopyMSTPTimingOptions(const COptions& options, CMSTPStack& node);
