// Placement of top-level windows on the screen. A window manager places a new
// window by its own rules and may ignore where the program put it before it
// was shown (openbox does); a move once it is shown is honoured.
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
