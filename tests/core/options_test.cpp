/*
 * Tests for COptions, which loads and saves the [Ostrel] section of settings.ini and writes a
 * settings summary to Debuglog.txt. Each test writes or reads files by relative name through the
 * fixture's WriteWholeFile and ReadWholeFile helpers, then checks the fields that Load fills, the
 * exact text that Save writes, or the lines that Dump logs. The tests cover defaults, full round
 * trips, misspelt older key names, parsing of the hexadecimal station address, dropping of foreign
 * content, flag arrays that save only set entries, and key matching that ignores letter case.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <memory>

#include "temp_folder.h"

namespace {

// The exact text Save writes for default options: every fixed key in a set order, CRLF line ends
// and a closing blank line. It has no EnabledPropertyTypes or LockingFYIMessageBox lines because
// every flag is off by default.
const char kDefaultFile[] =
    "[Ostrel]\r\n"
    "Debug=1\r\n"
    "PacketDebug=0\r\n"
    "bacnet_port=47808\r\n"
    "AutoUpdate=1\r\n"
    "AutoUpdateTime=3600000\r\n"
    "lCheckForResponseTime=300\r\n"
    "lRefreshDeviceTreeTime=60000\r\n"
    "lMaxFeedbackMessageSize=2048\r\n"
    "lMinFreeSpace=10485760\r\n"
    "iSearchTime=3\r\n"
    "csSelectedDeviceName=NULL\r\n"
    "bEnabledBACnetIP=1\r\n"
    "bEnabledBACnetEth=1\r\n"
    "bEnabledBACnetMSTP=1\r\n"
    "bShowModeDlgOnStart=1\r\n"
    "iDeviceTimeOut=30\r\n"
    "bOverRide_ReadPropertiesFromList=0\r\n"
    "bOverRide_ReadObjectsFromIndex=0\r\n"
    "iPollDelay=100\r\n"
    "iMonitorList_refresh_interval=3\r\n"
    "MSTP_mac_address=00\r\n"
    "MSTP_comm_port=1\r\n"
    "MSTP_baud=38400\r\n"
    "iWritePriorty=8\r\n"
    "MSTP_Tframe_abort=100\r\n"
    "MSTP_Tno_token=500\r\n"
    "MSTP_Treply_timeout=255\r\n"
    "MSTP_Nmax_info_frames=1\r\n"
    "MSTP_Npoll=50\r\n"
    "MSTP_Nmax_master=127\r\n"
    "MSTP_Nretry_token=1\r\n"
    "MSTP_Nmin_octets=1\r\n"
    "MSTP_Tusage_timeout=100\r\n"
    "MSTP_Tslot=10\r\n"
    "MSTP_Tturnaround=50\r\n"
    "MSTP_Tresend_poll_for_master_timeout=1000\r\n"
    "GeneralSettingsRefresh_bAutoRunRefresh=0\r\n"
    "GeneralSettingsRefresh_bRefreshDevices=1\r\n"
    "GeneralSettingsRefresh_bRefreshElements=0\r\n"
    "\r\n";

// Each helper returns a heap instance, so every load starts from a newly constructed COptions
// rather than from fields left by an earlier step.
class OptionsTest : public TempFolderTest {
protected:
    // COptions is large; keep it off the stack.
    std::unique_ptr<COptions> Fresh() { return std::make_unique<COptions>(); }

    // Loads a settings file made of the given lines under [Ostrel].
    std::unique_ptr<COptions> LoadLines(const std::string& lines) {
        // Overwrites settings.ini on each call, so repeated LoadLines calls in one test never see
        // keys from an earlier call.
        WriteWholeFile("settings.ini", "[Ostrel]\r\n" + lines);
        auto options = Fresh();
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(options->Load());
        return options;
    }
};

// Fields are first set to values other than their defaults. This shows that a load finding no
// settings.ini still resets bacnet_port, the FYI flags and the own IP address.
TEST_F(OptionsTest, WithoutFileDefaultsStandAndFirstSaveWritesEveryKey) {
    auto options = Fresh();
    options->bacnet_port = 1;
    options->HideFYIMessage[3] = true;
    options->cOwnIPAddress[0] = 9;
    options->fResponseElapsed = 5.0f;
    // Load reports false when settings.ini is absent, but it still applies every default checked
    // below.
    EXPECT_FALSE(options->Load());
    EXPECT_FALSE(std::filesystem::exists("Debuglog.txt"));  // no summary on a failed load
    // The default adapter name is the literal text NULL, not an empty string.
    EXPECT_EQ(options->csSelectedDeviceName, "NULL");
    EXPECT_EQ(options->lResponseTimeOut, 2000);
    EXPECT_FALSE(options->HideFYIMessage[3]);
    for (uint8_t octet : options->cOwnMACAddress) {
        EXPECT_EQ(octet, 0xFF);
    }
    for (uint8_t octet : options->cOwnIPAddress) {
        EXPECT_EQ(octet, 0);
    }
    EXPECT_EQ(options->fResponseElapsed, 5.0f);  // not set by the load

    EXPECT_TRUE(options->Save());
    // Saving right after a failed load writes exactly the default file.
    EXPECT_EQ(ReadWholeFile("settings.ini"), kDefaultFile);
    // 37 is the number of lines in the summary that SummaryLinesShowEachValue expects from Dump.
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")).size(), 37u);
}

// Without a load, the options are those a load without settings.ini gives.
TEST_F(OptionsTest, DefaultConstructedIsAFreshInstallation) {
    auto fresh = Fresh();
    // SettingsText yields the file text without writing anything, so it can be compared with
    // kDefaultFile directly.
    EXPECT_EQ(fresh->SettingsText(), kDefaultFile);
    EXPECT_EQ(fresh->lResponseTimeOut, 2000);
    for (uint8_t octet : fresh->cOwnMACAddress) {
        EXPECT_EQ(octet, 0xFF);
    }
}

// Gives every setting a value other than its default, saves, loads into a fresh instance and saves
// again. Byte-equal files prove that no key is lost, misread or reformatted.
TEST_F(OptionsTest, EveryKeyRoundTrips) {
    auto options = Fresh();
    // The result is ignored: the load only serves to start from defaults, whether or not a file
    // exists.
    options->Load();
    options->Debug = false;
    options->PacketDebug = true;
    options->bacnet_port = 47809;
    options->bAutoUpdate = false;
    options->lAutoUpdateTime = 1;
    options->lCheckForResponseTime = 2;
    options->lRefreshDeviceTreeTime = 3;
    options->lMaxFeedbackMessageSize = 4;
    options->lMinFreeSpace = -5;
    options->iSearchTime = 6;
    // The value holds brackets, an equals sign and a semicolon, which must come back verbatim
    // after the key's first '='.
    options->csSelectedDeviceName = "enp0s3 [x] = y;z";
    options->bEnabledBACnetIP = false;
    options->bEnabledBACnetEth = false;
    options->bEnabledBACnetMSTP = false;
    options->bShowModeDlgOnStart = false;
    options->iDeviceTimeOut = 7;
    options->bOverRide_ReadPropertiesFromList = true;
    options->bOverRide_ReadObjectsFromIndex = true;
    options->iPollDelay = 8;
    options->iMonitorList_refresh_interval = 9;
    options->MSTP_mac_address = 0xFE;
    options->MSTP_comm_port = 10;
    options->MSTP_baud = 115200;
    options->iWritePriorty = 16;
    // The twelve MS/TP fields get 1000 to 1011 in declaration order. Because each value is
    // distinct, two swapped keys would change the reloaded values; the last field must come back
    // as 1011.
    int32_t* timings[] = {
        &options->MSTP_Tframe_abort,   &options->MSTP_Tno_token,
        &options->MSTP_Treply_timeout, &options->MSTP_Nmax_info_frames,
        &options->MSTP_Npoll,          &options->MSTP_Nmax_master,
        &options->MSTP_Nretry_token,   &options->MSTP_Nmin_octets,
        &options->MSTP_Tusage_timeout, &options->MSTP_Tslot,
        &options->MSTP_Tturnaround,    &options->MSTP_Tresend_poll_for_master_timeout};
    for (int i = 0; i < 12; ++i) {
        *timings[i] = 1000 + i;
    }
    options->GeneralSettingsRefresh_bAutoRunRefresh = true;
    options->GeneralSettingsRefresh_bRefreshDevices = false;
    options->GeneralSettingsRefresh_bRefreshElements = true;
    // Flag keys are written as three-digit zero-padded indices after the fixed keys. Property
    // types come first, then the HideFYIMessage flags under the LockingFYIMessageBox name, as the
    // search at the end expects.
    options->EnabledPropertyTypes[0] = true;
    options->EnabledPropertyTypes[169] = true;
    options->HideFYIMessage[0] = true;
    options->HideFYIMessage[999] = true;
    ASSERT_TRUE(options->Save());
    const std::string first = ReadWholeFile("settings.ini");

    auto loaded = Fresh();
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->csSelectedDeviceName, "enp0s3 [x] = y;z");
    EXPECT_EQ(loaded->MSTP_mac_address, 0xFE);
    EXPECT_EQ(loaded->lMinFreeSpace, -5);
    EXPECT_EQ(loaded->MSTP_Tresend_poll_for_master_timeout, 1011);
    EXPECT_TRUE(loaded->EnabledPropertyTypes[169]);
    // Unset flags are not written, and an absent flag key loads as false.
    EXPECT_FALSE(loaded->EnabledPropertyTypes[1]);
    EXPECT_TRUE(loaded->HideFYIMessage[999]);
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(ReadWholeFile("settings.ini"), first);
    EXPECT_NE(first.find("\r\nEnabledPropertyTypes_000=1\r\nEnabledPropertyTypes_169=1\r\n"
                         "LockingFYIMessageBox_000=1\r\nLockingFYIMessageBox_999=1\r\n\r\n"),
              std::string::npos);
}

// Missing keys keep their defaults, except csSelectedDeviceName, which becomes empty when an
// existing file lacks it.
TEST_F(OptionsTest, MissingKeysKeepDefaultsAndAdapterNameIsEmpty) {
    auto options = LoadLines("bacnet_port=47810\r\n");
    EXPECT_EQ(options->bacnet_port, 47810);
    EXPECT_EQ(options->csSelectedDeviceName, "");
    EXPECT_EQ(options->iPollDelay, 100);
    EXPECT_TRUE(options->GeneralSettingsRefresh_bRefreshDevices);
    EXPECT_EQ(options->MSTP_Tno_token, 500);

    // Text that is not a number reads as 0, so "abc" gives a poll delay of 0 and "yes" turns the
    // flag off.
    options = LoadLines("iPollDelay=abc\r\nbEnabledBACnetIP=yes\r\n");
    EXPECT_EQ(options->iPollDelay, 0);
    EXPECT_FALSE(options->bEnabledBACnetIP);
}

// Older misspelt keys are still read. The correctly spelt key wins whichever order the two appear
// in, and a save writes only the correct spelling. The defaults here are 300 for the check time
// and 60000 for the refresh time.
TEST_F(OptionsTest, OlderKeyNames) {
    struct Case {
        const char* lines;
        int32_t check;
        int32_t refresh;
        bool devices;
    } cases[] = {
        {"lCheckForResponceTime=500\r\n", 500, 60000, true},
        {"lCheckForResponseTime=700\r\nlCheckForResponceTime=500\r\n", 700, 60000, true},
        {"lCheckForResponceTime=500\r\nlCheckForResponseTime=700\r\n", 700, 60000, true},
        {"lRefershDeviceTreeTime=1234\r\n", 300, 1234, true},
        {"lRefershDeviceTreeTime=1234\r\nlRefreshDeviceTreeTime=4321\r\n", 300, 4321, true},
        {"GeneralSettingsRefresh_bRefreshDevies=0\r\n", 300, 60000, false},
        {"GeneralSettingsRefresh_bRefreshDevies=0\r\nGeneralSettingsRefresh_bRefreshDevices=1\r\n",
         300, 60000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        auto options = LoadLines(c.lines);
        EXPECT_EQ(options->lCheckForResponseTime, c.check);
        EXPECT_EQ(options->lRefreshDeviceTreeTime, c.refresh);
        EXPECT_EQ(options->GeneralSettingsRefresh_bRefreshDevices, c.devices);
        ASSERT_TRUE(options->Save());
        const std::string saved = ReadWholeFile("settings.ini");
        EXPECT_NE(saved.find("\r\nlCheckForResponseTime=" + std::to_string(c.check) + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(saved.find("Responce"), std::string::npos);
        EXPECT_EQ(saved.find("Refersh"), std::string::npos);
        EXPECT_EQ(saved.find("Devies"), std::string::npos);
    }
}

// The station address is read as hexadecimal from its first two characters, and fewer than two hex
// digits give 0. For example, "123" reads "12", which is 18, while "5", "G1", "0x7F" and "-1" all
// give 0. Leading blanks still give 127. A 99-character value still parses, but a 100-character
// value gives 0.
TEST_F(OptionsTest, StationAddressText) {
    struct Case {
        std::string text;
        int address;
    } cases[] = {
        {"7F", 127},
        {"7f", 127},
        {"5", 0},
        {"", 0},
        {"1Fxyz", 31},
        {"123", 0x12},
        {" 7F", 127},
        {"\t\t7F", 127},
        {"G1", 0},
        {"0x7F", 0},
        {"-1", 0},
        {"05", 5},
        {"FF", 255},
        {"7F" + std::string(97, ' '), 127},  // 99 characters
        {"7F" + std::string(98, ' '), 0},    // 100 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        auto options = LoadLines("MSTP_mac_address=" + c.text + "\r\n");
        EXPECT_EQ(options->MSTP_mac_address, c.address);
    }
}

// Comments, unknown keys and other sections are read past and dropped. The lowercase [ostrel]
// header still matches, and the save writes the canonical [Ostrel] header.
TEST_F(OptionsTest, ForeignContentIsDroppedAtSave) {
    WriteWholeFile(
        "settings.ini",
        ";written by hand\r\n[ostrel]\r\n# note\r\nforeign=1\r\ncsSelectedDeviceName=NULL\r\n"
        "[Other]\r\nx=1\r\n");
    auto options = Fresh();
    ASSERT_TRUE(options->Load());
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(ReadWholeFile("settings.ini"), kDefaultFile);
}

// Only flags equal to 1 are kept in the file. A flag line with =0 loads as false and is not
// written back.
TEST_F(OptionsTest, OnlySetFlagsAreWritten) {
    auto options = LoadLines(
        "LockingFYIMessageBox_284=1\r\nEnabledPropertyTypes_085=1\r\n"
        "LockingFYIMessageBox_285=0\r\n");
    EXPECT_TRUE(options->HideFYIMessage[284]);
    EXPECT_FALSE(options->HideFYIMessage[285]);
    EXPECT_TRUE(options->EnabledPropertyTypes[85]);
    ASSERT_TRUE(options->Save());
    std::string saved = ReadWholeFile("settings.ini");
    EXPECT_NE(saved.find("\r\nLockingFYIMessageBox_284=1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nEnabledPropertyTypes_085=1\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("LockingFYIMessageBox_285"), std::string::npos);

    options->HideFYIMessage[284] = false;
    options->EnabledPropertyTypes[85] = false;
    ASSERT_TRUE(options->Save());
    // The loaded file had no csSelectedDeviceName line, so the name is empty. Removing the four
    // characters NULL from the default text gives "csSelectedDeviceName=\r\n".
    EXPECT_EQ(ReadWholeFile("settings.ini"),
              std::string(kDefaultFile).replace(std::string(kDefaultFile).find("NULL"), 4, ""));
}

// Both the section header and the key names match whatever their letter case.
TEST_F(OptionsTest, SectionAndKeysMatchWithoutLetterCase) {
    WriteWholeFile("settings.ini", "[OSTREL]\r\nBACNET_PORT=47811\r\ndebug=0\r\n");
    auto options = Fresh();
    ASSERT_TRUE(options->Load());
    EXPECT_EQ(options->bacnet_port, 47811);
    EXPECT_FALSE(options->Debug);
}

// Dump labels the check and refresh times with the older misspellings, unlike the file keys. Names
// are left-aligned in a 20-character column before " = ", and longer names get a single space
// instead. The station address prints as 0x followed by two uppercase hex digits, so 10 becomes
// 0x0A, and negative timings keep their sign.
TEST_F(OptionsTest, SummaryLinesShowEachValue) {
    auto options = Fresh();
    options->bEnabledBACnetIP = true;
    options->bEnabledBACnetEth = false;
    options->bEnabledBACnetMSTP = true;
    options->iPollDelay = 101;
    options->lCheckForResponseTime = 302;
    options->lRefreshDeviceTreeTime = 60003;
    options->iMonitorList_refresh_interval = 4;
    options->bAutoUpdate = false;
    options->lAutoUpdateTime = 3600005;
    options->bacnet_port = 47806;
    options->MSTP_mac_address = 10;
    options->MSTP_comm_port = 7;
    options->MSTP_baud = 76800;
    options->MSTP_Tframe_abort = 1001;
    options->MSTP_Tno_token = 1002;
    options->MSTP_Treply_timeout = 1003;
    options->MSTP_Nmax_info_frames = 1004;
    options->MSTP_Npoll = 1005;
    options->MSTP_Nmax_master = 1006;
    options->MSTP_Nretry_token = 1007;
    options->MSTP_Nmin_octets = 1008;
    options->MSTP_Tusage_timeout = 1009;
    options->MSTP_Tslot = 1010;
    options->MSTP_Tturnaround = 1011;
    options->MSTP_Tresend_poll_for_master_timeout = -1012;
    options->Dump();
    const std::vector<std::string> expected = {
        "Settings: ",
        "===========================",
        "   bEnabledBACnetIP     = 1",
        "   bEnabledBACnetEth    = 0",
        "   bEnabledBACnetMSTP   = 1",
        "   iPollDelay           = 101",
        "   lCheckForResponceTime = 302",
        "   lRefershDeviceTreeTime = 60003",
        "   iMonitorList_refresh_interval = 4",
        "   ",
        "   Auto Update",
        "   ------------------------",
        "   bAutoUpdate          = 0",
        "   lAutoUpdateTime      = 3600005",
        "   ",
        "   BACnet",
        "   ------------------------",
        "   bacnet_port          = 47806",
        "   ",
        "   MSTP",
        "   ------------------------",
        "   MSTP_mac_address     = 0x0A",
        "   MSTP_comm_port       = 7",
        "   MSTP_baud            = 76800",
        "   MSTP_Tframe_abort    = 1001",
        "   MSTP_Tno_token       = 1002",
        "   MSTP_Treply_timeout  = 1003",
        "   MSTP_Nmax_info_frames = 1004",
        "   MSTP_Npoll           = 1005",
        "   MSTP_Nmax_master     = 1006",
        "   MSTP_Nretry_token    = 1007",
        "   MSTP_Nmin_octets     = 1008",
        "   MSTP_Tusage_timeout  = 1009",
        "   MSTP_Tslot           = 1010",
        "   MSTP_Tturnaround     = 1011",
        "   MSTP_Tresend_poll_for_master_timeout = -1012",
        "   ",
    };
    EXPECT_EQ(LogEntries(ReadWholeFile("Debuglog.txt")), expected);
}

}  // namespace
