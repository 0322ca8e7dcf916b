// A push button drawn as a hyperlink: a click (or Enter) opens the home page
// with the referral tag in the query.
#pragma once

#include <wx/control.h>
#include <wx/event.h>
#include <wx/font.h>

#include <string>

// Sent to the parent when the page could not be opened: GetId() and GetInt()
// are the button's id, GetExtraLong() is 0. Nothing in the program answers it.
wxDECLARE_EVENT(WM_LINK_CLICKED, wxCommandEvent);

// How the link is drawn.
struct LinkButtonLook {
    wxColour link;
    wxColour hover;
    wxColour visited;
    wxColour disabled;
    bool bEnabled = true;
    bool bHovering = false;
    bool bVisited = false;
    bool bFocused = false;
};

// Draws the caption as one line from the rectangle's top left in the colour the
// state gives, with the underline font while hovering, and a focus rectangle
// around the whole rectangle when focused. The background is left as it is.
void DrawLinkButton(wxDC& dc, const wxRect& rect, const wxString& csCaption, const wxFont& font,
                    const wxFont& underlineFont, const LinkButtonLook& look);

class URLLinkButton : public wxControl {
public:
    URLLinkButton(wxWindow* pParent, wxWindowID id, const wxString& csCaption,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Paints the button into dc as it stands now.
    void DrawItem(wxDC& dc);
    // What a click does: nothing when disabled; else opens the home page with the
    // tag, tells the parent when that failed, and marks the link visited.
    void Click();

    bool AcceptsFocus() const override { return IsEnabled(); }
    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHovering; }
    LinkButtonLook Look() const;

    std::string csReferral;  // the referral tag put into the query

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnFocusChange(wxFocusEvent& event);

    wxColour m_LinkColour;
    wxColour m_HoverColour;
    wxColour m_VisitedColour;
    wxColour m_DisabledColour;
    bool m_bHovering = false;
    bool m_bVisited = false;
    bool m_bPressed = false;  // a left button press on the link awaits its release
    wxFont m_UnderlineFont;   // made on the first drawing
    bool m_bKeyPending = false;
};
