// Discovery and refresh against simulated devices: what goes on the wire, what
// reaches the device list and the tree.
#include <algorithm>

#include "bacnet/monitor_table.h"
#include "monitor/monitor_list.h"
#include "sim_fixture.h"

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

std::string ReadFile(const std::string& sPath) {
    std::ifstream in(sPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hex of the ReadProperty / ReadPropertyMultiple requests as the engine builds
// them to a local device: NPDU 01 04, confirmed request 00 05, the invoke id
// (any: "..") and the service.
std::string ReadPropertyOf(const std::string& sObject, const std::string& sProperty) {
    return "01040005..0c0c" + sObject + "19" + sProperty;
}
std::string ReadAllOf(const std::string& sObject) {
    return "01040005..0e0c" + sObject + "1e09081f";
}

bool Matches(const std::string& sHex, const std::string& sPattern) {
    if (sHex.size() != sPattern.size()) {
        return false;
    }
    for (size_t i = 0; i < sHex.size(); i++) {
        if (sPattern[i] != '.' && sPattern[i] != sHex[i]) {
            return false;
        }
    }
    return true;
}

void ExpectRequests(const std::vector<std::string>& vSent,
                    const std::vector<std::string>& vPatterns) {
    ASSERT_EQ(vSent.size(), vPatterns.size());
    for (size_t i = 0; i < vSent.size(); i++) {
        EXPECT_TRUE(Matches(vSent[i], vPatterns[i]))
            << "request " << i << ": " << vSent[i] << " expected " << vPatterns[i];
    }
}

TEST_F(SimTest, RefreshFindsEveryDeviceAndItsObjects) {
    StartSim(kThreeDevices);
    OpenLinks();
    engine->RefreshData();
    EXPECT_EQ(engine->m_DeviceList.vDevices.size(), 3u);
    if (getenv("OSTREL_WRITE_EXPECTED")) {
        std::ofstream(OSTREL_SOURCE_DIR "/tests/engine_e2e/expected_three_devices.txt")
            << window->TreeText();
    }
    EXPECT_EQ(window->TreeText(),
              ReadFile(OSTREL_SOURCE_DIR "/tests/engine_e2e/expected_three_devices.txt"));
    // The Who-Is, then per device all its properties and its object list.
    ExpectRequests(Requests(),
                   {"0120ffff00ff1008", ReadAllOf("020003e9"), ReadPropertyOf("020003e9", "4c"),
                    ReadAllOf("020003ea"), ReadPropertyOf("020003ea", "4c"), ReadAllOf("020003eb"),
                    ReadPropertyOf("020003eb", "4c")});
}

TEST_F(SimTest, ElementsAreReadWhenSwitchedOn) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    StartSim(kThreeDevices);
    OpenLinks();
    engine->RefreshData();
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(1001, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    CBACnetElement* pAI = CBACnetDeviceList::FindElement(pDevice, 0, 1);
    ASSERT_NE(pAI, nullptr);
    ASSERT_NE(pAI->FindProperty(85), nullptr);
    EXPECT_EQ(pAI->FindProperty(85)->sValue, "21.500000");
    EXPECT_EQ(pAI->sObjectName, "Supply temp");
    std::string sTree = window->TreeText();
    EXPECT_NE(sTree.find("        present_value: 21.500000\n"), std::string::npos) << sTree;
    EXPECT_NE(sTree.find("        units: "), std::string::npos) << sTree;
    // Device 1001: all, object list, then one all-properties read per element.
    std::vector<std::string> vSent = Requests();
    ASSERT_GE(vSent.size(), 5u);
    EXPECT_TRUE(Matches(vSent[3], ReadAllOf("00000001")));
    EXPECT_TRUE(Matches(vSent[4], ReadAllOf("00c00002")));
}

TEST_F(SimTest, OverrideReadsEachEnabledPropertyAlone) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    g_Options.bOverRide_ReadPropertiesFromList = true;
    g_Options.EnabledPropertyTypes[77] = true;
    g_Options.EnabledPropertyTypes[85] = true;
    g_Options.EnabledPropertyTypes[117] = true;  // an analog input has units, a binary one not
    StartSim(R"([{"instance": 7, "name": "D7", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1}, {"type": 3, "instance": 1}]}])");
    OpenLinks();
    engine->RefreshData();
    ExpectRequests(Requests(),
                   {"0120ffff00ff1008", ReadAllOf("02000007"), ReadPropertyOf("02000007", "4c"),
                    ReadPropertyOf("00000001", "4d"), ReadPropertyOf("00000001", "55"),
                    ReadPropertyOf("00000001", "75"), ReadPropertyOf("00c00001", "4d"),
                    ReadPropertyOf("00c00001", "55"), ReadPropertyOf("00c00001", "75")});
    std::string sTree = window->TreeText();
    EXPECT_NE(sTree.find("      Analog-input [1]\n"
                         "        Instance Number: 1\n"
                         "        Type: Analog-input\n"
                         "        FYI #318: "),
              std::string::npos)
        << sTree;
}

TEST_F(SimTest, ForcedIndexMethodReadsEntryByEntry) {
    g_Options.bOverRide_ReadObjectsFromIndex = true;
    StartSim(R"([{"instance": 7, "name": "D7", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1}, {"type": 4, "instance": 3}]}])");
    OpenLinks();
    engine->RefreshData();
    // The count (3 entries), then entries 0 to 3; the device's own properties are not read.
    ExpectRequests(Requests(),
                   {"0120ffff00ff1008", ReadPropertyOf("02000007", "4c2900"),
                    ReadPropertyOf("02000007", "4c2900"), ReadPropertyOf("02000007", "4c2901"),
                    ReadPropertyOf("02000007", "4c2902"), ReadPropertyOf("02000007", "4c2903")});
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(7, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->vElements.size(), 2u);
    EXPECT_TRUE(pDevice->vProperties.empty());
    EXPECT_EQ(window->m_vProgressBars, std::vector<int>{3000});
}

TEST_F(SimTest, AbortForSegmentationSwitchesTheDeviceToIndexReads) {
    // 40 objects make the whole object list longer than the 206 octets this
    // device answers in one piece.
    std::string sObjects;
    for (int i = 1; i <= 40; i++) {
        sObjects += (i > 1 ? "," : "") + std::string("{\"type\": 2, \"instance\": ") +
                    std::to_string(i) + "}";
    }
    StartSim(R"([{"instance": 9, "name": "Small", "address": "198.51.100.2",
                  "segmentation": "no", "maxApdu": 206, "objects": [)" +
             sObjects + "]}]");
    OpenLinks();
    engine->RefreshData();
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(9, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->bReadObjectsByIndex, 1);
    EXPECT_EQ(pDevice->vElements.size(), 40u);
    std::string sTree = window->TreeText();
    EXPECT_NE(sTree.find("FYI #316:"), std::string::npos);
    EXPECT_NE(sTree.find("      FYI #322:"), std::string::npos) << sTree;
    // The device's all-properties answer is too long as well: that Abort
    // switches it, the object list is read entry by entry (count, then entries
    // 0 to 41) and never whole.
    std::vector<std::string> vSent = Requests();
    long iWhole = std::count_if(vSent.begin(), vSent.end(), [](const std::string& s) {
        return Matches(s, ReadPropertyOf("02000009", "4c"));
    });
    EXPECT_EQ(iWhole, 0);
    EXPECT_TRUE(Matches(vSent.back(), ReadPropertyOf("02000009", "4c2929"))) << vSent.back();
}

TEST_F(SimTest, RejectOfReadMultipleFallsBackToSingleReads) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    g_Options.EnabledPropertyTypes[85] = true;
    StartSim(R"([{"instance": 5, "name": "Old", "address": "198.51.100.2", "rpm": "reject",
                  "objects": [{"type": 0, "instance": 1}]}])");
    OpenLinks();
    engine->RefreshData();
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(5, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE], 0);
    ExpectRequests(Requests(),
                   {"0120ffff00ff1008", ReadAllOf("02000005"), ReadPropertyOf("02000005", "4c"),
                    ReadPropertyOf("00000001", "55")});
    std::string sTree = window->TreeText();
    EXPECT_NE(sTree.find("      FYI #314:"), std::string::npos) << sTree;
    EXPECT_NE(sTree.find("        FYI #320:"), std::string::npos) << sTree;
    EXPECT_NE(sTree.find("        present_value: 21.500000"), std::string::npos) << sTree;
}

TEST_F(SimTest, ErrorToReadMultipleAsksAndSwitchesOnYes) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    g_Options.EnabledPropertyTypes[85] = true;
    StartSim(R"([{"instance": 5, "name": "Picky", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1}, {"type": 0, "instance": 2}],
                  "faults": [{"service": "rpm", "object": [0, 1], "action": "error",
                              "errorClass": 5, "errorCode": 9}]}])");
    OpenLinks();
    window->m_AnswerBox = [](const FYIBoxRequest&) { return 0; };  // "Yes"
    engine->RefreshData();
    ASSERT_EQ(window->m_vBoxes.size(), 1u);
    EXPECT_EQ(window->m_vBoxes[0].iRID, 342);
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(5, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE], 0);
    // The second element is read property by property.
    std::vector<std::string> vSent = Requests();
    EXPECT_TRUE(Matches(vSent.back(), ReadPropertyOf("00000002", "55")));
}

TEST_F(SimTest, SilentDeviceCostsOneTimeOutAndNoRetry) {
    StartSim(R"([{"instance": 3, "name": "Mute", "address": "198.51.100.2", "silentReads": true},
                 {"instance": 4, "name": "Fine", "address": "198.51.100.3"}])");
    OpenLinks();
    engine->RefreshData();
    std::vector<std::string> vSent = Requests();
    long iToMute = std::count_if(vSent.begin(), vSent.end(), [](const std::string& s) {
        return s.find("0c02000003") != std::string::npos;
    });
    EXPECT_EQ(iToMute, 1);  // the all-properties read, not repeated; no object list
    // One wait ran out, measured on the engine's own clock: the time-out counts
    // part of that span (the poll and the pause), so the span is at least the
    // time-out, and it ends well before a second one could have run.
    std::vector<EngineWait> vTimedOut;
    std::copy_if(simEngine->m_Waits.begin(), simEngine->m_Waits.end(),
                 std::back_inserter(vTimedOut), [](const EngineWait& w) { return !w.bAnswered; });
    ASSERT_EQ(vTimedOut.size(), 1u);
    const int64_t iWaitedMs = (vTimedOut[0].iEndNs - vTimedOut[0].iStartNs) / 1000000;
    EXPECT_GE(iWaitedMs, 2000);
    EXPECT_LT(iWaitedMs, 2000 + 1800);
    // The other device is read all the same.
    EXPECT_NE(engine->m_DeviceList.FindDevice(4, 0, NetworkType::kIP), nullptr);
    EXPECT_NE(window->TreeText().find("Device 4 - Fine"), std::string::npos);
}

TEST_F(SimTest, MonitorPollingReadsEveryPointAndColumn) {
    StartSim(R"([{"instance": 8, "name": "M", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1,
                               "properties": {"85": {"type": "real", "value": 19.25}}},
                              {"type": 3, "instance": 1}]}])");
    OpenLinks();
    CMonitorList monitor(&engine->m_InvokeTable);
    const uint8_t kIP[4] = {198, 51, 100, 2};
    ASSERT_TRUE(monitor.AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(monitor.AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 3, 1));
    // Hidden: nothing is read.
    engine->PollMonitorList();
    EXPECT_TRUE(Requests().empty());
    window->m_pVisibleMonitor = &monitor;
    engine->PollMonitorList();
    ExpectRequests(Requests(),
                   {ReadPropertyOf("00000001", "67"), ReadPropertyOf("00000001", "55"),
                    ReadPropertyOf("00c00001", "67"), ReadPropertyOf("00c00001", "55")});
    // New rows go in on top: the analog input's row is the lower one.
    EXPECT_EQ(monitor.CellText(1, kMonitorFixedColumns + 1), "19.250000");
    EXPECT_EQ(monitor.CellText(1, kMonitorFixedColumns), "no-fault-detected");
    EXPECT_EQ(monitor.CellText(0, kMonitorFixedColumns + 1), "1");
}

}  // namespace

namespace {

// Answers of the largest APDU our requests advertise (1476 octets) leave the
// device as IPv4 fragments. The device's description is sized so that its
// all-properties answer is exactly 1476 octets (measured with a shorter one
// first); the refresh reads it completely.
TEST_F(SimTest, AllPropertiesAnswerOfTheLargestAPDUIsReadWhole) {
    auto device = [](size_t iLength) {
        return R"([{"instance": 1001, "name": "AHU-1", "address": "198.51.100.2", "objects": [],
                    "properties": {"28": ")" +
               std::string(iLength, 'D') + R"("}}])";
    };
    // The size of the all-properties answer of the device, from the simulator's log.
    auto answerSize = [this]() -> size_t {
        for (const SimDatagram& d : SimLog()) {
            // BVLC 810a...., NPDU 0100, Complex-ACK 30 <id> 0e
            if (!d.bReceived && d.sHex.compare(8, 6, "010030") == 0 &&
                d.sHex.compare(16, 2, "0e") == 0) {
                return d.sHex.size() / 2 - 6;
            }
        }
        return 0;
    };
    const size_t iShort = 300;
    StartSim(device(iShort));
    OpenLinks();
    engine->RefreshData();
    const size_t iShortAnswer = answerSize();
    ASSERT_GT(iShortAnswer, iShort);
    ASSERT_LT(iShortAnswer, 1476u);

    StopSim();
    unlink(sLog.c_str());
    engine->ClearDeviceList();
    const size_t iLong = iShort + 1476 - iShortAnswer;
    StartSim(device(iLong));
    bIAmsAwaited = false;
    engine->RefreshData();
    EXPECT_EQ(answerSize(), 1476u);
    CBACnetDevice* pDevice = engine->m_DeviceList.FindDevice(1001, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    const CBACnetProperty* pDescription = nullptr;
    for (const auto& property : pDevice->vProperties) {
        if (property->cPropertyID == 28) {
            pDescription = property.get();
        }
    }
    ASSERT_NE(pDescription, nullptr);
    EXPECT_EQ(pDescription->sValue, std::string(iLong, 'D'));
    EXPECT_EQ(pDevice->sDeviceName, "AHU-1");
}

}  // namespace
