/*
 * Draws and drives a button that looks like a hyperlink. The mouse, key and focus handlers keep
 * the hover, visited, pressed and key-pending state. Look packs that state together with the
 * colours, and the paint handler passes it to DrawLinkButton, which depends only on its
 * parameters. A left release inside the control or an Enter release calls Click, which opens the
 * URL built from the host and csReferral. If the shell cannot open it, the parent is sent
 * WM_LINK_CLICKED; either way the link becomes visited.
 */
#include "ui/url_link_button_ui.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "platform/shell_open.h"
#include "ui/about_box.h"
#include "webclient/kelvane_com.h"

wxDEFINE_EVENT(WM_LINK_CLICKED, wxCommandEvent);

namespace {

constexpr int kMargin = 2;  // room for the focus rectangle

bool IsEnter(int iKey) {
    return iKey == WXK_RETURN || iKey == WXK_NUMPAD_ENTER;
}

}  // namespace

void DrawLinkButton(wxDC& dc, const wxRect& rect, const wxString& csCaption, const wxFont& font,
                    const wxFont& underlineFont, const LinkButtonLook& look) {
    if (look.bFocused) {
        // A dotted outline in the window-text colour marks focus; it is drawn before the text so
        // the caption lies on top.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
    }
    wxColour colour = look.link;
    bool bUnderline = false;
    // Precedence is disabled, then hover, then visited: a visited link under the mouse shows the
    // hover colour and underline.
    if (!look.bEnabled) {
        colour = look.disabled;
    } else if (look.bHovering) {
        colour = look.hover;
        bUnderline = true;
    } else if (look.bVisited) {
        colour = look.visited;
    }
    dc.SetFont(bUnderline ? underlineFont : font);
    dc.SetTextForeground(colour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(csCaption, rect.GetTopLeft() + wxPoint(kMargin, kMargin));
}

// wxWANTS_CHARS lets Enter reach OnKeyDown and OnKeyUp instead of being taken for dialog
// navigation. Only the visited colour is fixed; the others come from the system colours.
URLLinkButton::URLLinkButton(wxWindow* pParent, wxWindowID id, const wxString& csCaption,
                             const wxPoint& pos, const wxSize& size)
    : wxControl(pParent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_LinkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      m_HoverColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT)),
      m_VisitedColour(128, 0, 128),
      m_DisabledColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)) {
    SetLabel(csCaption);
    SetCursor(wxCursor(wxCURSOR_HAND));
    // The system erases the background, so painting only has to draw the text and focus outline.
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &URLLinkButton::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &URLLinkButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &URLLinkButton::OnKeyUp, this);
    Bind(wxEVT_ENTER_WINDOW, &URLLinkButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &URLLinkButton::OnLeave, this);
    Bind(wxEVT_SET_FOCUS, &URLLinkButton::OnFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &URLLinkButton::OnFocusChange, this);
    // Losing the capture ends the press, so a later left release cannot click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bPressed = false; });
    Bind(wxEVT_LEFT_DOWN, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_MIDDLE_DOWN, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_MOTION, &URLLinkButton::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &URLLinkButton::OnMouse, this);
}

LinkButtonLook URLLinkButton::Look() const {
    LinkButtonLook look;
    look.link = m_LinkColour;
    look.hover = m_HoverColour;
    look.visited = m_VisitedColour;
    look.disabled = m_DisabledColour;
    look.bEnabled = IsEnabled();
    look.bHovering = m_bHovering;
    look.bVisited = m_bVisited;
    look.bFocused = HasFocus();
    return look;
}

wxSize URLLinkButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<URLLinkButton*>(this));
    dc.SetFont(GetFont());
    // The label's extent in the plain font plus kMargin on every side: a 60x13 text gives 64x17.
    return dc.GetTextExtent(GetLabel()) + wxSize(2 * kMargin, 2 * kMargin);
}

void URLLinkButton::DrawItem(wxDC& dc) {
    if (!m_UnderlineFont.IsOk()) {
        // Made once and cached, so it follows the font in use at the first drawing.
        m_UnderlineFont = GetFont().Underlined();
    }
    DrawLinkButton(dc, wxRect(GetClientSize()), GetLabel(), GetFont(), m_UnderlineFont, Look());
}

void URLLinkButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DrawItem(dc);
}

void URLLinkButton::Click() {
    if (!IsEnabled()) {
        return;
    }
    {
        // The busy cursor lasts only while the URL is opened and the parent notified.
        wxBusyCursor wait;
        std::string csUrl = LinkButtonUrl(CKelvaneCom::GetHost(), csReferral);
        // The event goes out only when opening fails and there is a parent. ProcessEvent runs the
        // parent's handler before Click continues.
        if (!ShellOpen(csUrl) && GetParent() != nullptr) {
            wxCommandEvent event(WM_LINK_CLICKED, GetId());
            event.SetEventObject(this);
            event.SetInt(GetId());
            event.SetExtraLong(0);
            GetParent()->GetEventHandler()->ProcessEvent(event);
        }
    }
    // The link is marked visited even when opening failed. Hover is cleared until the mouse enters
    // again.
    m_bVisited = true;
    m_bHovering = false;
    Refresh();
}

// Space or Enter pressed: swallowed until its release. Enter released while a
// press is pending clicks; Space released does nothing. Any other key or mouse
// event drops the pending press.
void URLLinkButton::OnKeyDown(wxKeyEvent& event) {
    int iKey = event.GetKeyCode();
    if (iKey == WXK_SPACE || IsEnter(iKey)) {
        m_bKeyPending = true;
        return;
    }
    m_bKeyPending = false;
    event.Skip();
}

void URLLinkButton::OnKeyUp(wxKeyEvent& event) {
    int iKey = event.GetKeyCode();
    // A Space release is swallowed and leaves any pending press as it is.
    if (iKey == WXK_SPACE) {
        return;
    }
    if (IsEnter(iKey) && m_bKeyPending) {
        m_bKeyPending = false;
        Click();
        return;
    }
    m_bKeyPending = false;
    event.Skip();
}

void URLLinkButton::OnMouse(wxMouseEvent& event) {
    m_bKeyPending = false;
    // Any mouse event, including motion and the wheel, has already dropped a pending key press.
    if (event.LeftDown()) {
        SetFocus();
        m_bPressed = true;
        if (!HasCapture()) {
            // Capture keeps the left release coming here even when it happens outside the control,
            // so the press is always ended.
            CaptureMouse();
        }
    } else if (event.LeftUp() && m_bPressed) {
        m_bPressed = false;
        if (HasCapture()) {
            ReleaseMouse();
        }
        // A press dragged off the control and released outside does not click.
        if (wxRect(GetClientSize()).Contains(event.GetPosition())) {
            Click();
        }
    }
    event.Skip();
}

void URLLinkButton::OnEnter(wxMouseEvent& event) {
    m_bKeyPending = false;
    // The redraw switches to the hover colour and underline; OnLeave switches back.
    m_bHovering = true;
    Refresh();
    event.Skip();
}

void URLLinkButton::OnLeave(wxMouseEvent& event) {
    m_bKeyPending = false;
    m_bHovering = false;
    Refresh();
    event.Skip();
}

void URLLinkButton::OnFocusChange(wxFocusEvent& event) {
    // Redraws so the focus outline appears or disappears.
    Refresh();
    event.Skip();
}
