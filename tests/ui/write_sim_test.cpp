// The write command end to end: the real main window (side A of a namespace
// pair) writes to the simulator (side B) through the tree's popup "Write" and
// the dialog, driven by keys and clicks.
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <fstream>
#include <functional>
#include <map>

#include "core/logging.h"
#include "gui_helpers.h"
#include "tests/engine_e2e/sim_fixture.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/write_dlg_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

// One simulated device, instance 1200, with three objects; only the type 2, instance 3 object
// carries a value of its own (3), which the tree later shows as "Analog-value [3]" with
// "present_value: 3.000000".
const char* kWritable = R"([
  {"instance": 1200, "name": "Plant", "address": "198.51.100.2",
   "objects": [{"type": 2, "instance": 3, "properties": {"85": {"type": "real", "value": 3}}},
               {"type": 4, "instance": 2}, {"type": 0, "instance": 1}]}
])";

// Every test must run OpenAndReadTheDevice first: WriteThroughTheTree, Element and
// PresentValueLabel all need the window open and the device read into the tree. TearDown closes
// whatever window is still open.
class WriteSimTest : public SimTest {
protected:
    void OpenWindow() {
        // The settings file is written before the window is made, so the window reads it at
        // startup: only the IP link is on, automatic update is off, and the capture device is side
        // A's interface.
        std::ofstream out("settings.ini");
        out << "[Ostrel]\nDebug=1\nbShowModeDlgOnStart=0\nbEnabledBACnetIP=1\nbEnabledBACnetEth=0\n"
               "bEnabledBACnetMSTP=0\nAutoUpdate=0\nlCheckForResponseTime=10\n"
               "LockingFYIMessageBox_276=1\ncsSelectedDeviceName=rpcap://"
            << rig.A().csInterface << "\n";
        out.close();
        // The web client's closing flag is cleared before each window, and cleared again in
        // TearDown, so every test starts with it off.
        CKelvaneCom::SetClosing(false);
        pDlg = new COstrelDlg(nullptr);
        pDlg->Show();
        // pDlg is a weak reference, so the check also copes with the window being destroyed during
        // startup.
        ASSERT_TRUE(PumpUntil([this] { return pDlg && pDlg->IsStartedUp(); }, 10000));
        WaitUntilPlaced(pDlg);
        // Every message box is recorded in vBoxes and answered with OK, so no box blocks the test;
        // rows compare vBoxes afterwards.
        SetMessageBoxSink([this](const std::string& text, int) {
            vBoxes.push_back(text);
            return IDOK;
        });
        // The popup's "Write" is chosen as soon as the menu is built.
        pDlg->m_ShowTreePopup = [this](wxMenu& menu, wxPoint) {
            int id = menu.FindItem("Write");
            ASSERT_NE(id, wxNOT_FOUND);
            // The menu command is posted with CallAfter rather than sent inside the popup hook, so
            // it runs from the event loop once the hook has returned. ASSERT_NE inside this lambda
            // leaves only the lambda.
            pDlg->CallAfter([this, id] {
                wxCommandEvent event(wxEVT_MENU, id);
                pDlg->GetEventHandler()->ProcessEvent(event);
            });
        };
    }

    // Starts the simulator and the window, refreshes, and reads every object of
    // the device.
    void OpenAndReadTheDevice() {
        StartSim(kWritable);
        OpenWindow();
        pDlg->OnRefresh();
        // Discovery may take a while: the wait lasts up to 60 s, until exactly one device is
        // listed and the engine has stopped.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return pDlg->Engine().m_DeviceList.vDevices.size() == 1 && !pDlg->Engine().IsBusy();
            },
            60000));
        CBACnetDevice* pDevice = pDlg->Engine().m_DeviceList.vDevices[0].get();
        // Each element is read so its property lines, among them the present value, appear in the
        // tree; the assertion below checks that the value from kWritable arrived.
        for (const auto& element : pDevice->vElements) {
            pDlg->Engine().GetElementsInfo(pDevice, element.get());
        }
        ASSERT_EQ(PresentValueLabel("Analog-value [3]"), "present_value: 3.000000");
    }

    // The box sink is removed first. OnExit is called only if shutdown has not already begun. The
    // weak reference turns null once the window is destroyed, and that is what the pump waits for.
    void TearDown() override {
        SetMessageBoxSink(nullptr);
        if (pDlg && !pDlg->IsShutDownStarted()) {
            pDlg->OnExit();
        }
        EXPECT_TRUE(PumpUntil([this] { return !pDlg; }, 10000));
        CKelvaneCom::SetClosing(false);
        SimTest::TearDown();
    }

    // The element's tree item under the device.
    TreeItem Element(const std::string& sLabel) {
        // Walks the path link, network, device, element one level at a time, with FindTreeItem
        // over each level's children. Once a level is missing, item stays null to the end.
        CWxTreeView& tree = pDlg->TreeView();
        TreeItem item = pDlg->DeviceTree().FindTreeItem(tree.GetChildItem(nullptr), "BACnet IP");
        for (const char* key : {"Network 0", "Device 1200", sLabel.c_str()}) {
            item = item ? pDlg->DeviceTree().FindTreeItem(tree.GetChildItem(item), key) : nullptr;
        }
        return item;
    }

    // Returns the first child line of the element that starts with "present_value: " (rfind at 0
    // is a prefix test), or "" when the element or that line is missing.
    std::string PresentValueLabel(const std::string& sElement) {
        CWxTreeView& tree = pDlg->TreeView();
        TreeItem element = Element(sElement);
        for (TreeItem item = element ? tree.GetChildItem(element) : nullptr; item;
             item = tree.GetNextSiblingItem(item)) {
            if (tree.GetItemText(item).rfind("present_value: ", 0) == 0) {
                return tree.GetItemText(item);
            }
        }
        return "";
    }

    // Right-clicks the element's present value and runs the script on the
    // write dialog it opens; returns when the command has ended. *pMark: the
    // requests sent before the dialog showed (the click's own selection reads).
    void WriteThroughTheTree(const std::string& sElement,
                             const std::function<void(wxDialog&)>& script, size_t* pMark) {
        wxTreeCtrl* pTree = pDlg->Tree();
        CWxTreeView& tree = pDlg->TreeView();
        TreeItem item = tree.GetChildItem(Element(sElement));
        while (item && tree.GetItemText(item).rfind("present_value: ", 0) != 0) {
            item = tree.GetNextSiblingItem(item);
        }
        ASSERT_NE(item, nullptr);
        // Scrolling the line into view and pumping first makes the bounding rectangle below the
        // one actually on screen.
        pTree->EnsureVisible(wxTreeItemId(item));
        Pump(50);
        wxRect rect;
        ASSERT_TRUE(pTree->GetBoundingRect(wxTreeItemId(item), rect, true));
        bool bScripted = false;
        // The write dialog is modal, so the script cannot run after the click returns. A timer
        // instead fires inside the dialog's own loop, every 50 ms. bScripted makes the script run
        // only once.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* pWindow : wxTopLevelWindows) {
                auto* pDialog = dynamic_cast<CWriteDlg*>(pWindow);
                if (!bScripted && pDialog && pDialog->IsModal() && pDialog->IsShownOnScreen()) {
                    bScripted = true;
                    Pump(150);
                    *pMark = Requests().size();
                    script(*pDialog);
                }
            }
        });
        timer.Start(50);
        // Right-clicks 10 px into the label, at half its height.
        ClickIn(pTree, Pump, wxPoint(rect.x + 10, rect.y + rect.height / 2), wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(PumpUntil([&] { return bScripted && !pDlg->Engine().IsBusy(); }, 20000));
        Pump(300);  // the re-read's answer
        // The timer and its handler refer to this function's locals, so the timer is stopped
        // before they go out of scope.
        timer.Stop();
    }

    // Requests sent to the simulator since the mark, from the service choice on.
    std::vector<std::string> ServicesSince(size_t iMark) {
        // Copies every request from iMark to the end; a mark at or past the end gives an empty
        // list.
        std::vector<std::string> out;
        std::vector<std::string> all = Requests();
        for (size_t i = iMark; i < all.size(); ++i) {
            out.push_back(all[i].substr(10));  // NPDU 0104, then 00 05 and the invoke id
        }
        return out;
    }

    // A weak reference so tests and TearDown can tell that the window has been destroyed.
    wxWeakRef<COstrelDlg> pDlg;
    std::vector<std::string> vBoxes;
};

// Clicks into the control, waits for focus, then selects all so the typed keys replace the old
// text. The wait ends only when the value equals the text exactly. The control must be a
// wxTextCtrl.
void TypeInto(wxWindow* pControl, const char* pszText) {
    ClickIn(pControl, Pump, wxPoint(8, 8));
    ASSERT_TRUE(PumpUntil([&] { return pControl->HasFocus(); }));
    wxUIActionSimulator sim;
    auto* pText = dynamic_cast<wxTextCtrl*>(pControl);
    pText->SelectAll();
    sim.Text(pszText);
    ASSERT_TRUE(PumpUntil([&] { return pText->GetValue() == pszText; }));
}

void Press(wxWindow* pButton) {
    // Clicks the button without waiting for what it does; 50 ms of pumping is all.
    ClickIn(pButton, Pump, wxPoint(8, 8));
    Pump(50);
}

TEST_F(WriteSimTest, WritesThroughTheTreePopupAndTheDialog) {
    ASSERT_NO_FATAL_FAILURE(OpenAndReadTheDevice());

    // The re-read each row expects last, after its write or after no write at all.
    const std::string kReadAV3 = "0e0c008000031e09081f";
    const std::string kReadBO2 = "0e0c010000021e09081f";
    const std::string kReadAI1 = "0e0c000000011e09081f";
    // One write through the tree: the priority stored beforehand, the dialog script, the requests
    // expected after the mark, the prefixes of the expected boxes, and the element's tree line
    // afterwards.
    struct Row {
        const char* pszElement;
        int iStoredPriority;
        std::function<void(wxDialog&)> script;
        std::vector<std::string> services;
        std::vector<std::string> boxes;
        std::string csTreeAfter;
    } rows[] = {
        {"Analog-value [3]",
         8,
         [](wxDialog& dialog) {
             // Shown as the tree holds it; " 5 Critical Equopment Control" by keys.
             EXPECT_EQ(
                 dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CWriteDlg::IDC_VALUE))->GetValue(),
                 "3.000000");
             TypeInto(dialog.FindWindow(CWriteDlg::IDC_VALUE), "42.25");
             auto* pPriority =
                 dynamic_cast<wxComboBox*>(dialog.FindWindow(CWriteDlg::IDC_PRIORITY));
             pPriority->SetFocus();
             ASSERT_TRUE(PumpUntil([&] { return pPriority->HasFocus(); }));
             wxUIActionSimulator sim;
             // Each Up key is waited for until the combobox value changes. From the stored 8,
             // three steps up give priority 5.
             for (int i = 0; i < 3; ++i) {
                 const wxString csBefore = pPriority->GetValue();
                 sim.Char(WXK_UP);
                 EXPECT_TRUE(PumpUntil([&] { return pPriority->GetValue() != csBefore; }));
             }
             EXPECT_EQ(pPriority->GetValue(), " 5 Critical Equopment Control");
             Press(dialog.FindWindow(wxID_OK));
         },
         {"0f0c0080000319553e44422900003f4905", kReadAV3},
         {},
         "present_value: 42.250000"},
        {"Binary-output [2]",
         11,
         [](wxDialog& dialog) {
             EXPECT_EQ(
                 dynamic_cast<wxComboBox*>(dialog.FindWindow(CWriteDlg::IDC_PRIORITY))->GetValue(),
                 "11");
             TypeInto(dialog.FindWindow(CWriteDlg::IDC_VALUE), "1");
             Press(dialog.FindWindow(wxID_OK));
         },
         {"0f0c0100000219553e91013f490b", kReadBO2},
         {},
         "present_value: 1"},
        {"Analog-value [3]",
         8,
         [this](wxDialog& dialog) {
             // Text that is not a number is refused: the dialog stays modal with one box, then
             // Cancel closes it. Only the re-read is sent, and the tree keeps 42.25.
             TypeInto(dialog.FindWindow(CWriteDlg::IDC_VALUE), "abc");
             Press(dialog.FindWindow(wxID_OK));
             EXPECT_TRUE(dialog.IsModal());
             EXPECT_EQ(vBoxes, std::vector<std::string>{"Please enter a number."});
             vBoxes.clear();
             Press(dialog.FindWindow(wxID_CANCEL));
         },
         {kReadAV3},
         {},
         "present_value: 42.250000"},
        {"Analog-value [3]",
         8,
         [](wxDialog& dialog) { Press(dialog.FindWindow(wxID_CANCEL)); },
         {kReadAV3},
         {},
         "present_value: 42.250000"},
        {"Analog-input [1]",
         8,
         [](wxDialog& dialog) {
             // The simulator refuses this write. The box must start with the error text and name
             // write_access_denied, and the tree keeps the object's old value.
             TypeInto(dialog.FindWindow(CWriteDlg::IDC_VALUE), "5");
             Press(dialog.FindWindow(wxID_OK));
         },
         {"0f0c0000000119553e4440a000003f4908", kReadAI1},
         {"ERR. #041 - An error has occurred while trying to write to this property"},
         "present_value: 21.500000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszElement + std::string(" ") + row.csTreeAfter);
        // Each row sets the stored priority first, so the dialog opens with it, as the "11" check
        // in the second row shows.
        g_Options.iWritePriorty = row.iStoredPriority;
        vBoxes.clear();
        size_t iMark = 0;
        WriteThroughTheTree(row.pszElement, row.script, &iMark);
        EXPECT_EQ(ServicesSince(iMark), row.services);
        // Checking the counts first keeps the indexing below within both vectors.
        ASSERT_EQ(vBoxes.size(), row.boxes.size());
        for (size_t i = 0; i < vBoxes.size(); ++i) {
            EXPECT_EQ(vBoxes[i].rfind(row.boxes[i], 0), 0u) << vBoxes[i];
            EXPECT_NE(vBoxes[i].find("write_access_denied"), std::string::npos) << vBoxes[i];
        }
        EXPECT_EQ(PresentValueLabel(row.pszElement), row.csTreeAfter);
    }
    SaveScreenshot("write_end_to_end");
}

// The monitor table's poll brings a value newer than the last read through the
// tree: the tree line shows it, and Write opens with it.
TEST_F(WriteSimTest, WriteOpensWithTheValueTheTablePolled) {
    ASSERT_NO_FATAL_FAILURE(OpenAndReadTheDevice());
    // Expanded now: an expansion reads the object again, and the write below
    // must find the line as the poll left it.
    wxTreeItemId element(Element("Analog-value [3]"));
    pDlg->Tree()->EnsureVisible(pDlg->Tree()->GetLastChild(element));
    // Each expansion reads once its notification has returned: done when no
    // read runs and none came since the last look.
    size_t iSeen = 0;
    // The pump is quiet only when no request has arrived since the previous look and the engine is
    // idle. The first look never passes unless no request at all has been made.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const size_t iNow = Requests().size();
            const bool bQuiet = iNow == iSeen && !pDlg->Engine().IsBusy();
            iSeen = iNow;
            return bQuiet;
        },
        20000));

    pDlg->Tree()->SelectItem(element);
    // The selected element goes into the monitor table, whose poll later fetches the changed
    // value.
    pDlg->OnAddToMonitorList();
    ASSERT_TRUE(pDlg->IsMonitorTableShown());
    // Another client writes 17.25 to the device.
    std::ofstream(std::string("sim-") + std::to_string(getpid()) + ".json.changes")
        << R"([{"device": 1200, "object": [2, 3], "property": 85,
                "value": {"type": "real", "value": 17.25}}])";
    // The temporary stream is destroyed at the end of its statement, so the changes file is
    // complete and closed before the signal goes to the simulator.
    SignalSim(SIGHUP);
    // The present value is the first column after the table's fixed columns.
    const size_t kPresentValueColumn = kMonitorFixedColumns + 1;
    ASSERT_TRUE(PumpUntil(
        [&] { return pDlg->m_MonitorList.CellText(0, kPresentValueColumn) == "17.250000"; },
        30000));
    ASSERT_TRUE(PumpUntil([&] { return !pDlg->Engine().IsBusy(); }, 10000));
    pDlg->HideMonitorTable();
    // The tree line carries the polled value with no read through the tree.
    EXPECT_EQ(PresentValueLabel("Analog-value [3]"), "present_value: 17.250000");

    size_t iMark = 0;
    std::string sShown;
    WriteThroughTheTree(
        "Analog-value [3]",
        [&](wxDialog& dialog) {
            sShown = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CWriteDlg::IDC_VALUE))
                         ->GetValue()
                         .ToStdString();
            SaveScreenshot("write_dialog_polled_value");
            Press(dialog.FindWindow(wxID_CANCEL));
        },
        &iMark);
    EXPECT_EQ(sShown, "17.250000");
    // front() is evaluated only when the expectation fails, that is, when vBoxes holds at least
    // one box.
    EXPECT_TRUE(vBoxes.empty()) << vBoxes.front();
}

}  // namespace
