// Modal windows among the program's windows under openbox, with every link
// off: a box the monitor table raises belongs to the table, a modal window
// stays above a window it blocks when that window is clicked, and the focus
// comes back to the window and control that had it when a box closes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "gui_helpers.h"
#include "main_window_helpers.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "tests/gui_display.h"
#include "tests/gui_environment.h"
#include "testsupport/test_options.h"
#include "ui/about_dlg_ui.h"
#include "ui/fyi_box_ui.h"
#include "ui/message_box_ui.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/settings_sheet_ui.h"
#include "ui/write_dlg_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

// The window's client area where the display shows it.
wxRect OnScreen(wxWindow* pWindow) {
    return wxRect(pWindow->ClientToScreen(wxPoint(0, 0)), pWindow->GetClientSize());
}

unsigned long XWindow(wxWindow* pWindow) {
    return XWindowOf(pWindow->GetHandle());
}

using ::StackedAbove;
bool StackedAbove(wxWindow* pUpper, wxWindow* pLower) {
    return StackedAbove(XWindow(pUpper), XWindow(pLower));
}

// A point of the window's client area, near a corner, outside the rectangles.
wxPoint PointOutside(wxWindow* pWindow, const std::vector<wxRect>& vAvoid) {
    const wxRect area = OnScreen(pWindow);
    for (const wxPoint& corner : {wxPoint(area.width - 12, area.height - 12),
                                  wxPoint(12, area.height - 12), wxPoint(area.width - 12, 12)}) {
        const bool bFree = std::none_of(vAvoid.begin(), vAvoid.end(), [&](const wxRect& r) {
            return r.Contains(area.GetPosition() + corner);
        });
        if (bFree) {
            return corner;
        }
    }
    ADD_FAILURE() << "the window is covered";
    return wxPoint(12, 12);
}

// The modal windows running, innermost last, as their loops report them:
// the GTK file chooser is not among the toolkit's top-level windows.
class CModalRecorder : public wxModalDialogHook {
public:
    CModalRecorder() { Register(); }
    std::vector<wxDialog*> vOpen;

protected:
    int Enter(wxDialog* pDialog) override {
        vOpen.push_back(pDialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override {
        const auto it = std::find(vOpen.rbegin(), vOpen.rend(), pDialog);
        if (it != vOpen.rend()) {
            vOpen.erase(std::next(it).base());
        }
    }
};

CModalRecorder& Modals() {
    static CModalRecorder recorder;
    return recorder;
}

// The modal window shown now that the test is after, if any.
wxDialog* ShownModal(const std::function<bool(wxDialog*)>& isIt) {
    for (auto it = Modals().vOpen.rbegin(); it != Modals().vOpen.rend(); ++it) {
        if ((*it)->IsShown() && isIt(*it)) {
            return *it;
        }
    }
    return nullptr;
}

// True when the window manager has made the window active.
bool IsActive(wxWindow* pWindow) {
    return ActiveWindow() == XWindow(pWindow);
}

template <typename T>
bool Is(wxDialog* pDialog) {
    return dynamic_cast<T*>(pDialog) != nullptr;
}

// Steps run from inside the modal loops of the windows they wait for: each
// waits until its window is shown, placed and active (keys go where the
// focus is), then acts on it; one that clicks may act on a window the window
// manager left inactive.
struct ModalStep {
    std::function<bool(wxDialog*)> isIt;
    std::function<void(wxDialog*)> act;
    bool bOnceActive = true;
};

// Starts what opens the windows and runs the steps as their windows come;
// true when every step ran and no modal window is left. A window a failed
// step leaves open, or one no step takes within 20 s, is ended, so that the
// test goes on (its loop holds the test's own wait).
bool RunModalSteps(const std::function<void()>& start, const std::vector<ModalStep>& vSteps) {
    size_t iNext = 0;
    bool bBusy = false;
    wxStopWatch sinceStep;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* pAny = ShownModal([](wxDialog*) { return true; });
        if (bBusy || pAny == nullptr) {
            return;
        }
        wxDialog* pDialog = iNext < vSteps.size() ? ShownModal(vSteps[iNext].isIt) : nullptr;
        if (pDialog == nullptr) {
            if (sinceStep.Time() > 20000) {
                ADD_FAILURE() << "after step " << iNext << ": " << pAny->GetTitle() << " stays";
                pAny->EndModal(wxID_CANCEL);
            }
            return;
        }
        bBusy = true;
        wxWeakRef<wxDialog> dialog(pDialog);
        WaitUntilPlaced(pDialog);
        if (PumpUntil([&] { return !dialog || !vSteps[iNext].bOnceActive || IsActive(dialog); })) {
            vSteps[iNext].act(dialog);
        } else {
            ADD_FAILURE() << "step " << iNext << ": the window did not become active";
        }
        if (::testing::Test::HasFailure() && dialog && dialog->IsShown()) {
            dialog->EndModal(wxID_CANCEL);
        }
        iNext++;
        sinceStep.Start();
        bBusy = false;
    });
    timer.Start(50);
    start();
    const bool bDone = PumpUntil([&] {
        return iNext == vSteps.size() && ShownModal([](wxDialog*) { return true; }) == nullptr;
    });
    EXPECT_TRUE(bDone) << "steps run: " << iNext << " of " << vSteps.size();
    return bDone;
}

void Key(int iKey, int iModifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(iKey, iModifiers);
}

void ClickButton(wxWindow* pButton) {
    ClickIn(pButton, Pump);
}

// Counts the activations of a window, so that a test knows the window
// manager has handled a click on it.
class CActivations {
public:
    explicit CActivations(wxWindow* pWindow) : m_pWindow(pWindow) {
        m_pWindow->Bind(wxEVT_ACTIVATE, &CActivations::OnActivate, this);
    }
    ~CActivations() { m_pWindow->Unbind(wxEVT_ACTIVATE, &CActivations::OnActivate, this); }
    int Count() const { return m_iCount; }

private:
    void OnActivate(wxActivateEvent& event) {
        m_iCount += event.GetActive() ? 1 : 0;
        event.Skip();
    }
    wxWindow* m_pWindow;
    int m_iCount = 0;
};

// A click on the blocked window, where the modal window does not cover it,
// as a user makes it: the window manager raises the clicked window, and the
// modal window must come back above it.
void ExpectAboveAfterAClickOn(wxDialog* pModal, wxWindow* pClicked) {
    CActivations activations(pClicked);
    ClickIn(pClicked, Pump, PointOutside(pClicked, {pModal->GetScreenRect()}));
    ASSERT_TRUE(PumpUntil([&] { return activations.Count() > 0; }))
        << "the click did not reach the window manager";
    EXPECT_TRUE(PumpUntil([&] { return StackedAbove(pModal, pClicked) && IsActive(pModal); }))
        << pModal->GetTitle() << " stays under the window clicked";
}

// A click on the window that owns the box, as a user makes it, once another
// program's window has come over both: the window manager raises the clicked
// window above that one, and the box must stay above it.
void ExpectBoxAboveItsOwnerAfterAClick(wxDialog* pBox, wxWindow* pOwner) {
    const wxRect owner = pOwner->GetScreenRect();
    CForeignWindow other(owner.x, owner.y, 100, 60);
    ASSERT_TRUE(PumpUntil([&] {
        other.Activate();
        Pump(50);
        return StackedAbove(other.Id(), XWindow(pOwner)) && StackedAbove(other.Id(), XWindow(pBox));
    }));
    const std::array<int, 4> area = other.ScreenArea();
    ClickIn(
        pOwner, Pump,
        PointOutside(pOwner, {pBox->GetScreenRect(), wxRect(area[0], area[1], area[2], area[3])}));
    ASSERT_TRUE(PumpUntil([&] { return StackedAbove(XWindow(pOwner), other.Id()); }))
        << "the click did not raise the window";
    EXPECT_TRUE(PumpUntil([&] { return StackedAbove(pBox, pOwner) && IsActive(pBox); }))
        << "the box stays under its owner";
}

class ModalFrontTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"settings.ini", "Debuglog.txt", "log.txt"}) {
            unlink(name);
        }
        ResetOptionsAllOff();
        Modals();
        // The file chooser keeps its settings in memory, not in dconf.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        CKelvaneCom::SetClosing(false);
        // Every link off; the start-up opens the links directly (no sheet).
        WriteLinksOffSettings();
        SetMessageBoxSink(ShowWxMessageBox);
        ASSERT_TRUE(OpenMainWindow(window));
    }

    void TearDown() override {
        EXPECT_TRUE(CloseMainWindow(window)) << "the window stays";
        SetMessageBoxSink(nullptr);
        CKelvaneCom::SetClosing(false);
    }

    // Opens the monitor table and moves it over the middle of the main window.
    CMonitorListDlg* TableOverTheWindow() {
        ClickButton(window->FindWindow(kIdMonitor));
        CMonitorListDlg* pTable = window->m_pMonitorListDlg;
        if (pTable == nullptr || !WaitUntilPlaced(pTable)) {
            ADD_FAILURE() << "no monitor table";
            return nullptr;
        }
        // Below the main window's buttons, so that they stay free.
        const wxRect main = OnScreen(window);
        wxWindow* pExit = window->FindWindow(kIdExit);
        pTable->Move(main.x + main.width / 3,
                     pExit->ClientToScreen(wxPoint(0, pExit->GetSize().y)).y + 10);
        WaitUntilPlaced(pTable);
        EXPECT_TRUE(OnScreen(pTable).Intersects(main));
        return pTable;
    }

    wxWeakRef<COstrelDlg> window;
};

// The boxes of Load, with the file chooser cancelled and with a file chosen,
// belong to the table: transient for it, centred on it, and above it after a
// click on it.
TEST_F(ModalFrontTest, LoadBoxesBelongToTheMonitorTable) {
    CMonitorListDlg* pTable = TableOverTheWindow();
    ASSERT_NE(pTable, nullptr);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string sFile = std::string(cwd) + "/points.xml";
    ASSERT_TRUE(pTable->Model().SaveMonitorList(sFile));

    const struct {
        const char* pszCase;
        std::function<void()> inChooser;
        unsigned iText;
    } cases[] = {
        {"cancelled", [] { Key(WXK_ESCAPE); }, 344},
        {"file chosen",
         [&] {
             // The chooser's location field, then the path.
             Key('l', wxMOD_CONTROL);
             wxUIActionSimulator().Text(sFile.c_str());
             Key(WXK_RETURN);
         },
         345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        RunModalSteps(
            [&] { ClickButton(pTable->FindWindow(CMonitorListDlg::kLoadID)); },
            {{Is<wxFileDialog>, [&](wxDialog*) { c.inChooser(); }},
             {Is<wxGenericMessageDialog>, [&](wxDialog* pBox) {
                  EXPECT_EQ(static_cast<wxGenericMessageDialog*>(pBox)->GetMessage().ToStdString(),
                            LoadResString(c.iText));
                  EXPECT_EQ(TransientFor(XWindow(pBox)), XWindow(pTable));
                  const wxRect box = OnScreen(pBox);
                  const wxRect table = OnScreen(pTable);
                  EXPECT_LE(
                      std::abs(box.GetLeft() + box.GetRight() - table.GetLeft() - table.GetRight()),
                      8)
                      << box << " on " << table;
                  ExpectBoxAboveItsOwnerAfterAClick(pBox, pTable);
                  if (c.iText == 345) {
                      SaveScreenshot("load_box_above_monitor_table");
                  }
                  ClickButton(pBox->FindWindow(wxID_OK));
              }}});
    }
}

// Each modal window opened from the main window while the monitor table
// overlaps it comes back above the table when the table is clicked.
TEST_F(ModalFrontTest, AModalWindowStaysAboveTheTableItBlocks) {
    std::vector<std::string> vBoxes;  // boxes after the write: answered here
    SetMessageBoxSink([&](const std::string& text, int) {
        vBoxes.push_back(text);
        return IDOK;
    });
    // A present value to write, recorded as the engine records it.
    const uint8_t ip[4] = {198, 51, 100, 7};
    CBACnetDevice* pDevice = window->Engine().m_DeviceList.RecordDevice(12, 0, NetworkType::kIP, ip,
                                                                        nullptr, nullptr, 0);
    ASSERT_NE(pDevice, nullptr);
    pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY] = 1;
    window->AddDevice(12, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
    CBACnetElement* pElement = CBACnetDeviceList::RecordElement(pDevice, 2, 3);
    ASSERT_NE(pElement, nullptr);
    window->AddElement(pDevice, 2, 3);
    pElement->SetProperty(85, "21.500000");
    TreeItem presentValue = window->AddProperty(pDevice, pElement, 85, "21.500000");
    ASSERT_NE(presentValue, nullptr);

    CMonitorListDlg* pTable = TableOverTheWindow();
    ASSERT_NE(pTable, nullptr);
    const struct {
        const char* pszWindow;
        std::function<void()> open;
        std::function<bool(wxDialog*)> isIt;
    } cases[] = {
        {"settings sheet", [&] { ClickButton(window->FindWindow(kIdSettings)); },
         Is<CSettingsSheet>},
        {"write dialog",
         [&] {
             // As the tree's popup sends its "Write".
             window->TreeView().SelectItem(presentValue);
             window->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, kIdTreeWrite));
         },
         Is<CWriteDlg>},
        {"FYI box", [&] { ClickButton(window->FindWindow(kIdReport)); }, Is<CLockingFYIMessageBox>},
        {"About", [&] { ClickButton(window->FindWindow(kIdAbout)); }, Is<CAboutDlg>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWindow);
        RunModalSteps(c.open, {{c.isIt, [&](wxDialog* pModal) {
                                    ExpectAboveAfterAClickOn(pModal, pTable);
                                    std::string sShot = std::string(c.pszWindow) + " above table";
                                    std::replace(sShot.begin(), sShot.end(), ' ', '_');
                                    SaveScreenshot(sShot);
                                    Key(WXK_ESCAPE);
                                }}});
    }
}

// After Load or Save, with the file chooser and the box closed by Esc, the
// table is the active window again with the focus on the button: the next Esc
// is the table's, and the main window stays.
TEST_F(ModalFrontTest, FocusComesBackToTheTableButtonAfterItsBox) {
    ASSERT_TRUE(FocusOn(window->FindWindow(kIdMonitor), Pump));
    Key(' ');
    ASSERT_TRUE(PumpUntil([&] { return window->IsMonitorTableShown(); }));
    CMonitorListDlg* pTable = window->m_pMonitorListDlg;
    WaitUntilPlaced(pTable);
    ASSERT_TRUE(PumpUntil([&] { return IsActive(pTable); }));

    const struct {
        int iButton;
        unsigned iText;
    } cases[] = {{CMonitorListDlg::kLoadID, 344}, {CMonitorListDlg::kSaveID, 346}};
    for (const auto& c : cases) {
        wxWindow* pButton = pTable->FindWindow(c.iButton);
        SCOPED_TRACE(pButton->GetName().ToStdString());
        ASSERT_TRUE(FocusOn(pButton, Pump));
        RunModalSteps(
            [] { Key(' '); },
            {{Is<wxFileDialog>, [](wxDialog*) { Key(WXK_ESCAPE); }},
             {Is<wxGenericMessageDialog>, [&](wxDialog* pBox) {
                  EXPECT_EQ(static_cast<wxGenericMessageDialog*>(pBox)->GetMessage().ToStdString(),
                            LoadResString(c.iText));
                  Key(WXK_ESCAPE);
              }}});
        EXPECT_TRUE(PumpUntil([&] { return IsActive(pTable) && pButton->HasFocus(); }))
            << "table active: " << IsActive(pTable) << ", main window active: " << IsActive(window);
    }
    Key(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !pTable->IsShown(); }));
    EXPECT_FALSE(window->IsShutDownStarted());
}

// A box that no window raised (a timer's), opened while another program is
// active, gives the focus back to no control. An earlier box closed on the
// About button gave the focus back to it, but the focus moved on to the tree
// since: on About, the next Space would open About.
TEST_F(ModalFrontTest, ABoxOpenedWithoutFocusGivesNoOldFocusBack) {
    wxTimer tick;  // raises a box as a timer tick of the main window does
    tick.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        CBoxOwnerScope raisedByNoWindow(nullptr);
        MessageAndLog("%s", "A box of a timer");
    });
    wxWindow* pAbout = window->FindWindow(kIdAbout);
    ASSERT_TRUE(FocusOn(pAbout, Pump));
    RunModalSteps([&] { tick.StartOnce(10); },
                  {{Is<wxGenericMessageDialog>, [](wxDialog*) { Key(WXK_ESCAPE); }}});
    ASSERT_TRUE(PumpUntil([&] { return IsActive(window) && pAbout->HasFocus(); }));

    // A click on the tree's first row, then another program's window, away
    // from the main window, is made active.
    wxTreeCtrl* pTree = window->Tree();
    wxRect row;
    wxTreeItemIdValue cookie;
    ASSERT_TRUE(
        pTree->GetBoundingRect(pTree->GetFirstChild(pTree->GetRootItem(), cookie), row, true));
    ClickIn(pTree, Pump, wxPoint(row.x + 10, row.y + row.height / 2));
    ASSERT_TRUE(PumpUntil([&] { return pTree->HasFocus(); }));
    {
        const wxSize screen = wxGetDisplaySize();
        CForeignWindow other(screen.x - 110, screen.y - 70, 100, 60);
        ASSERT_TRUE(PumpUntil([&] {
            other.Activate();
            Pump(50);
            return ActiveWindow() == other.Id() && wxWindow::FindFocus() == nullptr;
        }));
        // The box, closed by a click: the window manager may leave it inactive.
        RunModalSteps([&] { tick.StartOnce(10); },
                      {{Is<wxGenericMessageDialog>,
                        [](wxDialog* pBox) { ClickButton(pBox->FindWindow(wxID_OK)); }, false}});
    }

    // The other program's window closed: the main window is active again,
    // with the focus where it was.
    ASSERT_TRUE(PumpUntil([&] { return IsActive(window) && wxWindow::FindFocus() != nullptr; }));
    EXPECT_EQ(wxWindow::FindFocus(), pTree)
        << "the focus is on " << wxWindow::FindFocus()->GetName().ToStdString();
}

}  // namespace
