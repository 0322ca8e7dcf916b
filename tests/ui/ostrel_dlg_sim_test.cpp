// The real main window against simulated devices: the window runs on side A of
// a namespace pair the test creates (entered after the display opened), the
// simulator on side B.
#include <wx/gauge.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "gui_helpers.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "tests/engine_e2e/sim_fixture.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

const char* kThreeDevices = R"([
  {"instance": 1001, "name": "AHU-1", "address": "198.51.100.2",
   "objects": [{"type": 0, "instance": 1, "name": "Supply temp",
                "properties": {"85": {"type": "real", "value": 21.5}}},
               {"type": 3, "instance": 2}, {"type": 17, "instance": 1}]},
  {"instance": 1002, "name": "VAV-2", "address": "198.51.100.3",
   "objects": [{"type": 2, "instance": 7}, {"type": 19, "instance": 1}]},
  {"instance": 1003, "name": "Boiler", "address": "198.51.100.4", "objects": []}
])";

const char* kMuteAndFine =
    R"([{"instance": 3, "name": "Mute", "address": "198.51.100.2", "silentReads": true},
        {"instance": 4, "name": "Fine", "address": "198.51.100.3"}])";

std::string ReadWholeFile(const std::string& sPath) {
    std::ifstream in(sPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A branch of the tree as text, one item per line indented by two blanks per
// level, "Last Updated" times masked: the form of the engine's expected trees.
void BranchText(ITreeView& tree, TreeItem item, int iDepth, std::string& sOut) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
        std::string sLabel = tree.GetItemText(item);
        if (sLabel.rfind("Last Updated: ", 0) == 0) {
            sLabel = "Last Updated: <time>";
        }
        sOut += std::string(2 * iDepth, ' ') + sLabel + "\n";
        BranchText(tree, tree.GetChildItem(item), iDepth + 1, sOut);
    }
}

std::string RootLabels(ITreeView& tree) {
    std::string sOut;
    for (TreeItem item = tree.GetChildItem(nullptr); item; item = tree.GetNextSiblingItem(item)) {
        sOut += tree.GetItemText(item).substr(0, 8) + "\n";
    }
    return sOut;
}

class WindowSimTest : public SimTest {
protected:
    void OpenWindow(std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> settings = {
            {"Debug", "1"},
            {"bShowModeDlgOnStart", "0"},
            {"bEnabledBACnetIP", "1"},
            {"bEnabledBACnetEth", "0"},
            {"bEnabledBACnetMSTP", "0"},
            {"AutoUpdate", "0"},
            {"lCheckForResponseTime", "10"},
            {"LockingFYIMessageBox_276", "1"},
            {"csSelectedDeviceName", "rpcap://" + rig.A().csInterface}};
        settings.merge(extra);
        std::ofstream out("settings.ini");
        out << "[Ostrel]\n";
        for (const auto& entry : settings) {
            out << entry.first << "=" << entry.second << "\n";
        }
        out.close();
        CKelvaneCom::SetClosing(false);
        pDlg = new COstrelDlg(nullptr);
        pDlg->Show();
        ASSERT_TRUE(PumpUntil([this] { return pDlg && pDlg->IsStartedUp(); }, 10000));
        ASSERT_NE(pDlg->Engine().m_pCapture, nullptr);
        ASSERT_TRUE(WaitUntilPlaced(pDlg));
    }

    void TearDown() override {
        if (pDlg && !pDlg->IsShutDownStarted()) {
            pDlg->OnExit();
        }
        EXPECT_TRUE(PumpUntil([this] { return !pDlg; }, 10000));
        CKelvaneCom::SetClosing(false);
        SimTest::TearDown();
    }

    void Click(int iID) { ClickIn(pDlg->FindWindow(iID), Pump); }

    // Clicks Refresh and waits until the refresh has ended.
    void RefreshAndWait(size_t iDevices) {
        Click(kIdRefresh);
        ASSERT_TRUE(PumpUntil(
            [&] {
                return pDlg->Engine().m_DeviceList.vDevices.size() >= iDevices &&
                       !pDlg->Engine().IsBusy() && pDlg->Tree()->IsEnabled();
            },
            60000));
    }

    wxWeakRef<COstrelDlg> pDlg;
};

TEST_F(WindowSimTest, RefreshFillsTheRealTree) {
    StartSim(kThreeDevices);
    OpenWindow();
    RefreshAndWait(3);
    std::string sTree;
    CWxTreeView& tree = pDlg->TreeView();
    TreeItem root = pDlg->DeviceTree().FindTreeItem(tree.GetChildItem(nullptr), "BACnet IP");
    ASSERT_NE(root, nullptr);
    sTree = tree.GetItemText(root) + "\n";
    BranchText(tree, tree.GetChildItem(root), 1, sTree);
    EXPECT_EQ(sTree,
              ReadWholeFile(OSTREL_SOURCE_DIR "/tests/engine_e2e/expected_three_devices.txt"));
    pDlg->ExpandAllItemsInBACnetTree(nullptr);
    pDlg->ShowTreeItem(root);
    SaveScreenshot("main_window_refresh");
}

// Whether a pixel is of the progress bar's fill (a saturated blue).
bool IsFill(const unsigned char* p) {
    return p[2] > 180 && p[0] < 120 && p[2] - p[0] > 100;
}

// Pixels of the fill in a screen area.
int FillPixels(const wxRect& area) {
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(CaptureScreen(area.x, area.y, area.width, area.height, rgb));
    int iCount = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        iCount += IsFill(&rgb[i]) ? 1 : 0;
    }
    return iCount;
}

// Columns of the area with fill in them (the theme draws the bar as a thin line).
int FillWidth(const wxRect& area) {
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(CaptureScreen(area.x, area.y, area.width, area.height, rgb));
    int iColumns = 0;
    for (int x = 0; x < area.width; x++) {
        for (int y = 0; y < area.height; y++) {
            if (IsFill(&rgb[(static_cast<size_t>(y) * area.width + x) * 3])) {
                iColumns++;
                break;
            }
        }
    }
    return iColumns;
}

// One second into a Refresh the bar shows its new run from the start, at the
// window's present size: not the last run's full bar, nor its size before the
// window was made larger while it was hidden.
TEST_F(WindowSimTest, ProgressBarOneSecondIntoARefresh) {
    StartSim(kThreeDevices);
    OpenWindow();
    wxGauge* pBar = pDlg->ProgressBar();
    // A run that ends full and hides (its timer steps it on every 100 ms).
    pDlg->StartProgressBar(10000);
    for (int i = 0; i < 94; i++) {
        pDlg->StepProgressBar();
    }
    Pump(200);
    const wxRect oldBar(pBar->ClientToScreen(wxPoint(0, 0)), pBar->GetClientSize());
    ASSERT_GT(FillWidth(oldBar), oldBar.width * 9 / 10);
    ASSERT_TRUE(PumpUntil([&] { return !pBar->IsShown(); }));
    pDlg->SetSize(pDlg->GetSize() + wxSize(200, 120));
    Pump(500);

    wxStopWatch watch;
    bool bChecked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (bChecked || watch.Time() < 1000 || pDlg->WaitDepth() == 0) {
            return;
        }
        bChecked = true;
        const wxRect bar(pBar->ClientToScreen(wxPoint(0, 0)), pBar->GetClientSize());
        EXPECT_GT(bar.width, oldBar.width + 150);
        EXPECT_LT(FillWidth(bar), bar.width * 4 / 10) << "the bar one second into ten";
        // Where the bar was before the window grew, the tree shows.
        EXPECT_EQ(FillPixels(oldBar), 0);
        SaveScreenshot("progress_bar_one_second_into_refresh");
    });
    timer.Start(50);
    watch.Start();
    Click(kIdRefresh);
    ASSERT_TRUE(PumpUntil([&] { return bChecked && !pDlg->Engine().IsBusy(); }, 60000));
    timer.Stop();
}

// Clear object list and Exit, each chosen while the refresh waits for a device
// that does not answer: nothing is used after its deletion, the shut-down runs
// once, and after the clear the tree starts again from its notes.
TEST_F(WindowSimTest, ClearAndExitDuringARefreshWait) {
    StartSim(kMuteAndFine);
    for (const bool bExit : {false, true}) {
        SCOPED_TRACE(bExit ? "Exit" : "Clear object list");
        unlink("Debuglog.txt");
        OpenWindow();
        bool bDone = false;
        // The window repaints inside the wait: a tree invalidated there is painted
        // before the wait ends.
        int iPaints = 0;
        int iPaintsAtRefresh = -1;
        pDlg->Tree()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            iPaints++;
            event.Skip();
        });
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (bDone || !pDlg || pDlg->WaitDepth() == 0 || !g_Options.bWaitingForResponse) {
                return;
            }
            if (iPaintsAtRefresh < 0) {
                iPaintsAtRefresh = iPaints;
                pDlg->Tree()->Refresh();
                return;
            }
            if (iPaints == iPaintsAtRefresh) {
                return;
            }
            bDone = true;
            if (bExit) {
                Click(kIdExit);
            } else {
                wxCommandEvent event(wxEVT_MENU, kIdMenuClearObjectList);
                pDlg->GetEventHandler()->ProcessEvent(event);
            }
        });
        timer.Start(20);
        Click(kIdRefresh);
        ASSERT_TRUE(PumpUntil([&] { return bDone && (!pDlg || !pDlg->Engine().IsBusy()); }, 60000));
        timer.Stop();
        if (bExit) {
            ASSERT_TRUE(PumpUntil([&] { return !pDlg; }, 10000));
            std::string sLog = ReadWholeFile("Debuglog.txt");
            size_t at = sLog.find("FYI. #008 - System shutting down");
            EXPECT_NE(at, std::string::npos);
            EXPECT_EQ(sLog.find("FYI. #008", at + 1), std::string::npos);
            continue;
        }
        Pump(100);
        EXPECT_TRUE(pDlg->Engine().m_DeviceList.vDevices.empty());
        EXPECT_EQ(RootLabels(pDlg->TreeView()), "FYI #324\nFYI #330\n");
        RefreshAndWait(2);
        TreeItem root =
            pDlg->DeviceTree().FindTreeItem(pDlg->TreeView().GetChildItem(nullptr), "BACnet IP");
        ASSERT_NE(root, nullptr);
        std::string sTree;
        BranchText(pDlg->TreeView(), pDlg->TreeView().GetChildItem(root), 1, sTree);
        EXPECT_NE(sTree.find("Device 4 - Fine"), std::string::npos) << sTree;
        pDlg->OnExit();
        ASSERT_TRUE(PumpUntil([&] { return !pDlg; }, 10000));
    }
}

// Counts the paints of a window and of every window inside it that is not a
// top-level window of its own (the list of the Monitor Table paints in a child).
void CountPaints(wxWindow* pWindow, const std::function<void()>& onPaint) {
    pWindow->Bind(wxEVT_PAINT, [onPaint](wxPaintEvent& event) {
        onPaint();
        event.Skip();
    });
    for (wxWindow* pChild : pWindow->GetChildren()) {
        if (!pChild->IsTopLevel()) {
            CountPaints(pChild, onPaint);
        }
    }
}

// A monitored device falls silent: every read of the table's poll waits out
// its time-out. A timer that the waits dispatch invalidates the main window and
// the Monitor Table; both must be painted while a wait still runs.
TEST_F(WindowSimTest, MainWindowAndMonitorTableRepaintWhileADeviceIsSilent) {
    StartSim(R"([{"instance": 8, "name": "M", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1,
                               "properties": {"85": {"type": "real", "value": 1.5}}},
                              {"type": 0, "instance": 2,
                               "properties": {"85": {"type": "real", "value": 1.5}}}]}])");
    std::ofstream("points_list.xml") << R"(<object_list><settings></settings>
        <properties><property id='85' /></properties><object>
        <point device='8' network='0' network_type='0' ip_address='198.51.100.2'
               object_type='0' instance_number='1' />
        <point device='8' network='0' network_type='0' ip_address='198.51.100.2'
               object_type='0' instance_number='2' />
        </object></object_list>)";
    OpenWindow({{"iMonitorList_refresh_interval", "1"}});
    unlink("points_list.xml");
    wxCommandEvent show(wxEVT_MENU, kIdMenuMonitorTable);
    pDlg->GetEventHandler()->ProcessEvent(show);
    ASSERT_TRUE(PumpUntil([&] { return pDlg->IsMonitorTableShown(); }));
    CMonitorListDlg* pTable = pDlg->m_pMonitorListDlg;
    // The first poll is answered: the device was there.
    auto rowShows = [&](const char* pszText) {
        for (int i = 0; i < pTable->List().GetColumnCount(); i++) {
            if (pTable->List().GetItemText(0, i).find(pszText) != wxString::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return rowShows("1.5"); }, 20000));

    SignalSim(SIGUSR1);  // every answer stops
    auto inWait = [&] { return pDlg && pDlg->WaitDepth() > 0 && g_Options.bWaitingForResponse; };
    int iMainPaints = 0;
    int iTablePaints = 0;
    CountPaints(pDlg, [&] { iMainPaints += inWait() ? 1 : 0; });
    CountPaints(pTable, [&] { iTablePaints += inWait() ? 1 : 0; });
    int iRefreshes = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (inWait()) {
            iRefreshes++;
            pDlg->Refresh();
            pTable->Refresh();
        }
    });
    timer.Start(50);
    EXPECT_TRUE(PumpUntil([&] { return iMainPaints >= 5 && iTablePaints >= 5; }, 30000))
        << iMainPaints << " paints of the main window and " << iTablePaints
        << " of the table in waits, after " << iRefreshes << " invalidations in waits";
    timer.Stop();
    SaveScreenshot("silent_device_waits");
}

}  // namespace
