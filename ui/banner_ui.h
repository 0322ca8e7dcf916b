// The main window's banner: its picture at its own size, centred in the area
// on the banner's colour, however the area grows; a larger picture is cut
// evenly on each side.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class CBanner : public wxWindow {
public:
    CBanner(wxWindow* pParent, wxWindowID id, const wxBitmap& bitmap, const wxColour& background);

protected:
    wxSize DoGetBestSize() const override { return m_Bitmap.GetSize(); }

private:
    // The picture's corner in the area as it stands now.
    wxPoint PictureOrigin() const;
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_Bitmap;
};
