// The main window's banner: its picture at its own size, centred in the area
// on the banner's colour, however the area grows; a larger picture is cut
// evenly on each side. A picture only: it takes no focus, from the keyboard or
// from a click, and leaves clicks to its owner.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class CBanner : public wxWindow {
public:
    CBanner(wxWindow* pParent, wxWindowID id, const wxBitmap& bitmap, const wxColour& background);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

protected:
    // The picture's size; none when the picture is missing.
    wxSize DoGetBestSize() const override;

private:
    // The picture's corner in the area as it stands now.
    wxPoint PictureOrigin() const;
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_Bitmap;
};
