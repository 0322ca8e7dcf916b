#include "ui/banner_ui.h"

#include <wx/dcbuffer.h>

CBanner::CBanner(wxWindow* pParent, wxWindowID id, const wxBitmap& bitmap,
                 const wxColour& background)
    : wxWindow(pParent, id, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_Bitmap(bitmap) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(background);
    Bind(wxEVT_PAINT, &CBanner::OnPaint, this);
}

wxPoint CBanner::PictureOrigin() const {
    const wxSize area = GetClientSize();
    return wxPoint((area.x - m_Bitmap.GetWidth()) / 2, (area.y - m_Bitmap.GetHeight()) / 2);
}

void CBanner::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_Bitmap.IsOk()) {
        dc.DrawBitmap(m_Bitmap, PictureOrigin(), true);
    }
}
