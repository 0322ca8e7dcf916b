// The real settings sheet under xvfb-run, clicked and typed at; the openers
// and boxes are recorded.
#include <termios.h>
#include <unistd.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/strings.h"
#include "gui_driver.h"
#include "links/com_port.h"
#include "platform/shell_open.h"
#include "tests/gui_environment.h"
#include "tests/uilogic/recording_settings_host.h"
#include "testsupport/pty.h"
#include "testsupport/test_options.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/settings_pages_ui.h"

namespace {

// Reads the file as binary, so the CRLF line ends of settings.ini stay in the text; a file that
// can't be opened gives an empty string.
std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The EnabledPropertyTypes keys of settings.ini, in file order.
std::vector<std::string> StoredPropertyKeys() {
    std::vector<std::string> keys;
    // getline splits only at '\n', so each key keeps its trailing '\r', which the expected keys in
    // the tests include.
    std::istringstream in(ReadFile("settings.ini"));
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 matches only at the start, so this keeps the lines that begin with
        // the prefix.
        if (line.rfind("EnabledPropertyTypes_", 0) == 0) {
            keys.push_back(line);
        }
    }
    return keys;
}

// Fresh default options, links off; every box is recorded and answered OK.
class SettingsSheetGui : public ::testing::Test {
protected:
    // Every test starts from a freshly saved default file with all three links off, so OK opens
    // nothing unless a test turns a link on.
    void SetUp() override {
        unlink("settings.ini");
        ResetOptionsAllOff();
        g_Options.Load();
        g_Options.bEnabledBACnetIP = g_Options.bEnabledBACnetEth = false;
        g_Options.bEnabledBACnetMSTP = false;
        g_Options.Save();
        // Boxes shown by the sheet don't block: their text is recorded in boxes and IDOK is
        // returned at once.
        SetMessageBoxSink([this](const std::string& text, int) {
            boxes.push_back(text);
            return IDOK;
        });
        // Hands the sheet the fixture's adapters. The error text matters only when a test sets
        // bListerWorks to false.
        SetAdapterLister([this](std::vector<CaptureAdapterInfo>& list, std::string& error) {
            list = adapters;
            error = "no capture";
            return bListerWorks;
        });
    }
    void TearDown() override {
        // Both hooks capture this, so they are removed before the fixture goes away.
        SetMessageBoxSink(nullptr);
        SetAdapterLister(nullptr);
    }

    static std::vector<wxString> TreeLabels(CSettingsSheet* sheet) {
        std::vector<wxString> labels;
        for (size_t i = 0; i < sheet->GetTreebook()->GetPageCount(); ++i) {
            labels.push_back(sheet->GetTreebook()->GetPageText(i));
        }
        return labels;
    }
    static wxString ShownLabel(CSettingsSheet* sheet) {
        return sheet->GetTreebook()->GetPageText(
            static_cast<size_t>(sheet->GetTreebook()->GetSelection()));
    }
    template <typename T>
    static T* Control(CSettingsSheet* sheet, int id) {
        // Uses EXPECT rather than ASSERT, since an ASSERT can't be used in a function that returns
        // a value. A missing control still fails the caller's test here.
        T* control = dynamic_cast<T*>(sheet->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // The control of the page shown (ids repeat across pages).
    template <typename T>
    static T* Shown(CSettingsSheet* sheet, int id) {
        // Searches only the current page, because the same id is used on more than one page.
        T* control = dynamic_cast<T*>(sheet->GetTreebook()->GetCurrentPage()->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    void ClickOK(CSettingsSheet* sheet) { ClickAt(sheet->FindWindow(wxID_OK)); }

    std::vector<std::string> boxes;
    std::vector<CaptureAdapterInfo> adapters;
    bool bListerWorks = true;
    // Records the sheet's calls to its host in calls, and the FYI box requests in boxes.
    CRecordingSettingsHost host{g_Options};
};

TEST_F(SettingsSheetGui, TreeOrderAndStartPages) {
    const std::vector<wxString> expected = {
        "General settings", "Refresh",      "Property Types", "Debug",
        "Network",          "BACnet MSTP ", "BACnet IP",      "Auto Update"};
    // Start page numbers follow their own order, not the tree's: 1 opens Debug and 2 opens BACnet
    // IP, while 5, 99 and -1 all open General settings.
    const std::pair<int, const char*> starts[] = {{0, "General settings"}, {1, "Debug"},
                                                  {2, "BACnet IP"},        {3, "Auto Update"},
                                                  {4, "Property Types"},   {5, "General settings"},
                                                  {6, "Refresh"},          {7, "Network"},
                                                  {8, "BACnet MSTP "},     {99, "General settings"},
                                                  {-1, "General settings"}};
    for (const auto& [iStart, label] : starts) {
        RunSheet(iStart, host, [&](CSettingsSheet* sheet) {
            EXPECT_EQ(TreeLabels(sheet), expected);
            EXPECT_EQ(ShownLabel(sheet), label) << iStart;
            EXPECT_EQ(sheet->GetTitle(), "Preferences");
            if (iStart == 7) {
                // Four pages are saved as pictures after an extra 200 ms pump.
                Pump(200);
                SaveScreenshot(sheet, "settings_network");
            }
            if (iStart == 0) {
                Pump(200);
                SaveScreenshot(sheet, "settings_general");
            }
            if (iStart == 4) {
                Pump(200);
                SaveScreenshot(sheet, "settings_property_types");
            }
            if (iStart == 3) {
                Pump(200);
                SaveScreenshot(sheet, "settings_auto_update");
            }
            PressKey(WXK_ESCAPE);
        });
        EXPECT_FALSE(g_Options.bSettingsSheetOpen);
    }
    // Escape applies nothing, so the host has seen no call after all eleven runs.
    EXPECT_TRUE(host.calls.empty());
}

// OK on pages only looked at: whole units come back byte for byte, the rest
// truncated to whole seconds, minutes and megabytes.
TEST_F(SettingsSheetGui, UntouchedOKOnEveryPage) {
    // field points at the option under test, stored is what settings.ini holds, and back is what
    // OK must leave in it.
    struct Case {
        int32_t COptions::*field;
        int32_t stored;
        int32_t back;
    };
    // 3600000 is a whole hour and comes back unchanged, while 90500 and 60999 drop to the whole
    // minute 60000. 5000000 falls to 4194304, which is 4 times 1048576.
    const Case cases[] = {{&COptions::lAutoUpdateTime, 3600000, 3600000},
                          {&COptions::lAutoUpdateTime, 90500, 60000},
                          {&COptions::lRefreshDeviceTreeTime, 60999, 60000},
                          {&COptions::lMinFreeSpace, 5000000, 4194304}};
    for (const Case& c : cases) {
        g_Options.*c.field = c.stored;
        g_Options.Save();
        const std::string before = ReadFile("settings.ini");
        RunSheet(0, host, [&](CSettingsSheet* sheet) {
            // Shows each of the other pages once before OK.
            for (const char* node : {"Refresh", "Property Types", "Debug", "Network",
                                     "BACnet MSTP ", "BACnet IP", "Auto Update"}) {
                ClickNode(sheet, node);
                EXPECT_EQ(ShownLabel(sheet), node);
            }
            ClickOK(sheet);
        });
        EXPECT_EQ(g_Options.*c.field, c.back) << c.stored;
        // Only a value that comes back unchanged can expect the file to stay byte for byte the
        // same.
        if (c.stored == c.back) {
            EXPECT_EQ(ReadFile("settings.ini"), before);
        }
        EXPECT_TRUE(boxes.empty());
    }
}

// A second request while the sheet runs is refused with 337 and changes
// nothing; the flag is clear however the sheet closes.
TEST_F(SettingsSheetGui, SecondOpenRefusedAndFlagClearedOnEveryClose) {
    // The four ways the sheet can close, each tried once with a second open request raised while
    // it runs.
    const std::pair<const char*, std::function<void(CSettingsSheet*)>> closers[] = {
        {"OK", [this](CSettingsSheet* sheet) { ClickOK(sheet); }},
        {"Cancel", [](CSettingsSheet* sheet) { ClickAt(sheet->FindWindow(wxID_CANCEL)); }},
        {"Esc", [](CSettingsSheet*) { PressKey(WXK_ESCAPE); }},
        {"close box", [](CSettingsSheet* sheet) { sheet->Close(); }}};
    for (const auto& [name, close] : closers) {
        boxes.clear();
        host.calls.clear();
        RunSheet(7, host, [&](CSettingsSheet* sheet) {
            EXPECT_TRUE(g_Options.bSettingsSheetOpen);
            wxTimer again;
            // The second request comes from a timer, so it runs inside the sheet's own modal loop,
            // as a second click would.
            again.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { OpenSettingsSheet(nullptr, 0, host); });
            again.StartOnce(10);
            EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
            EXPECT_EQ(boxes, std::vector<std::string>{"Settings dialog is already opened"});
            EXPECT_EQ(FindSheet(), sheet);
            EXPECT_EQ(ShownLabel(sheet), "Network");
            EXPECT_TRUE(host.calls.empty());
            close(sheet);
        });
        EXPECT_EQ(FindSheet(), nullptr) << name;
        EXPECT_FALSE(g_Options.bSettingsSheetOpen) << name;
        // Only OK applies, so only then has the host seen calls.
        EXPECT_EQ(host.calls.empty(), std::string(name) != "OK") << name;
    }
}

// Clicks a row of the list iX pixels from its left edge: 10 is the check box of
// a list with check boxes, 60 the row's text.
void ClickRowAt(wxListCtrl* list, long row, int iX) {
    // The row is scrolled into view before its rectangle is taken and clicked.
    list->EnsureVisible(row);
    Pump(50);
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    ClickIn(list, Pump, wxPoint(rect.x + iX, rect.y + rect.height / 2));
    Pump(150);
}

void ClickRowCheckBox(wxListCtrl* list, long row) {
    ClickRowAt(list, row, 10);
}

// Lines of the file that differ from the other's.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
    std::vector<std::string> changed;
    std::istringstream in(after);
    // A line of after counts as unchanged when the same text plus '\n' occurs anywhere in before;
    // order is not compared.
    for (std::string line; std::getline(in, line);) {
        if (before.find(line + "\n") == std::string::npos) {
            changed.push_back(line);
        }
    }
    return changed;
}

// Cancel after a change on every page keeps only what the Property Types page
// saved itself; no opener runs.
TEST_F(SettingsSheetGui, CancelKeepsOnlyThePropertyTypesPage) {
    const std::string before = ReadFile("settings.ini");
    const int32_t iPort = g_Options.bacnet_port;
    RunSheet(0, host, [&](CSettingsSheet* sheet) {
        TypeInto(Shown<wxTextCtrl>(sheet, 1064), "45");
        ClickNode(sheet, "Refresh");
        ClickAt(Shown<wxCheckBox>(sheet, 1065));
        ClickNode(sheet, "Property Types");
        auto* list = Shown<wxListCtrl>(sheet, 1070);
        // Clicking at (8, 8) hits the check box itself. Unticking 1074 sets the hide flag of box
        // 328, which the row click below saves together with the tick of row 0.
        ClickAt(Shown<wxCheckBox>(sheet, 1074), wxPoint(8, 8));
        EXPECT_FALSE(Shown<wxCheckBox>(sheet, 1074)->GetValue());
        ClickRowCheckBox(list, 0);  // saves the ticks and the warn flag
        EXPECT_TRUE(list->IsItemChecked(0));
        ClickNode(sheet, "Debug");
        ClickAt(Shown<wxCheckBox>(sheet, 1053), wxPoint(8, 8));
        ClickNode(sheet, "Network");
        ClickAt(Shown<wxCheckBox>(sheet, 1121));
        ClickNode(sheet, "BACnet MSTP ");
        TypeInto(Shown<wxTextCtrl>(sheet, 1090), "05");
        ClickNode(sheet, "BACnet IP");
        TypeInto(Shown<wxTextCtrl>(sheet, 1063), "47809");
        ClickNode(sheet, "Auto Update");
        TypeInto(Shown<wxTextCtrl>(sheet, 1057), "5");
        ClickAt(sheet->FindWindow(wxID_CANCEL));
    });
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(g_Options.bacnet_port, iPort);
    // Each changed line keeps its '\r' because ChangedLines splits at '\n' only.
    EXPECT_EQ(
        ChangedLines(before, ReadFile("settings.ini")),
        (std::vector<std::string>{"EnabledPropertyTypes_000=1\r", "LockingFYIMessageBox_328=1\r"}));
}

// A refused number keeps the sheet on its page with the focus on the control.
TEST_F(SettingsSheetGui, RefusedNumbersKeepThePage) {
    struct Case {
        int iStart;
        const char* page;
        int id;
        const char* text;
        std::string box;
        bool bLeaveByTree;  // else by OK
    };
    // Each range is tried at one or both ends, and the port also at -1, which gets its own
    // message. bLeaveByTree tries leaving the page through the tree instead of OK.
    const Case cases[] = {
        {0, "General settings", 1093, "2001", "Please enter an integer between 0 and 2000.", false},
        {0, "General settings", 1093, "2001", "Please enter an integer between 0 and 2000.", true},
        {0, "General settings", 1064, "12a", "Please enter an integer.", false},
        {3, "Auto Update", 1057, "0", "Please enter an integer between 1 and 35791.", false},
        {3, "Auto Update", 1057, "35792", "Please enter an integer between 1 and 35791.", true},
        {2, "BACnet IP", 1063, "0", "Please enter an integer between 1 and 65535.", false},
        {2, "BACnet IP", 1063, "65536", "Please enter an integer between 1 and 65535.", false},
        {2, "BACnet IP", 1063, "-1", "Please enter a positive integer.", false},
        {8, "BACnet MSTP ", 1090, "80", LoadResString(kStationRangeMessage), false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        RunSheet(c.iStart, host, [&](CSettingsSheet* sheet) {
            auto* edit = Shown<wxTextCtrl>(sheet, c.id);
            TypeInto(edit, c.text);
            if (c.bLeaveByTree) {
                ClickNode(sheet, "Network");
            } else {
                ClickOK(sheet);
            }
            // The box may come after the click returns, so the test waits for it before checking
            // the page and the focus.
            EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); })) << c.text;
            Pump(100);
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.text;
            EXPECT_EQ(FindSheet(), sheet) << c.text;
            EXPECT_EQ(ShownLabel(sheet), c.page) << c.text;
            EXPECT_EQ(wxWindow::FindFocus(), edit) << c.text;
            PressKey(WXK_ESCAPE);
        });
        EXPECT_TRUE(host.calls.empty());
    }
}

// The page shows the stored ticks with property types enabled (ticking the rows
// must not read the two ticks before they show theirs), and OK keeps them.
TEST_F(SettingsSheetGui, PropertyTypesShowAndKeepTheirTicks) {
    // Runs once with each state, so both check boxes are seen ticked and unticked.
    for (const bool bOneByOne : {true, false}) {
        SCOPED_TRACE(bOneByOne);
        g_Options.bOverRide_ReadPropertiesFromList = bOneByOne;
        g_Options.HideFYIMessage[328] = bOneByOne;
        g_Options.EnabledPropertyTypes[85] = true;
        RunSheet(4, host, [&](CSettingsSheet* sheet) {
            EXPECT_EQ(Shown<wxCheckBox>(sheet, 1079)->GetValue(), bOneByOne);
            // 1079 follows the override flag, and 1074 shows the opposite of hide flag 328.
            EXPECT_EQ(Shown<wxCheckBox>(sheet, 1074)->GetValue(), !bOneByOne);
            ClickOK(sheet);
        });
        EXPECT_EQ(g_Options.bOverRide_ReadPropertiesFromList, bOneByOne);
        EXPECT_EQ(g_Options.HideFYIMessage[328], bOneByOne);
        EXPECT_TRUE(g_Options.EnabledPropertyTypes[85]);
    }
}

TEST_F(SettingsSheetGui, PropertyTypesWarnSaveAndDefault) {
    std::vector<std::string> opened;
    SetShellOpenFunction([&](const std::string& target) { opened.push_back(target); });
    bool bTickDoNotShow = false;
    host.onBox = [&](const FYIBoxRequest& request) {
        // The FYI box stores its tick and saves when a button closes it.
        g_Options.HideFYIMessage[request.iRID] = bTickDoNotShow;
        g_Options.Save();
        return host.iBoxAnswer;
    };
    RunSheet(4, host, [&](CSettingsSheet* sheet) {
        auto* list = Shown<wxListCtrl>(sheet, 1070);
        ASSERT_EQ(list->GetItemCount(), 164);
        EXPECT_EQ(list->GetItemText(0, 1), "acked_transitions");
        // Fifty rows are ticked through the API without a box; the box is expected first on the
        // fifty-first tick.
        for (long row = 0; row < 50; ++row) {
            list->CheckItem(row, true);
        }
        EXPECT_TRUE(host.boxes.empty());
        // Answer 1 is the Help button, which must open a help page for id 328 through the shell
        // hook; this is checked after the sheet closes.
        host.iBoxAnswer = 1;  // Help
        list->CheckItem(50, true);
        ASSERT_EQ(host.boxes.size(), 1u);
        // The first box carries text 329 and offers Help as its right button.
        EXPECT_EQ(host.boxes[0].sMessage, LoadResString(329));
        EXPECT_EQ(host.boxes[0].sRight, "Help");
        host.iBoxAnswer = 0;
        list->CheckItem(51, true);
        EXPECT_EQ(host.boxes.size(), 2u);
        // From here the box stores its do-not-show tick, so the third box is the last: the fourth
        // tick raises none and 1074 reads unticked.
        bTickDoNotShow = true;
        list->CheckItem(52, true);
        EXPECT_EQ(host.boxes.size(), 3u);
        EXPECT_FALSE(Shown<wxCheckBox>(sheet, 1074)->GetValue());
        list->CheckItem(53, true);
        EXPECT_EQ(host.boxes.size(), 3u);

        ClickAt(Shown<wxButton>(sheet, 1073));  // Default
        const std::vector<std::string> defaults = {
            "EnabledPropertyTypes_077=1\r", "EnabledPropertyTypes_081=1\r",
            "EnabledPropertyTypes_085=1\r", "EnabledPropertyTypes_103=1\r",
            "EnabledPropertyTypes_117=1\r"};
        // Default stores exactly five ticks, in file order.
        EXPECT_EQ(StoredPropertyKeys(), defaults);
        // Row 1 is ticked by a real click, and its key 001 comes first in the file, ahead of the
        // defaults.
        ClickRowCheckBox(list, 1);  // a real click saves at once
        std::vector<std::string> clicked = defaults;
        clicked.insert(clicked.begin(), "EnabledPropertyTypes_001=1\r");
        EXPECT_EQ(StoredPropertyKeys(), clicked);
        PressKey(WXK_ESCAPE);
    });
    SetShellOpenFunction(nullptr);
    // Exactly one shell open, from the Help answer.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("helpid=328"), std::string::npos);
}

TEST_F(SettingsSheetGui, RefreshTicksAndWritePriority) {
    g_Options.iWritePriorty = 8;
    g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    RunSheet(0, host, [&](CSettingsSheet* sheet) {
        // Priority 8 must show as its combo entry, leading blank included.
        EXPECT_EQ(Shown<wxComboBox>(sheet, 1077)->GetStringSelection(), " 8 Manual Operator");
        ClickNode(sheet, "Refresh");
        auto* devices = Shown<wxCheckBox>(sheet, 1066);
        auto* elements = Shown<wxCheckBox>(sheet, 1067);
        EXPECT_TRUE(elements->IsEnabled() && elements->GetValue());
        // Unticking devices disables and unticks elements. Ticking devices again enables elements
        // but leaves them unticked, so OK stores devices on and elements off.
        ClickAt(devices);
        EXPECT_FALSE(elements->IsEnabled() || elements->GetValue());
        ClickAt(devices);
        EXPECT_TRUE(elements->IsEnabled());
        EXPECT_FALSE(elements->GetValue());
        ClickOK(sheet);
    });
    EXPECT_TRUE(g_Options.GeneralSettingsRefresh_bRefreshDevices);
    EXPECT_FALSE(g_Options.GeneralSettingsRefresh_bRefreshElements);
    EXPECT_EQ(g_Options.iWritePriorty, 8);

    g_Options.iWritePriorty = 17;  // no entry: none selected, the value kept
    RunSheet(0, host, [&](CSettingsSheet* sheet) {
        EXPECT_EQ(Shown<wxComboBox>(sheet, 1077)->GetSelection(), wxNOT_FOUND);
        ClickOK(sheet);
    });
    EXPECT_EQ(g_Options.iWritePriorty, 17);
}

// Clicks at x = 60, on the row's text, which makes the row current without touching its check box.
void ClickRow(wxListCtrl* list, long row) {
    ClickRowAt(list, row, 60);
}

long FindRow(wxListCtrl* list, const wxString& device) {
    for (long row = 0; row < list->GetItemCount(); ++row) {
        // Column 3 holds the adapter name; the result is -1 when no row matches.
        if (list->GetItemText(row, 3) == device) {
            return row;
        }
    }
    return -1;
}

// Rows from a fixed lister: the last enumerated on top, the configured one
// chosen whatever its case, each new choice checked and taken.
TEST_F(SettingsSheetGui, NetworkPageRowsAndChoices) {
    adapters = {{"rpcap://eth-a", "Network adapter Alpha", "198.51.100.1"},
                {"rpcap://eth-b", "Beta", "0.0.0.0"},
                {"rpcap://wlan0", "Gamma Wireless", "198.51.100.3"},
                {"rpcap://eth-d", "Delta", "10.0.0.0"},
                {"rpcap://eth-e", "", "0.0.0.0"}};
    g_Options.csSelectedDeviceName = "RPCAP://ETH-B";
    struct Choice {
        const char* device;
        std::vector<std::string> boxes;
    };
    // Rows clicked in turn, each with the boxes it must raise. The last one, eth-a, is what OK
    // keeps.
    const Choice choices[] = {
        {"rpcap://eth-e", {LoadResString(115)}},  // a second adapter without IPv4: taken
        {"rpcap://eth-d", {}},                    // 10.0.0.0 is an address
        {"rpcap://wlan0", {LoadResString(114)}},
        {"rpcap://eth-a", {}},
    };
    RunSheet(7, host, [&](CSettingsSheet* sheet) {
        auto* list = Shown<wxListCtrl>(sheet, 1002);
        ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 5; }));
        std::vector<wxString> shown;
        for (long row = 0; row < 5; ++row) {
            // Each row's text is its index, address and name; the first adapter enumerated sits
            // last, and its description "Network adapter Alpha" shows as "Alpha".
            shown.push_back(list->GetItemText(row, 0) + " " + list->GetItemText(row, 1) + " " +
                            list->GetItemText(row, 2));
        }
        // Without a description the interface's name stands in the Name column.
        EXPECT_EQ(shown, (std::vector<wxString>{"4 0.0.0.0 eth-e", "3 10.0.0.0 Delta",
                                                "2 198.51.100.3 Gamma Wireless", "1 0.0.0.0 Beta",
                                                "0 198.51.100.1 Alpha"}));
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 3);
        EXPECT_TRUE(boxes.empty());
        const std::string log = ReadFile("Debuglog.txt");
        // The debug log must list the search, then each adapter with its id, address, full
        // description and name.
        EXPECT_NE(log.find("FYI. Searching for network devices "), std::string::npos);
        EXPECT_NE(log.find("    ID=[0] IP Address=[198.51.100.1] Description=[Network adapter "
                           "Alpha] Name=[rpcap://eth-a]"),
                  std::string::npos)
            << log;
        Pump(200);
        SaveScreenshot(sheet, "settings_network_rows");
        for (const Choice& choice : choices) {
            boxes.clear();
            ClickRow(list, FindRow(list, choice.device));
            EXPECT_EQ(boxes, choice.boxes) << choice.device;
        }
        ClickOK(sheet);
    });
    EXPECT_EQ(g_Options.csSelectedDeviceName, "rpcap://eth-a");
    const uint8_t own[4] = {198, 51, 100, 1};
    // The own address is taken from the chosen adapter's IPv4 text.
    EXPECT_EQ(0, memcmp(g_Options.cOwnIPAddress, own, 4));
    // A changed adapter makes OK close the Ethernet links.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "CloseEthernetLinks"),
              host.calls.end());
}

TEST_F(SettingsSheetGui, NetworkListerFailureKeepsTheAdapter) {
    // The lister fails: box 549 is expected and the list stays empty. OK then keeps the stored
    // adapter and closes no link.
    bListerWorks = false;
    g_Options.csSelectedDeviceName = "rpcap://eth-b";
    RunSheet(7, host, [&](CSettingsSheet* sheet) {
        EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(549)});
        EXPECT_EQ(Shown<wxListCtrl>(sheet, 1002)->GetItemCount(), 0);
        ClickOK(sheet);
    });
    EXPECT_EQ(g_Options.csSelectedDeviceName, "rpcap://eth-b");
    EXPECT_EQ(std::find(host.calls.begin(), host.calls.end(), "CloseEthernetLinks"),
              host.calls.end());
}

// The +/- buttons beside the numbers step them, one per click, both ways.
TEST_F(SettingsSheetGui, SpinButtonsStepTheirNumbers) {
    // Each case is a start page and the number edit on it that spin control 1055 steps.
    const struct {
        int iStartPage;
        int iEdit;
    } cases[] = {{0, 1064}, {2, 1063}, {3, 1057}};  // time-out, BACnet/IP port, minutes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iEdit);
        RunSheet(c.iStartPage, host, [&](CSettingsSheet* sheet) {
            auto* edit = Shown<wxTextCtrl>(sheet, c.iEdit);
            auto* spin = Shown<wxWindow>(sheet, 1055);
            long before = 0;
            ASSERT_TRUE(edit->GetValue().ToCLong(&before));
            // GTK 3 lays the two buttons side by side, - left of +.
            const wxSize size = spin->GetSize();
            // Wider than tall means side by side. The clicks land at the quarter points of
            // whichever half each button takes.
            const bool bSideBySide = size.x > size.y;
            const wxPoint up =
                bSideBySide ? wxPoint(size.x * 3 / 4, size.y / 2) : wxPoint(size.x / 2, size.y / 4);
            const wxPoint down =
                bSideBySide ? wxPoint(size.x / 4, size.y / 2) : wxPoint(size.x / 2, size.y * 3 / 4);
            // Three steps up and one step down leave the value 2 above where it started.
            for (const wxPoint& at : {up, up, up, down}) {
                ClickAt(spin, at);
                Pump(100);
            }
            EXPECT_EQ(edit->GetValue(), wxString::Format("%ld", before + 2));
            PressKey(WXK_ESCAPE);
        });
    }
}

// COM0..COM9 all on pseudo-terminals.
class MSTPPageGui : public SettingsSheetGui {
protected:
    void SetUp() override {
        SettingsSheetGui::SetUp();
        // One pseudo-terminal per COM number 0 to 9; an empty path fails the test in SetUp.
        for (int i = 0; i < 10; ++i) {
            ports.push_back(std::make_unique<PtyPort>(i));
            ASSERT_FALSE(ports.back()->path.empty());
        }
    }
    void TearDown() override {
        for (int i = 0; i < 10; ++i) {
            // Clears the COM environment variables for all ten numbers before the ports are freed.
            unsetenv(("OSTREL_COM" + std::to_string(i)).c_str());
        }
        ports.clear();
        SettingsSheetGui::TearDown();
    }
    // The port list once filled (in one go, by the page's timer), and its selection.
    static std::vector<wxString> Ports(CSettingsSheet* sheet, int& selection) {
        auto* ports = Shown<wxComboBox>(sheet, 1101);
        // The list fills in one go, so any entry means it is complete.
        EXPECT_TRUE(PumpUntil([&] { return ports->GetCount() > 0; }));
        selection = ports->GetSelection();
        std::vector<wxString> names;
        for (unsigned i = 0; i < ports->GetCount(); ++i) {
            names.push_back(ports->GetString(i));
        }
        return names;
    }
    std::vector<std::unique_ptr<PtyPort>> ports;
};

TEST_F(MSTPPageGui, PortsBaudAndHeldPort) {
    g_Options.MSTP_comm_port = 3;
    g_Options.MSTP_baud = 57600;
    termios before{};
    // The terminal settings of COM5 are read before the run and compared after it, so listing a
    // port must leave it as it was.
    tcgetattr(ports[5]->slave, &before);
    RunSheet(8, host, [&](CSettingsSheet* sheet) {
        int selection = -1;
        std::vector<wxString> ports = Ports(sheet, selection);
        EXPECT_EQ(ports.size(), 11u);  // COM3 configured and free: listed twice
        EXPECT_EQ(ports[3], "COM3");
        EXPECT_EQ(ports[4], "COM3");
        EXPECT_EQ(ports[5], "COM4");
        EXPECT_EQ(selection, 3);
        EXPECT_EQ(Shown<wxComboBox>(sheet, 1102)->GetStringSelection(), "38400");
        Pump(200);
        SaveScreenshot(sheet, "settings_mstp");
        ClickOK(sheet);
    });
    EXPECT_EQ(g_Options.MSTP_baud, 57600);  // shown as 38400, kept
    termios after{};
    tcgetattr(ports[5]->slave, &after);
    EXPECT_EQ(0, memcmp(&before, &after, sizeof before));

    CComPort held;  // the node holds its port
    ASSERT_TRUE(held.Open(3, 38400));
    // 12 has no entry, so nothing is selected and OK keeps 12.
    g_Options.MSTP_comm_port = 12;
    RunSheet(8, host, [&](CSettingsSheet* sheet) {
        int selection = -1;
        std::vector<wxString> ports = Ports(sheet, selection);
        EXPECT_EQ(ports.size(), 9u);  // COM3 held, COM12 beyond the list
        EXPECT_EQ(selection, wxNOT_FOUND);
        ClickOK(sheet);
    });
    EXPECT_EQ(g_Options.MSTP_comm_port, 12);
    g_Options.MSTP_comm_port = 3;
    RunSheet(8, host, [&](CSettingsSheet* sheet) {
        int selection = -1;
        std::vector<wxString> ports = Ports(sheet, selection);
        EXPECT_EQ(ports.size(), 10u);  // held, still listed once
        EXPECT_EQ(selection, 3);
        PressKey(WXK_ESCAPE);
    });
}

TEST_F(MSTPPageGui, AddressTexts) {
    // Each text is paired with the station OK must store: "1A2" gives 0x1A, "1G" gives 0x01, and
    // "7" leaves 0x05.
    const std::pair<const char*, int> cases[] = {{"7", 0x05}, {"1A2", 0x1A}, {"1G", 0x01}};
    for (const auto& [text, station] : cases) {
        g_Options.MSTP_mac_address = 0x05;
        RunSheet(8, host, [&](CSettingsSheet* sheet) {
            EXPECT_EQ(Shown<wxTextCtrl>(sheet, 1090)->GetValue(), "05");
            TypeInto(Shown<wxTextCtrl>(sheet, 1090), text);
            ClickOK(sheet);
        });
        EXPECT_EQ(g_Options.MSTP_mac_address, station) << text;
    }
    g_Options.MSTP_mac_address = 0x05;
    RunSheet(8, host, [&](CSettingsSheet* sheet) {
        // "FF" is refused with the station range box, the sheet stays open, and the station keeps
        // 0x05.
        TypeInto(Shown<wxTextCtrl>(sheet, 1090), "FF");
        ClickOK(sheet);
        EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(FindSheet(), sheet);
        PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(kStationRangeMessage)});
    EXPECT_EQ(g_Options.MSTP_mac_address, 0x05);
}

// OK after changes on the pages: each opener sees the values set before it.
TEST_F(SettingsSheetGui, OKAppliesInOrder) {
    g_Options.csSelectedDeviceName = "rpcap://eth-a";
    g_Options.bAutoUpdate = false;
    adapters = {{"rpcap://eth-a", "Alpha", "198.51.100.1"},
                {"rpcap://eth-b", "Beta", "198.51.100.2"}};
    RunSheet(7, host, [&](CSettingsSheet* sheet) {
        auto* list = Shown<wxListCtrl>(sheet, 1002);
        ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
        ClickRow(list, FindRow(list, "rpcap://eth-b"));
        ClickAt(Shown<wxCheckBox>(sheet, 1121));
        ClickAt(Shown<wxCheckBox>(sheet, 1123));
        ClickNode(sheet, "BACnet IP");
        TypeInto(Shown<wxTextCtrl>(sheet, 1063), "47809");
        ClickNode(sheet, "Auto Update");
        ClickAt(Shown<wxCheckBox>(sheet, 1056), wxPoint(8, 8));
        TypeInto(Shown<wxTextCtrl>(sheet, 1057), "2");
        ClickNode(sheet, "Debug");
        ClickAt(Shown<wxCheckBox>(sheet, 1052), wxPoint(8, 8));
        ClickOK(sheet);
    });
    // The debug log call comes first, then MSTP with the old adapter. CloseEthernetLinks precedes
    // the Ethernet and IP openers, which see the new adapter, and IP also sees the new port and
    // own address. The timer gets 2 minutes as 120000, and the notes come last.
    const std::vector<std::string> expected = {
        "debuglog 0",
        "OpenMSTP mstp=1 com=1 dev=rpcap://eth-a eth=0 port=47808 ip=0 poll=100",
        "CloseEthernetLinks",
        "OpenBACnetEthernet mstp=1 com=1 dev=rpcap://eth-b eth=0 port=47808 ip=0 poll=100",
        "OpenBACnetIP mstp=1 com=1 dev=rpcap://eth-b eth=0 port=47809 ip=1 poll=100 "
        "own=198.51.100.2",
        "timer4 120000",
        "notes saved=1 open=0 poll=100"};
    EXPECT_EQ(host.calls, expected);
}

// Enter in a field presses OK, the default button, with OK's checks: a good
// number is applied and saved, a refused one keeps the sheet on its field.
TEST_F(SettingsSheetGui, EnterInAFieldPressesOK) {
    struct Case {
        int iStart;
        int id;
        const char* text;
        int32_t COptions::*field;  // nullptr: refused
        int32_t iApplied;
        const char* line;  // in settings.ini, or the refusal's box
    };
    const Case cases[] = {
        {0, 1064, "45", &COptions::iDeviceTimeOut, 45, "iDeviceTimeOut=45\r\n"},
        {2, 1063, "47809", &COptions::bacnet_port, 47809, "bacnet_port=47809\r\n"},
        {0, 1093, "2001", nullptr, 0, "Please enter an integer between 0 and 2000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        host.calls.clear();
        RunSheet(c.iStart, host, [&](CSettingsSheet* sheet) {
            auto* edit = Shown<wxTextCtrl>(sheet, c.id);
            TypeInto(edit, c.text);
            // Return is sent without PressKey's pump, since a good number closes the sheet and the
            // test waits for that below.
            wxUIActionSimulator().Char(WXK_RETURN);
            if (c.field != nullptr) {
                // A good number closes the sheet, so the body returns here and the checks follow
                // after RunSheet.
                EXPECT_TRUE(PumpUntil([&] { return FindSheet() == nullptr; }));
                return;
            }
            EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
            Pump(100);
            EXPECT_EQ(boxes, std::vector<std::string>{c.line});
            EXPECT_EQ(FindSheet(), sheet);
            EXPECT_EQ(wxWindow::FindFocus(), edit);
            PressKey(WXK_ESCAPE);
        });
        if (c.field != nullptr) {
            EXPECT_EQ(g_Options.*c.field, c.iApplied);
            EXPECT_NE(ReadFile("settings.ini").find(c.line), std::string::npos);
            EXPECT_FALSE(host.calls.empty());  // applied as OK applies
        } else {
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

// Space on the current row of the Property Types list toggles its tick, which
// is stored as a click stores it and kept by OK.
TEST_F(SettingsSheetGui, SpaceTogglesThePropertyTypeTick) {
    g_Options.EnabledPropertyTypes[1] = false;
    // Row 1 starts unticked and row 2 ticked, so Space must tick one and untick the other.
    g_Options.EnabledPropertyTypes[2] = true;
    g_Options.Save();
    RunSheet(4, host, [&](CSettingsSheet* sheet) {
        auto* list = Shown<wxListCtrl>(sheet, 1070);
        ASSERT_EQ(list->GetItemText(1, 0), "001");
        ASSERT_EQ(list->GetItemText(2, 0), "002");
        ClickRow(list, 0);  // the current row, by a click on its text
        for (long row : {1L, 2L}) {
            const bool bWas = list->IsItemChecked(row);
            PressKey(WXK_DOWN);
            // Space acts on the focused row, so the test waits until the focus has moved to this
            // row.
            ASSERT_TRUE(PumpUntil([&] {
                return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) == row;
            }));
            PressKey(WXK_SPACE);
            EXPECT_TRUE(PumpUntil([&] { return list->IsItemChecked(row) != bWas; })) << row;
        }
        // The file already holds the new ticks before OK.
        const std::vector<std::string> keys = StoredPropertyKeys();
        EXPECT_NE(std::find(keys.begin(), keys.end(), "EnabledPropertyTypes_001=1\r"), keys.end());
        EXPECT_EQ(std::find(keys.begin(), keys.end(), "EnabledPropertyTypes_002=1\r"), keys.end());
        ClickOK(sheet);
    });
    EXPECT_TRUE(g_Options.EnabledPropertyTypes[1]);
    EXPECT_FALSE(g_Options.EnabledPropertyTypes[2]);
}

}  // namespace

// The main window opens the sheet at start on the Network page (links off, so
// nothing opens here), and on General settings from its Settings button.
TEST(MainWindowSettings, StartUpAndSettingsButtonOpenTheSheet) {
    // bShowModeDlgOnStart=1 makes the main window open the sheet at start; every line ends in CRLF
    // like a saved file.
    std::ofstream("settings.ini")
        << "[Ostrel]\r\nbShowModeDlgOnStart=1\r\nbEnabledBACnetIP=0\r\n"
           "bEnabledBACnetEth=0\r\nbEnabledBACnetMSTP=0\r\nAutoUpdate=0\r\n";
    // An empty but working lister, so the Network page lists nothing.
    SetAdapterLister([](std::vector<CaptureAdapterInfo>&, std::string&) { return true; });
    // The sheet runs its own loop inside the start-up tick: a timer drives it.
    wxString startPage, buttonPage;
    bool done = false;
    wxTimer driver;
    // Polls every 50 ms until the sheet is shown, then stops itself so the body runs once.
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CSettingsSheet* sheet = FindSheet();
        if (sheet == nullptr || !sheet->IsShownOnScreen()) {
            return;
        }
        driver.Stop();
        startPage = sheet->GetTreebook()->GetPageText(
            static_cast<size_t>(sheet->GetTreebook()->GetSelection()));
        // The sheet and the window behind it lie wholly on the screen.
        Pump(300);
        // Client area of the first display; both the sheet and its parent must lie inside it.
        const wxRect screen = wxDisplay(0u).GetClientArea();
        for (wxWindow* window : {static_cast<wxWindow*>(sheet), sheet->GetParent()}) {
            ASSERT_NE(window, nullptr);
            const wxRect shown(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
            EXPECT_TRUE(screen.Contains(shown)) << shown;
        }
        SaveScreenArea(wxRect(wxPoint(0, 0), wxGetDisplaySize()), OSTREL_SCREENSHOT_DIR,
                       "first_start_with_preferences");
        ClickAt(sheet->FindWindow(wxID_CANCEL));
        done = true;
    });
    driver.Start(50);
    auto* frame = new COstrelDlg(nullptr);
    frame->Show();
    // Allows up to 10 seconds for the start-up sheet to be closed.
    ASSERT_TRUE(PumpUntil([&] { return done && FindSheet() == nullptr; }, 10000));
    EXPECT_EQ(startPage, "Network");
    EXPECT_FALSE(g_Options.bSettingsSheetOpen);

    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CSettingsSheet* sheet = FindSheet(); sheet && sheet->IsShownOnScreen()) {
            closer.Stop();
            buttonPage = sheet->GetTreebook()->GetPageText(
                static_cast<size_t>(sheet->GetTreebook()->GetSelection()));
            PressKey(WXK_ESCAPE);
        }
    });
    closer.Start(50);
    // The Settings button must open the sheet on General settings, as seen by a second timer.
    ClickAt(frame->FindWindow(kIdSettings));
    ASSERT_TRUE(PumpUntil([&] { return !buttonPage.empty() && FindSheet() == nullptr; }, 10000));
    closer.Stop();
    EXPECT_EQ(buttonPage, "General settings");
    // Links are off, so neither sheet opened a capture.
    EXPECT_EQ(frame->Engine().m_pCapture, nullptr);
    SetAdapterLister(nullptr);
    // Close(true) forces the window closed.
    frame->Close(true);
    Pump(100);
}
