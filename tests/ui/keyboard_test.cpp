// The main window from the keyboard under xvfb-run and openbox: the tree's
// expand-all key, its keyboard popup, Enter on a note, the banner that takes
// no focus, and toolkit assertions. Every link stays off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "gui_helpers.h"
#include "main_window_helpers.h"
#include "platform/shell_open.h"
#include "tests/gui_display.h"
#include "testsupport/test_options.h"
#include "ui/assert_handler_ui.h"
#include "ui/banner_ui.h"
#include "ui/fyi_box_ui.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

std::string ReadFile(const std::string& sPath) {
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every toolkit assertion while it lives, instead of the toolkit's box.
class AssertRecorder {
public:
    AssertRecorder() {
        s_pRecorder = this;
        m_Previous = wxSetAssertHandler(&AssertRecorder::Record);
    }
    ~AssertRecorder() {
        wxSetAssertHandler(m_Previous);
        s_pRecorder = nullptr;
    }
    std::vector<std::string> vAsserts;

private:
    static void Record(const wxString& file, int line, const wxString&, const wxString& cond,
                       const wxString& msg) {
        s_pRecorder->vAsserts.push_back(
            (file + ":" + wxString::Format("%d", line) + " " + cond + " " + msg).ToStdString());
    }
    static inline AssertRecorder* s_pRecorder = nullptr;
    wxAssertHandler_t m_Previous = nullptr;
};

// Standard error goes to a file while it lives; Text() reads what came.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_iSaved = dup(2);
        const int iFile = open(kFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(iFile, 2);
        close(iFile);
    }
    ~StderrCapture() { Restore(); }
    std::string Text() {
        Restore();
        return ReadFile(kFile);
    }

private:
    void Restore() {
        if (m_iSaved >= 0) {
            std::fflush(stderr);
            dup2(m_iSaved, 2);
            close(m_iSaved);
            m_iSaved = -1;
        }
    }
    static constexpr const char* kFile = "stderr.txt";
    int m_iSaved = -1;
};

// The FYI boxes shown while it lives, each closed once seen.
class FYIBoxCloser {
public:
    FYIBoxCloser() {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* pBox = dynamic_cast<CLockingFYIMessageBox*>(w);
                if (pBox && pBox->IsModal() && pBox->IsShownOnScreen()) {
                    vSeen.push_back(pBox->m_iRID);
                    pBox->EndModal(wxID_CANCEL);
                    return;
                }
            }
        });
        m_Timer.Start(50);
    }
    std::vector<int> vSeen;

private:
    wxTimer m_Timer;
};

// The real main window, links off, with two devices in its tree.
class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"settings.ini", "Debuglog.txt", "log.txt"}) {
            unlink(name);
        }
        ResetOptionsAllOff();
        g_bDebugLogEnabled = true;
        CKelvaneCom::SetClosing(false);
        WriteLinksOffSettings();
        SetMessageBoxSink([this](const std::string& text, int) {
            vBoxes.push_back(text);
            return IDOK;
        });
        Open();
    }

    void TearDown() override {
        Close();
        SetMessageBoxSink(nullptr);
        SetShellOpenFunction({});
        CKelvaneCom::SetClosing(false);
    }

    void Open() { ASSERT_TRUE(OpenMainWindow(window)); }

    // Runs the shut-down and waits until the window is gone.
    void Close() {
        EXPECT_TRUE(CloseMainWindow(window)) << "the window stays";
        CKelvaneCom::SetClosing(false);
        elements.clear();
        values.clear();
    }

    CWxTreeView& Tree() { return window->TreeView(); }

    // Device 12 on BACnet/IP and device 13 on Ethernet, each with an element
    // and its value, recorded first and then reported, as the engine does; all
    // collapsed.
    void FillTree() {
        const uint8_t ip[4] = {198, 51, 100, 7};
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        CBACnetDeviceList& list = window->Engine().m_DeviceList;
        for (uint32_t iDevice : {12u, 13u}) {
            const NetworkType type = iDevice == 12 ? NetworkType::kIP : NetworkType::kEthernet;
            const uint8_t* pIP = iDevice == 12 ? ip : nullptr;
            const uint8_t* pMAC = iDevice == 12 ? nullptr : mac;
            CBACnetDevice* pDevice = list.RecordDevice(iDevice, 0, type, pIP, pMAC, nullptr, 0);
            ASSERT_NE(pDevice, nullptr);
            window->AddDevice(iDevice, 0, type, pIP, pMAC, nullptr, 0);
            CBACnetElement* pElement = CBACnetDeviceList::RecordElement(pDevice, 0, iDevice);
            ASSERT_NE(pElement, nullptr);
            TreeItem element = window->AddElement(pDevice, 0, iDevice);
            ASSERT_NE(element, nullptr);
            pElement->SetProperty(85, "21.500000");
            TreeItem value = window->AddProperty(pDevice, pElement, 85, "21.500000");
            ASSERT_NE(value, nullptr);
            elements.push_back(element);
            values.push_back(value);
        }
        Pump(100);
    }

    // The network row above the element.
    TreeItem NetworkOf(TreeItem element) {
        return Tree().GetParentItem(Tree().GetParentItem(element));
    }

    bool IsExpanded(TreeItem item) { return window->Tree()->IsExpanded(wxTreeItemId(item)); }

    // The item's row on the screen.
    wxRect ScreenRow(TreeItem item) {
        wxTreeCtrl* pTree = window->Tree();
        pTree->EnsureVisible(wxTreeItemId(item));
        Pump(50);
        wxRect rect;
        EXPECT_TRUE(pTree->GetBoundingRect(wxTreeItemId(item), rect, true));
        rect.SetPosition(pTree->ClientToScreen(rect.GetPosition()));
        return rect;
    }

    wxWeakRef<COstrelDlg> window;
    std::vector<std::string> vBoxes;
    std::vector<TreeItem> elements;  // of devices 12 and 13
    std::vector<TreeItem> values;
};

// Keypad * expands what lies below the current row, or everything when there
// is none; it raises no assertion, opens no window and prints nothing.
TEST_F(KeyboardTest, KeypadStarExpandsWithoutAnAssertion) {
    struct Case {
        const char* pszCurrent;
        bool bCurrentRow;     // else none: the BACnet/IP row
        bool bOtherExpanded;  // on Ethernet
    } cases[] = {
        {"no current row", false, true},
        {"the BACnet/IP row", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCurrent);
        if (!window) {
            Open();
        }
        FillTree();
        ASSERT_NE(NetworkOf(elements[0]), NetworkOf(elements[1]));
        ASSERT_FALSE(IsExpanded(elements[0]) || IsExpanded(elements[1]));
        if (c.bCurrentRow) {
            Tree().SelectItem(NetworkOf(elements[0]));
        }
        ASSERT_TRUE(FocusOn(window->Tree(), Pump));
        const uint8_t cNextInvokeID = window->Engine().m_InvokeTable.cNextInvokeID;
        const std::vector<unsigned long> before = StackingOrder();
        AssertRecorder asserts;
        StderrCapture errors;
        wxUIActionSimulator().Char(WXK_NUMPAD_MULTIPLY);
        EXPECT_TRUE(
            PumpUntil([&] { return IsExpanded(elements[0]) || !asserts.vAsserts.empty(); }, 10000));
        Pump(300);  // what the key might still bring
        EXPECT_TRUE(IsExpanded(elements[0]));
        EXPECT_EQ(IsExpanded(elements[1]), c.bOtherExpanded);
        EXPECT_TRUE(asserts.vAsserts.empty()) << asserts.vAsserts.front();
        EXPECT_EQ(StackingOrder(), before);
        EXPECT_EQ(errors.Text(), "");
        EXPECT_TRUE(vBoxes.empty());
        EXPECT_EQ(window->Engine().m_InvokeTable.cNextInvokeID, cNextInvokeID);  // reads nothing
        Close();
    }
}

// From the keyboard the popup opens at the current row, wherever the pointer
// rests; a right click opens it at the pointer.
TEST_F(KeyboardTest, TreePopupOpensAtTheRowFromTheKeyboard) {
    FillTree();
    std::vector<wxPoint> vPlaces;
    window->m_ShowTreePopup = [&](wxMenu&, wxPoint place) { vPlaces.push_back(place); };
    struct Case {
        const char* pszWay;
        std::function<void()> open;
        bool bAtPointer;
    } cases[] = {
        {"Shift+F10", [] { wxUIActionSimulator().Char(WXK_F10, wxMOD_SHIFT); }, false},
        {"Menu key", [] { wxUIActionSimulator().Char(WXK_MENU); }, false},
        {"right click",
         [&] {
             const wxRect row = ScreenRow(values[0]);
             ClickIn(window->Tree(), Pump,
                     window->Tree()->ScreenToClient(row.GetPosition()) + wxPoint(10, 3),
                     wxMOUSE_BTN_RIGHT);
         },
         true},
    };
    const wxSize screen = wxGetDisplaySize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWay);
        Tree().SelectItem(values[0]);
        ASSERT_TRUE(FocusOn(window->Tree(), Pump));
        const wxRect row = ScreenRow(values[0]);
        wxUIActionSimulator().MouseMove(screen.x - 5, screen.y - 5);  // far from the row
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition().x > screen.x - 10; }));
        vPlaces.clear();
        c.open();
        ASSERT_TRUE(PumpUntil([&] { return !vPlaces.empty(); }));
        if (c.bAtPointer) {
            EXPECT_EQ(vPlaces[0], wxGetMousePosition());
        } else {
            // On the row or just below it.
            EXPECT_TRUE(wxRect(row.x, row.y, row.width, row.height + 1).Contains(vPlaces[0]))
                << vPlaces[0].x << "," << vPlaces[0].y << " beside the row " << row;
        }
    }

    // The real menu from Shift+F10, pictured while open, then closed with Esc.
    window->m_ShowTreePopup = nullptr;
    bool bOpened = false;
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        bOpened = true;
        event.Skip();
    });
    wxTimer shot;
    shot.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (bOpened) {
            shot.Stop();
            SaveScreenshot("tree_popup_from_the_keyboard");
            wxUIActionSimulator().Char(WXK_ESCAPE);
        }
    });
    ASSERT_TRUE(FocusOn(window->Tree(), Pump));
    shot.Start(50);
    wxUIActionSimulator().Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return bOpened && !shot.IsRunning(); }));
    shot.Stop();
}

// Enter and keypad Enter on a note, reached from the keyboard, open the note's
// message even with its do-not-show flag set; Esc closes it, the focus comes
// back to the tree and the main window stays.
TEST_F(KeyboardTest, EnterOnANoteOpensItsMessage) {
    const int iNote = CDeviceTree::kNoteClickRefresh;
    g_Options.HideFYIMessage[iNote] = true;
    const TreeItem note = window->DeviceTree().FindFYINote(nullptr, iNote);
    ASSERT_NE(note, nullptr);
    wxWindow* pTree = window->Tree();
    // The focus starts on Refresh; Shift+Tab goes round to the tree.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == window->FindWindow(kIdRefresh); }));
    wxUIActionSimulator().Char(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil([&] { return pTree->HasFocus(); }));

    // Each FYI box, once active, is noted and closed with Esc.
    struct Seen {
        int iRID;
        std::string sMessage;
        bool bTicked;
    };
    std::vector<Seen> vSeen;
    bool bBusy = false;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CLockingFYIMessageBox* pShown = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* pBox = dynamic_cast<CLockingFYIMessageBox*>(w);
            if (pBox && pBox->IsModal() && pBox->IsShownOnScreen()) {
                pShown = pBox;
            }
        }
        if (bBusy || pShown == nullptr) {
            return;
        }
        bBusy = true;
        wxWeakRef<CLockingFYIMessageBox> box(pShown);
        WaitUntilPlaced(pShown);
        if (PumpUntil([&] { return !box || ActiveWindow() == XWindowOf(box->GetHandle()); }) &&
            box) {
            auto* pTick =
                dynamic_cast<wxCheckBox*>(box->FindWindow(CLockingFYIMessageBox::kDoNotShowID));
            vSeen.push_back({box->m_iRID, box->m_csMessage, pTick && pTick->GetValue()});
            if (vSeen.size() == 1) {
                SaveScreenshot("fyi_note_opened_by_enter");
            }
            wxUIActionSimulator().Char(WXK_ESCAPE);
            EXPECT_TRUE(PumpUntil([&] { return !box || !box->IsShown(); }));
        } else {
            ADD_FAILURE() << "the FYI box did not become active";
            if (box) {
                box->EndModal(wxID_CANCEL);
            }
        }
        bBusy = false;
    });
    boxes.Start(50);

    const struct {
        const char* pszKey;
        int iKey;
    } keys[] = {{"Enter", WXK_RETURN}, {"keypad Enter", WXK_NUMPAD_ENTER}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.pszKey);
        // Home, then Down until the note is the current row.
        wxUIActionSimulator().Char(WXK_HOME);
        ASSERT_TRUE(
            PumpUntil([&] { return Tree().GetSelectedItem() == Tree().GetChildItem(nullptr); }));
        for (int i = 0; i < 10 && Tree().GetSelectedItem() != note; i++) {
            const TreeItem was = Tree().GetSelectedItem();
            wxUIActionSimulator().Char(WXK_DOWN);
            ASSERT_TRUE(PumpUntil([&] { return Tree().GetSelectedItem() != was; }));
        }
        ASSERT_EQ(Tree().GetSelectedItem(), note);

        const size_t iBefore = vSeen.size();
        wxUIActionSimulator().Char(key.iKey);
        ASSERT_TRUE(PumpUntil([&] { return vSeen.size() > iBefore && !bBusy; }));
        EXPECT_EQ(vSeen.size(), iBefore + 1);
        EXPECT_EQ(vSeen.back().iRID, iNote);
        EXPECT_EQ(vSeen.back().sMessage, LookUpFYIMessage(iNote).sText);
        EXPECT_TRUE(vSeen.back().bTicked);
        EXPECT_TRUE(PumpUntil([&] { return pTree->HasFocus(); }));
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->IsShutDownStarted());
    }
    EXPECT_TRUE(vBoxes.empty());
}

// At start Space presses Refresh, which with every link off shows its note.
TEST_F(KeyboardTest, SpaceAtStartRunsRefresh) {
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != nullptr; }));
    FYIBoxCloser boxes;
    wxUIActionSimulator().Char(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.vSeen.empty(); }));
    EXPECT_EQ(boxes.vSeen, std::vector<int>{339});
}

// Tab and Shift+Tab go through the buttons and the tree only; a click on the
// banner opens its link and leaves the focus where it was.
TEST_F(KeyboardTest, BannerTakesNoFocus) {
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != nullptr; }));
    const std::vector<wxWindow*> order = {window->FindWindow(kIdRefresh),
                                          window->FindWindow(kIdReport),
                                          window->FindWindow(kIdMonitor),
                                          window->FindWindow(kIdNetwork),
                                          window->FindWindow(kIdSettings),
                                          window->FindWindow(kIdUpdates),
                                          window->FindWindow(kIdAbout),
                                          window->FindWindow(kIdExit),
                                          window->Tree(),
                                          window->FindWindow(kIdRefresh)};
    EXPECT_EQ(wxWindow::FindFocus(), order[0]);
    struct Way {
        const char* pszKey;
        int iModifiers;
        bool bBackwards;
    } ways[] = {{"Tab", wxMOD_NONE, false}, {"Shift+Tab", wxMOD_SHIFT, true}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.pszKey);
        ASSERT_TRUE(FocusOn(order[0], Pump));
        for (size_t i = 1; i < order.size(); i++) {
            wxWindow* pWas = wxWindow::FindFocus();
            wxUIActionSimulator().Char(WXK_TAB, way.iModifiers);
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != pWas; }));
            wxWindow* pExpected = way.bBackwards ? order[order.size() - 1 - i] : order[i];
            EXPECT_EQ(wxWindow::FindFocus(), pExpected) << "step " << i;
        }
    }

    std::vector<std::string> vOpened;
    SetShellOpenFunction([&](const std::string& csTarget) { vOpened.push_back(csTarget); });
    ASSERT_TRUE(FocusOn(window->Tree(), Pump));
    wxWindow* pBanner = window->FindWindow(kIdLogo);
    ClickIn(pBanner, Pump);
    ASSERT_TRUE(PumpUntil([&] { return !vOpened.empty(); }));
    Pump(200);  // a focus change would follow the click at once
    EXPECT_EQ(wxWindow::FindFocus(), window->Tree());
}

// Without its picture the banner asks for no room, and no assertion.
TEST_F(KeyboardTest, BannerWithoutAPictureAsksForNoRoom) {
    AssertRecorder asserts;
    auto* pBanner = new CBanner(window, wxID_ANY, wxNullBitmap, *wxBLUE);
    EXPECT_EQ(pBanner->GetBestSize(), wxSize(0, 0));
    pBanner->Destroy();
    EXPECT_TRUE(asserts.vAsserts.empty()) << asserts.vAsserts.front();
}

// The program's handler writes a toolkit assertion to the debug log; no box
// opens and nothing reaches standard error. A debug build shows the box too.
TEST_F(KeyboardTest, ToolkitAssertionGoesToTheDebugLog) {
    if (ToolkitAssertionShowsBox()) {
        GTEST_SKIP() << "a debug build shows the toolkit's box as well";
    }
    static std::vector<std::string> s_vLog;
    s_vLog.clear();
    SetLogFileSink([](LogFile file, const std::string& text) {
        if (file == LogFile::kDebugLog) {
            s_vLog.push_back(text);
        }
    });
    const wxAssertHandler_t previous = InstallToolkitAssertHandler();
    const std::vector<unsigned long> before = StackingOrder();
    StderrCapture errors;
    const int iLine = __LINE__ + 1;
    wxFAIL_MSG("a probe of the handler");
    Pump(300);  // a box would be up by now
    const std::string sErrors = errors.Text();
    wxSetAssertHandler(previous);
    SetLogFileSink(nullptr);
    EXPECT_EQ(StackingOrder(), before);
    EXPECT_EQ(sErrors, "");
    ASSERT_EQ(s_vLog.size(), 1u);
    EXPECT_NE(s_vLog[0].find("a probe of the handler"), std::string::npos) << s_vLog[0];
    EXPECT_NE(s_vLog[0].find("keyboard_test.cpp(" + std::to_string(iLine) + ")"), std::string::npos)
        << s_vLog[0];
}

}  // namespace
