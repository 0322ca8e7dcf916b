// Placement of top-level windows on the screen. A window manager places a new
// window by its own rules and may ignore where the program put it before it
// was shown (openbox does); a move once it is shown is honoured. Only that
// first placement is corrected: a move after it is the user's and stands.
#pragma once

class wxPoint;
class wxWindow;

// Moves the top-level window to the corner given, or as near as keeps it
// wholly in the work area of its screen; the move reaches the window manager
// even when the toolkit holds that place already.
void PlaceWithinScreen(wxWindow* pWindow, const wxPoint& at);

// Centres the window on its parent (on the screen without one or with a hidden
// one), wholly on the screen. The parent's place is read from the display:
// under a window manager the toolkit's record of a top-level window's place
// can be stale.
void CentreOnOwner(wxWindow* pWindow);

// CentreOnOwner now and again each time the window is shown.
void CentreOnOwnerWhenShown(wxWindow* pWindow);

// The owner of a box or modal window about to be shown: the modal window
// that takes the input while one runs, else the window that the code raising
// it names (CBoxOwnerScope), else, for a box raised by no window (a timer's),
// the program's top-level window that is active, else pFallback (the main
// window). A box owned so stays above its owner however the user clicks.
wxWindow* BoxOwner(wxWindow* pFallback);
