// Runs under xvfb-run: the monitor table window and its settings page, driven
// by simulated clicks and keys.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../bacnet/debug_log.h"
#include "core/logging.h"
#include "core/strings.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "monitor/settings_monitor_list_ui.h"
#include "tests/gui_click.h"
#include "tests/gui_environment.h"
#include "tests/gui_screenshot.h"
#include "tests/gui_wait.h"

namespace {

// Addresses handed to AddPoint: kIP for the IP points, kMAC for the Ethernet and MS/TP points.
const uint8_t kIP[4] = {198, 51, 100, 2};
const uint8_t kMAC[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// Clicks a point of the window's client area, with Ctrl held when asked.
void ClickAt(wxWindow* window, wxPoint point, bool bControl = false) {
    // PointAt moves the pointer onto the point, pumping events with Pump; when it fails no click
    // is made, and the caller's later expectations report the miss.
    if (!PointAt(window, Pump, point))
        return;
    wxUIActionSimulator sim;
    // Holding Ctrl around the click makes a multiple-selection list add the row to its selection
    // instead of replacing it.
    if (bControl)
        sim.KeyDown(WXK_CONTROL);
    sim.MouseClick();
    if (bControl)
        sim.KeyUp(WXK_CONTROL);
    // Gives the click's events 60 ms to be handled before the caller looks at the result.
    Pump(60);
}

void ClickWindow(wxWindow* window) {
    // ASSERT_NE ends only this helper on a null window, e.g. when FindWindow does not know an
    // identifier; the test goes on with the failure recorded.
    ASSERT_NE(window, nullptr);
    ClickAt(window, wxDefaultPosition);
}

// Clicks rows of a report list, the first plainly and the others with Ctrl.
void ClickRows(wxListCtrl& list, const std::vector<long>& rows) {
    // Only the first row is clicked without Ctrl, so it clears any earlier selection and the rest
    // add to it: {1, 2, 3} leaves exactly those three rows selected.
    bool bFirst = true;
    for (long row : rows) {
        // A row scrolled out of sight has no usable rect, so it is scrolled in and events are
        // pumped before GetItemRect reads its position.
        list.EnsureVisible(row);
        Pump(30);
        wxRect rect;
        ASSERT_TRUE(list.GetItemRect(row, rect));
        // The point is 20 pixels in from the row's left edge and half its height down, inside the
        // row.
        ClickAt(&list, rect.GetPosition() + wxPoint(20, rect.height / 2), !bFirst);
        bFirst = false;
    }
}

// Texts of one row in column order, so a whole row can be compared at once.
std::vector<std::string> ListRow(wxListCtrl& list, long row) {
    std::vector<std::string> texts;
    for (int c = 0; c < list.GetColumnCount(); c++)
        texts.push_back(list.GetItemText(row, c).ToStdString());
    return texts;
}

std::vector<std::string> ListHeaders(wxListCtrl& list) {
    std::vector<std::string> texts;
    for (int c = 0; c < list.GetColumnCount(); c++) {
        wxListItem item;
        // Without the text mask GetColumn does not fill in the header text.
        item.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(c, item);
        texts.push_back(item.GetText().ToStdString());
    }
    return texts;
}

// Every box shown while it lives; boxes answer OK.
class BoxCapture {
public:
    // While the object lives, every message box is recorded instead of shown and answered as if OK
    // were pressed, so the code after the box carries on; the sink ignores its second argument.
    BoxCapture() {
        SetMessageBoxSink([this](const std::string& sText, int) {
            vBoxes.push_back(sText);
            return IDOK;
        });
    }
    // Removes the sink again, so a BoxCapture must outlive every click whose boxes it should
    // record.
    ~BoxCapture() { SetMessageBoxSink(nullptr); }
    std::vector<std::string> vBoxes;
};

// A shown table over its own model, with a parent frame.
class MonitorDlgTest : public ::testing::Test {
protected:
    // The model member already exists here, and the dialog is built over it with the frame as
    // parent.
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "parent");
        frame->Show();
        dialog = new CMonitorListDlg(frame, model);
        dialog->Show();
        // Waits until the dialog is mapped on screen, then pumps 100 ms more before the test body
        // runs.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        Pump(100);
    }
    void TearDown() override {
        // The file picker is a static setting of CMonitorListDlg; resetting it keeps a picker that
        // captures a finished test's locals from reaching the next test.
        CMonitorListDlg::SetFilePicker(nullptr);
        // The dialog goes before its parent frame, and both go before the model member, which the
        // fixture destroys only after TearDown.
        dialog->Destroy();
        frame->Destroy();
        Pump(50);
    }
    wxListCtrl& List() { return dialog->List(); }
    void Click(int id) { ClickWindow(dialog->FindWindow(id)); }
    // at() throws on a wrong index instead of reading past a vector.
    CBACnetElement* Element(size_t device, size_t element) {
        return model.m_PointList.vDevices.at(device)->vElements.at(element).get();
    }

    CMonitorList model;
    wxFrame* frame = nullptr;
    CMonitorListDlg* dialog = nullptr;
};

TEST_F(MonitorDlgTest, RowsAsTheListShowsThem) {
    EXPECT_EQ(dialog->GetTitle(), "Monitor Table");
    EXPECT_EQ(ListHeaders(List()),
              (std::vector<std::string>{"Network", "Device", "Object Type", "Object ID",
                                        "reliability", "present_value"}));
    // Adding the same point twice still returns true; the point on network 33 also ends up in that
    // same row, as the count of 2 below shows.
    ASSERT_TRUE(model.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(model.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));  // again
    ASSERT_TRUE(
        model.AddPoint(7, 33, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));  // other network
    // The Ethernet point is added last and is listed in row 0, above the IP row.
    ASSERT_TRUE(model.AddPoint(9, 0, NetworkType::kEthernet, nullptr, kMAC, nullptr, 0, 2, 4));
    // The wait's result is ignored; the ASSERT_EQ that follows reports the count actually seen.
    PumpUntil([&] { return List().GetItemCount() == 2; });
    ASSERT_EQ(List().GetItemCount(), 2);
    // Texts as the list shows them, the trailing space of the Ethernet network name included; both
    // property cells read No-Data until a value arrives.
    EXPECT_EQ(ListRow(List(), 0), (std::vector<std::string>{"BACnet Ethernet ", "9", "Analog-value",
                                                            "4", "No-Data", "No-Data"}));
    EXPECT_EQ(ListRow(List(), 1)[0], "BACnet IP");
    // A value of the device on the other network lands in the shared row.
    CBACnetDevice* pOther = model.m_PointList.vDevices.at(1).get();
    // The second device in vDevices is the one on network 33; property 85 set on its element fills
    // the present_value column of the shared IP row.
    ASSERT_TRUE(model.UpdateCell(pOther, pOther->vElements[0].get(),
                                 pOther->vElements[0]->SetProperty(85, "21.500000")));
    // The list shows the new value only after RefreshView.
    model.RefreshView();
    EXPECT_EQ(List().GetItemText(1, 5), "21.500000");
    SaveScreenshot(dialog, "monitor_table");
}

TEST_F(MonitorDlgTest, RemoveTakesOutTheSelectedRows) {
    // Captures the debug log so the end of the test can look for a programming-bug message.
    DebugLogCapture log;
    ASSERT_TRUE(model.AddPoint(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(model.AddPoint(2, 0, NetworkType::kEthernet, nullptr, kMAC, nullptr, 0, 1, 2));
    ASSERT_TRUE(model.AddPoint(3, 0, NetworkType::kMSTP, nullptr, kMAC, nullptr, 0, 2, 3));
    ASSERT_TRUE(model.AddPoint(3, 0, NetworkType::kMSTP, nullptr, kMAC, nullptr, 0, 2, 4));
    Pump(100);
    BoxCapture boxes;
    // Remove with nothing selected shows one box and keeps all four rows.
    Click(CMonitorListDlg::kRemoveID);
    EXPECT_EQ(boxes.vBoxes, std::vector<std::string>{"Nothing Selected"});
    EXPECT_EQ(List().GetItemCount(), 4);
    // Rows top to bottom: MS/TP 4, MS/TP 3, Ethernet, IP; the lower three go.
    ClickRows(List(), {1, 2, 3});
    // Guards the Ctrl clicks: had Ctrl been lost, only one row would be selected.
    EXPECT_EQ(List().GetSelectedItemCount(), 3);
    Click(CMonitorListDlg::kRemoveID);
    // Only the row for Object ID 4 stays.
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().GetItemText(0, 3), "4");
    // Removing points empties the element lists but keeps all three devices: IP, Ethernet, and the
    // MS/TP device that held both MS/TP points.
    ASSERT_EQ(model.m_PointList.vDevices.size(), 3u);
    EXPECT_TRUE(model.m_PointList.vDevices[0]->vElements.empty());
    EXPECT_TRUE(model.m_PointList.vDevices[1]->vElements.empty());
    EXPECT_EQ(model.m_PointList.vDevices[2]->vElements.size(), 1u);
    // A Remove with rows selected shows no box of its own.
    EXPECT_EQ(boxes.vBoxes.size(), 1u);
    // The log must not contain this message, spelled as the code logs it.
    EXPECT_EQ(log.Text().find("Programing bug"), std::string::npos);
}

// Close, Esc, Enter in the list and the close box hide the table; shown
// again, it has its rows, columns and values.
TEST_F(MonitorDlgTest, HiddenAndShownAgainKeepsEverything) {
    ASSERT_TRUE(model.AddPoint(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    // Adds a third property column after reliability and present_value; its cell stays No-Data.
    model.AddPropertyColumn(77);
    ASSERT_TRUE(model.UpdateCell(model.m_PointList.vDevices[0].get(), Element(0, 0),
                                 Element(0, 0)->SetProperty(85, "1.500000")));
    model.RefreshView();
    // The four ways run in order on the same dialog, each starting from the state the previous one
    // left after showing it again.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Close", [&] { Click(wxID_OK); }},
        {"Esc",
         [&] {
             // Clicks row 0 first, so the dialog has the focus when the key is sent.
             ClickRows(List(), {0});
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
        {"Enter",
         [&] {
             ClickRows(List(), {0});
             // In the list: Enter on a focused button would press that button.
             ASSERT_TRUE(FocusOn(&List(), Pump));
             wxUIActionSimulator().Char(WXK_RETURN);
         }},
        {"close box", [&] { dialog->Close(); }},
    };
    for (const auto& [sWay, hide] : ways) {
        SCOPED_TRACE(sWay);
        // Hides the dialog; PumpUntil then waits for IsShown to turn false.
        hide();
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
        // Shown again and refreshed, the row must come back with all seven cells, the extra
        // property column and the 1.500000 value included.
        dialog->Show();
        dialog->RefreshView();
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        PumpUntil([&] { return List().GetItemCount() == 1; });
        ASSERT_EQ(List().GetItemCount(), 1);
        EXPECT_EQ(ListRow(List(), 0),
                  (std::vector<std::string>{"BACnet IP", "1", "Analog-input", "1", "No-Data",
                                            "1.500000", "No-Data"}));
    }
}

TEST_F(MonitorDlgTest, LoadAndSaveThroughThePicker) {
    ASSERT_TRUE(model.AddPoint(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    Pump(50);
    std::string sPicked;
    std::vector<bool> vAsked;
    // The picker records whether it was called for saving and returns sPicked; while sPicked is
    // empty, both buttons take the cancelled path.
    CMonitorListDlg::SetFilePicker([&](wxWindow*, bool bSave) {
        vAsked.push_back(bSave);
        return sPicked;
    });
    // Sorted names in the working folder apart from .txt files, so comparing two calls shows any
    // file written or removed.
    auto folder = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() != ".txt")  // the logs
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = folder();
    BoxCapture boxes;
    // Cancelled: neither the table nor the disk changes (but for the message log).
    Click(CMonitorListDlg::kSaveID);
    Click(CMonitorListDlg::kLoadID);
    // Each cancelled action shows one box, and the picker is asked once for saving, then once for
    // loading.
    EXPECT_EQ(boxes.vBoxes,
              (std::vector<std::string>{"Can not save points list", "Can not load points list"}));
    EXPECT_EQ(vAsked, (std::vector<bool>{true, false}));
    EXPECT_EQ(folder(), before);
    EXPECT_EQ(List().GetItemCount(), 1);
    // Saved, emptied, loaded again.
    boxes.vBoxes.clear();
    // points.xml is written in the working folder.
    sPicked = "points.xml";
    Click(CMonitorListDlg::kSaveID);
    // ResetColumns leaves the table with no rows, so the row seen after Load can only come from
    // the file.
    model.ResetColumns();
    PumpUntil([&] { return List().GetItemCount() == 0; });
    EXPECT_EQ(List().GetItemCount(), 0);
    Click(CMonitorListDlg::kLoadID);
    EXPECT_EQ(boxes.vBoxes, (std::vector<std::string>{"Points list has been saved",
                                                      "Points list has been loaded"}));
    ASSERT_EQ(List().GetItemCount(), 1);
    // Column 1 holds the device, 1 as added above.
    EXPECT_EQ(List().GetItemText(0, 1), "1");
    // Nested too deep behind a reference that swallows a quote: the same boxes
    // as a file that cannot be opened, and the table stays.
    boxes.vBoxes.clear();
    // A file that does not exist gives the reference boxes, two of them, which the crafted files
    // must match.
    sPicked = "missing.xml";
    Click(CMonitorListDlg::kLoadID);
    const std::vector<std::string> unreadable = boxes.vBoxes;
    ASSERT_EQ(unreadable.size(), 2u);
    // The nesting is 300 levels, then a million.
    for (int iLevels : {300, 1000000}) {
        std::string sText = "<object_list b='&#x' q=\" x;'>";
        for (int i = 0; i < iLevels; i++)
            sText += "<point>";
        sPicked = "hidden.xml";
        // The temporary stream is flushed and closed at the end of this statement, before Load
        // reads the file.
        std::ofstream(sPicked) << sText;
        boxes.vBoxes.clear();
        Click(CMonitorListDlg::kLoadID);
        EXPECT_EQ(boxes.vBoxes, unreadable) << iLevels;
        // The failed load leaves the row loaded earlier in place.
        EXPECT_EQ(List().GetItemCount(), 1);
    }
    std::filesystem::remove("hidden.xml");
}

// The settings page, run by the table's Settings button and driven by the
// actions, one per timer tick.
using PageAction = std::function<void(CSettings_monitor_list&)>;

struct PageSeen {
    std::vector<std::string> selected;  // "Selected Properties" rows when shown
    // Count of rows in Properties when the page was first seen.
    long iAvailable = 0;
    std::vector<std::string> afterActions;  // "Properties" rows at the end, last three
    // Set when the page was still open 20 ticks after the last action and had to be ended.
    bool bStuck = false;
};

// Only a modal page that is shown on screen counts, so a page still on the top-level list after
// EndModal is not found again.
CSettings_monitor_list* FindPage() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* page = dynamic_cast<CSettings_monitor_list*>(w);
        if (page && page->IsModal() && page->IsShownOnScreen())
            return page;
    }
    return nullptr;
}

// Each row as column 0, a space and column 1, e.g. "103 reliability"; from skips the leading rows.
std::vector<std::string> Rows(wxListCtrl& list, long from = 0) {
    std::vector<std::string> rows;
    for (long i = from; i < list.GetItemCount(); i++)
        rows.push_back((list.GetItemText(i, 0) + " " + list.GetItemText(i, 1)).ToStdString());
    return rows;
}

// The page runs its modal loop nested inside the pumped Settings click, so the test acts on it
// from a timer, one step per tick, and reads back what the page showed.
PageSeen RunSettings(CMonitorListDlg& dialog, std::vector<PageAction> actions,
                     const std::string& sScreenshot = "") {
    PageSeen seen;
    size_t next = 0;
    int idle = 0;
    bool bRecorded = false;
    bool bShot = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CSettings_monitor_list* page = FindPage();
        if (!page)
            return;
        // On the first tick that finds the page, its initial lists are recorded and no action is
        // taken yet.
        if (!bRecorded) {
            bRecorded = true;
            seen.selected = Rows(page->Selected());
            seen.iAvailable = page->Properties().GetItemCount();
            return;
        }
        // The screenshot takes a tick of its own, before the first action.
        if (!sScreenshot.empty() && next == 0 && !bShot) {
            bShot = true;  // a tick later: the page is drawn by now
            SaveScreenshot(page, sScreenshot);
            return;
        }
        if (next < actions.size()) {
            // Just before the last action, which usually closes the page, the last three
            // Properties rows are recorded while the page still has them.
            if (next + 1 == actions.size())
                seen.afterActions = Rows(page->Properties(), page->Properties().GetItemCount() - 3);
            // Stopped while an action runs, since the action pumps events and would otherwise let
            // this handler run again inside itself.
            timer.Stop();
            actions[next++](*page);
            timer.Start(150);
        } else if (++idle > 20) {
            seen.bStuck = true;
            page->EndModal(wxID_ABORT);
        }
    });
    // The timer must run before the click, because the page's modal loop starts within the click's
    // own pumping.
    timer.Start(150);
    ClickWindow(dialog.FindWindow(CMonitorListDlg::kSettingsID));
    // Also waits for bRecorded, so a page that has not appeared yet is not taken as closed.
    PumpUntil([&] { return FindPage() == nullptr && bRecorded; });
    timer.Stop();
    EXPECT_FALSE(seen.bStuck);
    return seen;
}

// The list accessor is a member pointer, and the rows are copied into the action, which runs later
// against the page found then.
PageAction ClickRowsOf(wxListCtrl& (CSettings_monitor_list::*list)(), std::vector<long> rows) {
    return [=](CSettings_monitor_list& page) { ClickRows((page.*list)(), rows); };
}
PageAction ClickButton(int id) {
    return [id](CSettings_monitor_list& page) { ClickWindow(page.FindWindow(id)); };
}
// Types the key to whatever has focus on the page.
PageAction Key(int key) {
    return [key](CSettings_monitor_list&) { wxUIActionSimulator().Char(key); };
}

TEST_F(MonitorDlgTest, SettingsPageChoosesTheColumns) {
    ASSERT_TRUE(model.AddPoint(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(model.UpdateCell(model.m_PointList.vDevices[0].get(), Element(0, 0),
                                 Element(0, 0)->SetProperty(85, "1.500000")));
    using P = CSettings_monitor_list;
    // Defaults; three rows at once arrive in order; reliability goes back to
    // the end of "Properties"; present_value keeps its value.
    PageSeen seen = RunSettings(
        *dialog,
        {ClickRowsOf(&P::Properties, {0, 2, 4}), ClickButton(P::kAddID),
         ClickRowsOf(&P::Selected, {0}), ClickButton(P::kRemoveID), ClickButton(P::kOKID)},
        "monitor_settings");
    // By default reliability (103) and present_value (85) are selected, and 162 properties are
    // offered.
    EXPECT_EQ(seen.selected, (std::vector<std::string>{"103 reliability", "085 present_value"}));
    EXPECT_EQ(seen.iAvailable, 162);
    EXPECT_EQ(seen.afterActions.back(), "103 reliability");
    // Row 0 (reliability) was removed, so present_value comes first, followed by the added rows'
    // identifiers 0, 2 and 4 in the order their rows stood.
    EXPECT_EQ(model.m_PropertyIDs, (std::vector<uint8_t>{85, 0, 2, 4}));
    // present_value keeps 1.500000 in column 4, and the three new columns read No-Data.
    EXPECT_EQ(ListRow(List(), 0),
              (std::vector<std::string>{"BACnet IP", "1", "Analog-input", "1", "1.500000",
                                        "No-Data", "No-Data", "No-Data"}));
    // Column 5, after the four fixed columns and present_value, belongs to identifier 0.
    EXPECT_EQ(ListHeaders(List())[5], "acked_transitions");

    // Esc and the close box change nothing.
    for (PageAction leave : {Key(WXK_ESCAPE), PageAction([](P& page) { page.Close(); })}) {
        // A row is removed on the page, and the page is then left without OK.
        RunSettings(*dialog, {ClickRowsOf(&P::Selected, {0}), ClickButton(P::kRemoveID), leave});
        EXPECT_EQ(model.m_PropertyIDs, (std::vector<uint8_t>{85, 0, 2, 4}));
    }

    // An identifier the page does not offer is dropped by OK with its column.
    model.AddPropertyColumn(8);
    // Identifier 8 was added straight to the model, but the page lists only four selected rows; OK
    // writes back just those and takes its column away, leaving 4 fixed + 4 = 8 columns.
    seen = RunSettings(*dialog, {ClickButton(P::kOKID)});
    EXPECT_EQ(seen.selected.size(), 4u);
    EXPECT_EQ(model.m_PropertyIDs, (std::vector<uint8_t>{85, 0, 2, 4}));
    EXPECT_EQ(List().GetColumnCount(), 8);

    // All removed: an empty selection, and only the fixed columns.
    RunSettings(*dialog, {ClickRowsOf(&P::Selected, {0, 1, 2, 3}), ClickButton(P::kRemoveID),
                          ClickButton(P::kOKID)});
    // With no identifiers left, only the four fixed columns remain.
    EXPECT_TRUE(model.m_PropertyIDs.empty());
    EXPECT_EQ(List().GetColumnCount(), 4);
}

// Enter on a focused button presses it, as on any dialog; the table stays.
// (Enter elsewhere hides it: HiddenAndShownAgainKeepsEverything.)
TEST_F(MonitorDlgTest, EnterPressesTheFocusedButton) {
    // The picker returns an empty string, so Load and Save each ask it once and then take the
    // cancelled path.
    std::vector<bool> vAsked;
    CMonitorListDlg::SetFilePicker([&](wxWindow*, bool bSave) {
        vAsked.push_back(bSave);
        return std::string();
    });
    BoxCapture boxes;
    bool bPageSeen = false;
    wxTimer pageCloser;  // the settings page runs modally inside the key
    // Ends any settings page with Cancel, so Enter on Settings returns to the loop.
    pageCloser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CSettings_monitor_list* page = FindPage()) {
            bPageSeen = true;
            page->EndModal(wxID_CANCEL);
        }
    });
    pageCloser.Start(50);
    // Each button is paired with a check of what its press leaves behind.
    struct Case {
        int id;
        std::function<bool()> pressed;
    } cases[] = {
        {CMonitorListDlg::kLoadID, [&] { return vAsked == std::vector<bool>{false}; }},
        {CMonitorListDlg::kSaveID, [&] { return vAsked == std::vector<bool>{true}; }},
        {CMonitorListDlg::kRemoveID,
         [&] { return boxes.vBoxes == std::vector<std::string>{LoadResString(923)}; }},
        {CMonitorListDlg::kSettingsID, [&] { return bPageSeen && FindPage() == nullptr; }},
    };
    for (const Case& c : cases) {
        wxWindow* pButton = dialog->FindWindow(c.id);
        SCOPED_TRACE(pButton->GetName().ToStdString());
        vAsked.clear();
        boxes.vBoxes.clear();
        bPageSeen = false;
        // Enter goes to the focused control, so the focus must be on the button itself.
        ASSERT_TRUE(FocusOn(pButton, Pump));
        wxUIActionSimulator().Char(WXK_RETURN);
        // Stops waiting as soon as the dialog hides, which the next two checks then report.
        EXPECT_TRUE(PumpUntil([&] { return c.pressed() || !dialog->IsShown(); }));
        EXPECT_TRUE(c.pressed());
        EXPECT_TRUE(dialog->IsShown());
        // Shows the dialog again so the remaining buttons can still be tried.
        if (!dialog->IsShown()) {
            dialog->Show();
            ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        }
    }
}

}  // namespace
