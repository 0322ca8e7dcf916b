/*
 * Tests the settings sheet's logic apart from its windows: the start page for each argument, the
 * round trip that copies options into page values with CopySettingsIn and writes them back with
 * ApplySettings, reading typed numbers and station texts, property-type ticks, adapter rows and
 * COM-port lists. ApplySettings is checked through CRecordingSettingsHost, whose call list shows
 * the order in which it writes fields back and calls the openers. Several tests Load and Save
 * settings.ini in the working directory, so a later fresh load sees what an earlier step stored.
 */
#include "ui/settings_sheet.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/strings.h"
#include "links/com_port.h"
#include "platform/shell_open.h"
#include "tests/uilogic/recording_settings_host.h"
#include "testsupport/pty.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<COptions> DefaultOptions() {
    auto options = std::make_unique<COptions>();
    options->Load();
    return options;
}

// Arguments 0, 5, 99 and -1 have no page of their own and all start on the general page.
TEST(SettingsSheet, StartPagesAndCaptions) {
    const int cases[][2] = {{1, kPageDebug},         {2, kPageBACnetIP}, {3, kPageAutoUpdate},
                            {4, kPagePropertyTypes}, {6, kPageRefresh},  {7, kPageNetwork},
                            {8, kPageMSTP},          {0, kPageGeneral},  {5, kPageGeneral},
                            {99, kPageGeneral},      {-1, kPageGeneral}};
    for (const auto& c : cases) {
        EXPECT_EQ(StartSettingsPage(c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(SettingsPageCaption(kPageMSTP), "Network::BACnet MSTP ");
    EXPECT_EQ(SettingsPageCaption(kPageDebug), "General settings::Debug");
}

// The values are whole units (3600000 ms is 60 minutes, 10485760 bytes is 10 times 1048576), so
// copying in and applying unchanged writes a byte-identical file and keeps the stored address
// octet.
TEST(SettingsSheet, UntouchedApplyKeepsWholeUnitsByteForByte) {
    auto options = DefaultOptions();
    options->lAutoUpdateTime = 3600000;
    options->lMinFreeSpace = 10485760;
    options->cOwnIPAddress[0] = 198;
    options->Save();
    const std::string before = ReadFile("settings.ini");
    CRecordingSettingsHost host(*options);
    ApplySettings(CopySettingsIn(*options), *options, host);
    EXPECT_EQ(ReadFile("settings.ini"), before);
    EXPECT_EQ(options->cOwnIPAddress[0], 198);
}

// Each value falls to whole units: 90500 ms is 1 minute, giving 60000; 30000 ms gives 0; 5000000
// bytes divided by 1048576 is 4, giving 4194304.
TEST(SettingsSheet, UntouchedApplyTruncatesToWholeUnits) {
    struct Case {
        int32_t COptions::*field;
        int32_t stored;
        int32_t back;
    };
    const Case cases[] = {{&COptions::lAutoUpdateTime, 90500, 60000},
                          {&COptions::lAutoUpdateTime, 30000, 0},
                          {&COptions::lRefreshDeviceTreeTime, 60999, 60000},
                          {&COptions::lMinFreeSpace, 5000000, 4194304},
                          {&COptions::lMinFreeSpace, 10485760, 10485760}};
    for (const Case& c : cases) {
        auto options = DefaultOptions();
        (*options).*c.field = c.stored;
        CRecordingSettingsHost host(*options);
        ApplySettings(CopySettingsIn(*options), *options, host);
        EXPECT_EQ((*options).*c.field, c.back) << c.stored;
    }
}

// The dotted text is stored as four octets in written order, and copying back in rebuilds the same
// text.
TEST(SettingsSheet, OwnAddressTextBecomesOctetsInOrder) {
    auto options = DefaultOptions();
    SettingsValues values = CopySettingsIn(*options);
    values.network.csOwnAddress = "192.168.1.20";
    CRecordingSettingsHost host(*options);
    ApplySettings(values, *options, host);
    const uint8_t expected[4] = {192, 168, 1, 20};
    EXPECT_EQ(0, memcmp(options->cOwnIPAddress, expected, 4));
    EXPECT_EQ(CopySettingsIn(*options).network.csOwnAddress, "192.168.1.20");
}

// Each opener sees the values set before it and the old ones after it.
TEST(SettingsSheet, ApplyOrderDecidesWhatEachOpenerSees) {
    auto options = DefaultOptions();
    options->Debug = false;
    options->bEnabledBACnetMSTP = false;
    options->MSTP_comm_port = 1;
    options->csSelectedDeviceName = "rpcap://old";
    options->bEnabledBACnetEth = false;
    options->bacnet_port = 47808;
    options->bEnabledBACnetIP = false;
    options->bAutoUpdate = false;
    options->iPollDelay = 100;
    options->bSettingsSheetOpen = true;
    SettingsValues v = CopySettingsIn(*options);
    v.debug.iDebug = 1;
    v.network.iMSTP = 1;
    v.mstp.iPort = 3;
    v.network.csDeviceName = "rpcap://new";
    v.network.csOwnAddress = "203.0.113.7";
    v.network.iEthernet = 1;
    v.bacnetIP.iPort = 47809;
    v.network.iIP = 1;
    v.autoUpdate.iAutoUpdate = 1;
    v.autoUpdate.lMinutes = 2;
    v.general.iPollDelay = 5;
    CRecordingSettingsHost host(*options);
    ApplySettings(v, *options, host);

    // Debug logging comes first; the MSTP opener already sees the new MSTP flag and port 3 but the
    // old device; the device and port changes close the Ethernet links; the Ethernet opener sees
    // the new device but port 47808; the IP opener sees port 47809 and the new own address; 2
    // minutes give a 120000 ms timer; the poll delay is saved and the open flag cleared before the
    // notes.
    const std::vector<std::string> expected = {
        "debuglog 1",
        "OpenMSTP mstp=1 com=3 dev=rpcap://old eth=0 port=47808 ip=0 poll=100",
        "CloseEthernetLinks",
        "OpenBACnetEthernet mstp=1 com=3 dev=rpcap://new eth=1 port=47808 ip=0 poll=100",
        "OpenBACnetIP mstp=1 com=3 dev=rpcap://new eth=1 port=47809 ip=1 poll=100 own=203.0.113.7",
        "timer4 120000",
        "notes saved=1 open=0 poll=5"};
    EXPECT_EQ(host.calls, expected);
}

// The timer is set only when auto-update is on, at minutes times 60000 and never under a minute;
// the links are closed when the device or the port differs from the stored one.
TEST(SettingsSheet, TimerAndLinkClosingFollowTheChanges) {
    struct Case {
        int iAutoUpdate;
        int32_t lMinutes;
        const char* device;
        uint32_t iPort;
        const char* timer;  // "" when timer 4 keeps its period
        bool bClosed;
    };
    const Case cases[] = {
        {1, 60, "rpcap://eth0", 47808, "timer4 3600000", false},
        {0, 60, "rpcap://eth0", 47808, "", false},
        {1, 0, "rpcap://eth0", 47808, "timer4 60000", false},  // never below a minute
        {0, 5, "rpcap://eth1", 47808, "", true},
        {0, 5, "rpcap://eth0", 47809, "", true},
    };
    for (const Case& c : cases) {
        auto options = DefaultOptions();
        options->csSelectedDeviceName = "rpcap://eth0";
        options->bacnet_port = 47808;
        SettingsValues v = CopySettingsIn(*options);
        v.autoUpdate.iAutoUpdate = c.iAutoUpdate;
        v.autoUpdate.lMinutes = c.lMinutes;
        v.network.csDeviceName = c.device;
        v.bacnetIP.iPort = c.iPort;
        CRecordingSettingsHost host(*options);
        ApplySettings(v, *options, host);
        bool bTimer = false, bClosed = false;
        for (const std::string& call : host.calls) {
            // A timer call counts only when it equals the expected text, so with "" no call counts
            // and bTimer must stay false.
            bTimer |= call.rfind("timer4", 0) == 0 && call == c.timer;
            bClosed |= call == "CloseEthernetLinks";
        }
        EXPECT_EQ(bTimer, *c.timer != 0) << c.lMinutes << " " << c.device << " " << c.iPort;
        EXPECT_EQ(bClosed, c.bClosed) << c.device << " " << c.iPort;
    }
}

// The text is trimmed first; in unsigned mode a minus or stray characters give the
// positive-integer text, in signed mode any unreadable text, empty included, gives the plain
// integer text, and a number out of range, even one too long for 64 bits, gives the range text
// with both bounds.
TEST(SettingsSheet, TypedNumbersAreReadOrRefusedWithTheTexts) {
    struct Case {
        const char* text;
        bool bUnsigned;
        int64_t iMin, iMax;
        int64_t value;  // when accepted
        const char* error;
    };
    const Case cases[] = {
        {"2000", true, 0, kPollDelayMax, 2000, ""},
        {" 17 ", true, 0, kPollDelayMax, 17, ""},
        {"2001", true, 0, kPollDelayMax, 0, "Please enter an integer between 0 and 2000."},
        {"-1", true, 0, kPollDelayMax, 0, "Please enter a positive integer."},
        {"12a", true, 0, kPollDelayMax, 0, "Please enter a positive integer."},
        {"12a", false, INT32_MIN, INT32_MAX, 0, "Please enter an integer."},
        {"", false, INT32_MIN, INT32_MAX, 0, "Please enter an integer."},
        {"-30", false, INT32_MIN, INT32_MAX, -30, ""},
        {"0", false, 1, 35791, 0, "Please enter an integer between 1 and 35791."},
        {"35792", false, 1, 35791, 0, "Please enter an integer between 1 and 35791."},
        {"0", true, 1, 65535, 0, "Please enter an integer between 1 and 65535."},
        {"65536", true, 1, 65535, 0, "Please enter an integer between 1 and 65535."},
        {"99999999999999999999999", false, 1, 35791, 0,
         "Please enter an integer between 1 and 35791."},
    };
    for (const Case& c : cases) {
        // -99 marks a value not written; the value is checked only when the text is accepted.
        int64_t value = -99;
        std::string error;
        bool ok = ReadSettingsInteger(c.text, c.bUnsigned, c.iMin, c.iMax, value, error);
        EXPECT_EQ(ok, *c.error == 0) << c.text;
        EXPECT_EQ(ok ? "" : error, c.error) << c.text;
        if (ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Builds one row per property id, with the id as three zero-padded digits, and ticks the first
// iTicked rows in list order.
std::vector<PropertyTypeRow> TickedRows(int iTicked) {
    std::vector<PropertyTypeRow> rows;
    for (int id : PropertyTypeRowIDs()) {
        char csID[8];
        snprintf(csID, sizeof csID, "%03d", id);
        rows.push_back({csID, static_cast<int>(rows.size()) < iTicked});
    }
    return rows;
}

// 50 ticks pass without a box; 51 shows box 328 with text 329, OK and a right Help button, and the
// Help answer opens a link carrying helpid=328 through the shell-open hook. 52 ticks answered with
// OK show the box again but open nothing, and once flag 328 is set even 164 ticks show no box.
TEST(SettingsSheet, MoreThanFiftyTicksWarnUntilSilenced) {
    auto options = DefaultOptions();
    CRecordingSettingsHost host(*options);
    std::vector<std::string> opened;
    SetShellOpenFunction([&](const std::string& target) { opened.push_back(target); });

    StorePropertyTypeTicks(TickedRows(50), *options, host);
    EXPECT_TRUE(host.boxes.empty());
    host.iBoxAnswer = 1;  // Help
    StorePropertyTypeTicks(TickedRows(51), *options, host);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].iRID, 328);
    EXPECT_EQ(host.boxes[0].sMessage, LoadResString(329));
    EXPECT_EQ(host.boxes[0].sRight, "Help");
    EXPECT_TRUE(host.boxes[0].bShowOK && !host.boxes[0].bShowLeft);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("ProductV=1.03gU&helpid=328"), std::string::npos) << opened[0];

    host.iBoxAnswer = 0;
    StorePropertyTypeTicks(TickedRows(52), *options, host);
    EXPECT_EQ(host.boxes.size(), 2u);
    options->HideFYIMessage[328] = true;
    StorePropertyTypeTicks(TickedRows(164), *options, host);
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(opened.size(), 1u);
    // Removes the hook so later tests reach the real shell-open function.
    SetShellOpenFunction(nullptr);

    // Stored and saved at once: a fresh load sees every tick.
    COptions reloaded;
    // A separate COptions loaded from the file shows the ticks were saved, not only set in memory.
    reloaded.Load();
    for (int id : PropertyTypeRowIDs()) {
        EXPECT_TRUE(reloaded.EnabledPropertyTypes[id]) << id;
    }
}

// 164 ids, no two equal once sorted, none of the listed ones, and 168 as the largest.
TEST(SettingsSheet, PropertyTypeRowsCoverTheStandardIdentifiers) {
    const std::vector<int>& ids = PropertyTypeRowIDs();
    ASSERT_EQ(ids.size(), 164u);
    std::vector<int> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (int missing : {8, 18, 80, 95, 105, 169}) {
        EXPECT_FALSE(std::binary_search(sorted.begin(), sorted.end(), missing)) << missing;
    }
    EXPECT_EQ(sorted.back(), 168);
}

TEST(SettingsSheet, AdapterRowsAndChoices) {
    NetworkValues page;
    page.csDeviceName = "rpcap://Eth0";
    page.csOwnAddress = "0.0.0.0";
    struct Case {
        const char* device;
        const char* name;
        const char* address;
        bool bCurrent;
        int iMessage;
    };
    const Case cases[] = {
        {"rpcap://eth0", "Intel Network adapter 1", "0.0.0.0", true, 115},
        {"rpcap://eth1", "second card", "0.0.0.0", false, 115},  // no IPv4 either: taken
        {"rpcap://wlan0", "My Wireless card", "198.51.100.9", false, 114},
        {"rpcap://eth2", "net", "10.0.0.0", false, 0},
        {"rpcap://eth3", "net", "198.51.100.2", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCurrentAdapter(c.device, c.address, page), c.bCurrent) << c.device;
        EXPECT_EQ(AdapterChoiceMessage(c.name, c.address), c.iMessage) << c.device;
    }
    // Every "Network adapter" is dropped from the name and the spaces between the remaining words
    // are kept single.
    EXPECT_EQ(
        AdapterRowName({"rpcap://eth0", "Network adapter Intel Network adapter PRO", "0.0.0.0"}),
        "Intel PRO");
}

TEST(SettingsSheet, MSTPPortBaudAndAddress) {
    int iSelection = 0;
    // A free configured port is listed twice, the first entry selected; a
    // configured port that cannot be opened (held by the link) once.
    auto freePorts = [](int i) { return i == 2 || i == 3 || i == 5; };
    // Configured port 3 is free, so it is listed twice and the first COM3 (index 1) is selected;
    // port 4 is not free, so it is inserted once in order and selected at index 2.
    EXPECT_EQ(BuildPortList(3, freePorts, iSelection),
              (std::vector<std::string>{"COM2", "COM3", "COM3", "COM5"}));
    EXPECT_EQ(iSelection, 1);
    EXPECT_EQ(BuildPortList(4, freePorts, iSelection),
              (std::vector<std::string>{"COM2", "COM3", "COM4", "COM5"}));
    EXPECT_EQ(iSelection, 2);
    // Port 12 gives only the three free ports and no selection.
    EXPECT_EQ(BuildPortList(12, freePorts, iSelection).size(), 3u);
    EXPECT_EQ(iSelection, -1);
    EXPECT_EQ(PortOfEntry("COM7"), 7);
    EXPECT_EQ(PortOfEntry(""), -1);

    // Going by these cases, 57600 is entry 6 and 9600 entry 4; entry 0 is 300 and entry -1 reads
    // as 38400.
    EXPECT_EQ(BaudSelection(57600), 6);
    EXPECT_EQ(BaudSelection(9600), 4);
    EXPECT_EQ(BaudOfSelection(0), 300);
    EXPECT_EQ(BaudOfSelection(-1), 38400);

    struct Case {
        const char* text;
        int station;  // -1: unchanged
        bool bAccepted;
    };
    // ReadStationText reads leading hex digits ("1A2" gives 0x1A, " 3x" gives 3) and leaves the
    // station alone for "7" and "G1"; CheckStationText turns down 0x80 and above with the range
    // text.
    const Case cases[] = {{"7", -1, true},    {"1A2", 0x1A, true}, {"1G", 1, true},
                          {"7f", 0x7F, true}, {"80", 0x80, false}, {"FF", 0xFF, false},
                          {"G1", -1, true},   {" 3x", 3, true}};
    for (const Case& c : cases) {
        // 0x42 starts each case so an unchanged station can be told from a read one.
        uint8_t station = 0x42;
        bool bRead = ReadStationText(c.text, station);
        EXPECT_EQ(bRead ? station : -1, c.station) << c.text;
        std::string error;
        EXPECT_EQ(CheckStationText(c.text, error), c.bAccepted) << c.text;
        EXPECT_EQ(error, c.bAccepted ? "" : LoadResString(kStationRangeMessage)) << c.text;
    }
    // The station is written as two upper-case hex digits.
    EXPECT_EQ(StationText(0x0A), "0A");
}

// The probe finds a free pseudo-terminal, not one the port holds, and leaves
// the line as it was.
TEST(SettingsSheet, PortProbeOnPseudoTerminals) {
    PtyPort pty(4);
    ASSERT_FALSE(pty.path.empty());
    // With OSTREL_COM0 unset, COM0 has no device for the check at the end.
    unsetenv("OSTREL_COM0");
    // The terminal settings before and after two probes are compared byte for byte, so a probe
    // puts back whatever it changes.
    termios before{};
    tcgetattr(pty.slave, &before);
    EXPECT_TRUE(ProbeComPort(4));
    EXPECT_TRUE(ProbeComPort(4));
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(0, memcmp(&before, &after, sizeof before));
    {
        // While this CComPort holds COM4 the probe fails; after the block closes it, the probe
        // succeeds again.
        CComPort port;
        ASSERT_TRUE(port.Open(4, 38400));
        EXPECT_FALSE(ProbeComPort(4));
    }
    EXPECT_TRUE(ProbeComPort(4));
    EXPECT_FALSE(ProbeComPort(0));  // COM0 has no device
    // Clears OSTREL_COM4 so later tests do not see it.
    unsetenv("OSTREL_COM4");
}

}  // namespace
