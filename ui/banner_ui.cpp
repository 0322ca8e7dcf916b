#include "ui/banner_ui.h"

#include <wx/dcbuffer.h>

CBanner::CBanner(wxWindow* pParent, wxWindowID id, const wxBitmap& bitmap,
                 const wxColour& background)
    : m_Bitmap(bitmap) {
    // Created here, not by the base's constructor: the toolkit asks
    // AcceptsFocus() while creating, and only this class's answer keeps the
    // native window out of the focus chain.
    Create(pParent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(background);
    Bind(wxEVT_PAINT, &CBanner::OnPaint, this);
}

wxSize CBanner::DoGetBestSize() const {
    return m_Bitmap.IsOk() ? m_Bitmap.GetSize() : wxSize(0, 0);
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
