// The link button in a plain frame: keys, clicks, a failing opener, drawing.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/logging.h"
#include "gui_helpers.h"
#include "platform/shell_open.h"
#include "ui/url_link_button_ui.h"
#include "webclient/kelvane_com.h"

namespace {

class LinkButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        CKelvaneCom::SetHost("https://maker.test/");
        SetShellOpenFunction([this](const std::string& csTarget) {
            m_Opened.push_back(csTarget);
            return m_bOpenerWorks;
        });
        SetMessageBoxSink([this](const std::string& text, int) {
            m_Boxes.push_back(text);
            return IDOK;
        });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Link");
        auto* pPanel = new wxPanel(m_pFrame);
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        m_pLink = new URLLinkButton(pPanel, 1001, "www.maker.test");
        m_pLink->csReferral = "Ostrel (v1.03gU)";
        m_pOther = new wxButton(pPanel, wxID_ANY, "Other");
        pSizer->Add(m_pLink, 0, wxALL, 20);
        pSizer->Add(m_pOther, 0, wxALL, 20);
        pPanel->SetSizer(pSizer);
        m_pFrame->SetClientSize(300, 200);
        m_pFrame->Bind(WM_LINK_CLICKED, [this](wxCommandEvent& event) {
            m_Events.push_back({event.GetId(), event.GetInt(), event.GetExtraLong()});
        });
        m_pFrame->Show();
        m_pFrame->Raise();
        Pump(200);
    }
    void TearDown() override {
        m_pFrame->Destroy();
        Pump(50);
        SetShellOpenFunction(nullptr);
        SetMessageBoxSink(nullptr);
        CKelvaneCom::SetHost("");
    }

    // Focuses the link with the pointer resting on the other button, so that
    // the keys (which go where the pointer is) reach the frame.
    void FocusLink() {
        ASSERT_TRUE(PointAt(m_pOther, Pump, wxPoint(5, 5)));
        ASSERT_TRUE(FocusOn(m_pLink, Pump));
    }

    // The link drawn as it stands into a bitmap on the window colour.
    wxImage Drawn() {
        wxBitmap bitmap(m_pLink->GetClientSize());
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 255, 255)));
        dc.Clear();
        m_pLink->DrawItem(dc);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }

    struct LinkEvent {
        int iId;
        int iFirst;
        long lSecond;
        bool operator==(const LinkEvent&) const = default;
    };

    wxFrame* m_pFrame = nullptr;
    URLLinkButton* m_pLink = nullptr;
    wxButton* m_pOther = nullptr;
    bool m_bOpenerWorks = true;
    std::vector<std::string> m_Opened;
    std::vector<std::string> m_Boxes;
    std::vector<LinkEvent> m_Events;
};

const char* kAddress = "https://maker.test/?ref=Ostrel%20(v1.03gU)";

TEST_F(LinkButtonTest, EnterOpensSpaceDoesNot) {
    // The X server drops the release of a key that is not down, so the lone
    // Enter release is handed to the button as the toolkit would deliver it.
    enum Step { kDown, kUp, kLoneUp };
    struct Press {
        Step step;
        int iKey;
    };
    struct Case {
        const char* pszName;
        std::vector<Press> presses;
        size_t iOpens;
    } cases[] = {
        {"Enter", {{kDown, WXK_RETURN}, {kUp, WXK_RETURN}}, 1},
        {"keypad Enter", {{kDown, WXK_NUMPAD_ENTER}, {kUp, WXK_NUMPAD_ENTER}}, 1},
        {"Space", {{kDown, WXK_SPACE}, {kUp, WXK_SPACE}}, 0},
        {"Space down, Enter up", {{kDown, WXK_SPACE}, {kLoneUp, WXK_RETURN}}, 1},
        {"Enter down, A, Enter up",
         {{kDown, WXK_RETURN}, {kDown, 'A'}, {kUp, 'A'}, {kUp, WXK_RETURN}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        FocusLink();
        m_Opened.clear();
        wxUIActionSimulator sim;
        for (const Press& press : c.presses) {
            if (press.step == kDown) {
                sim.KeyDown(press.iKey);
            } else if (press.step == kUp) {
                sim.KeyUp(press.iKey);
            } else {
                wxKeyEvent up(wxEVT_KEY_UP);
                up.m_keyCode = press.iKey;
                up.SetEventObject(m_pLink);
                m_pLink->GetEventHandler()->ProcessEvent(up);
            }
            Pump(30);
        }
        // A Space left pressed is released where it does nothing.
        sim.KeyUp(WXK_SPACE);
        Pump(100);
        EXPECT_EQ(m_Opened, std::vector<std::string>(c.iOpens, kAddress));
    }
}

TEST_F(LinkButtonTest, ClickOpensTheAddressUnlessDisabled) {
    ClickOn(m_pLink);
    EXPECT_EQ(m_Opened, std::vector<std::string>{kAddress});
    EXPECT_TRUE(m_pLink->IsVisited());

    m_Opened.clear();
    m_pLink->Disable();
    ClickOn(m_pLink);
    EXPECT_TRUE(m_Opened.empty());
}

TEST_F(LinkButtonTest, FailingOpenerTellsTheParentQuietly) {
    m_bOpenerWorks = false;
    ClickOn(m_pLink);
    EXPECT_EQ(m_Opened, std::vector<std::string>{kAddress});
    EXPECT_EQ(m_Events, (std::vector<LinkEvent>{{1001, 1001, 0}}));
    EXPECT_TRUE(m_pLink->IsVisited());
    EXPECT_TRUE(m_Boxes.empty());
}

// What was drawn on the white background: the strongest ink (the pixel
// farthest from white: text antialiasing blends the edges), the longest
// horizontal run of ink (an underline spans the caption; letters leave gaps)
// and the ink on the top row (where only the focus rectangle is drawn).
struct Ink {
    wxColour strongest;
    int iLongestRun = 0;
    int iTopRow = 0;
};

Ink InkOf(const wxImage& image) {
    Ink ink;
    int iFarthest = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int iRun = 0;
        for (int x = 0; x < image.GetWidth(); ++x) {
            int iDistance = (255 - image.GetRed(x, y)) + (255 - image.GetGreen(x, y)) +
                            (255 - image.GetBlue(x, y));
            if (iDistance > iFarthest) {
                iFarthest = iDistance;
                ink.strongest =
                    wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            }
            iRun = iDistance > 0 ? iRun + 1 : 0;
            ink.iLongestRun = std::max(ink.iLongestRun, iRun);
            ink.iTopRow += y == 0 && iDistance > 0;
        }
    }
    return ink;
}

// Colours equal up to the rounding of the drawing.
::testing::AssertionResult Near(const wxColour& seen, const wxColour& expected) {
    if (std::abs(seen.Red() - expected.Red()) <= 8 &&
        std::abs(seen.Green() - expected.Green()) <= 8 &&
        std::abs(seen.Blue() - expected.Blue()) <= 8) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << seen.GetAsString(wxC2S_HTML_SYNTAX) << " is not "
                                         << expected.GetAsString(wxC2S_HTML_SYNTAX);
}

TEST_F(LinkButtonTest, DrawsEachStateInItsColour) {
    const LinkButtonLook look = m_pLink->Look();
    ASSERT_EQ(look.visited, wxColour(128, 0, 128));
    const int iWidth = m_pLink->GetClientSize().x;
    const int iCaption = iWidth * 3 / 4;

    // The pointer may rest where the link showed up (an earlier test left it
    // there), and the link hears of it late on a loaded machine: let the hover
    // come and go before the first drawing.
    ASSERT_TRUE(PointAt(m_pLink, Pump, wxPoint(6, 6)));
    ASSERT_TRUE(PumpUntil([&] { return m_pLink->IsHovering(); }));
    ASSERT_TRUE(PointAt(m_pOther, Pump, wxPoint(5, 5)));
    ASSERT_TRUE(PumpUntil([&] { return !m_pLink->IsHovering(); }));
    m_pOther->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_pOther->HasFocus(); }));
    Ink fresh = InkOf(Drawn());
    EXPECT_TRUE(Near(fresh.strongest, look.link));
    EXPECT_LT(fresh.iLongestRun, iCaption);  // not underlined
    EXPECT_EQ(fresh.iTopRow, 0);             // no focus rectangle

    ClickOn(m_pOther);
    m_pLink->Click();
    EXPECT_TRUE(Near(InkOf(Drawn()).strongest, look.visited));

    ASSERT_TRUE(PointAt(m_pLink, Pump, wxPoint(6, 6)));
    ASSERT_TRUE(PumpUntil([&] { return m_pLink->IsHovering(); }));
    Ink hovered = InkOf(Drawn());
    EXPECT_TRUE(Near(hovered.strongest, look.hover));
    EXPECT_GE(hovered.iLongestRun, iCaption);  // the underline
    Screenshot(m_pFrame, "link_button_hover");

    ASSERT_TRUE(PointAt(m_pOther, Pump, wxPoint(5, 5)));
    ASSERT_TRUE(PumpUntil([&] { return !m_pLink->IsHovering(); }));
    m_pLink->Disable();
    Ink disabled = InkOf(Drawn());
    EXPECT_TRUE(Near(disabled.strongest, look.disabled));
    EXPECT_LT(disabled.iLongestRun, iCaption);

    m_pLink->Enable();
    m_pLink->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_pLink->HasFocus(); }));
    EXPECT_GT(InkOf(Drawn()).iTopRow, iWidth / 4);
    Screenshot(m_pFrame, "link_button_focus");
}

}  // namespace
