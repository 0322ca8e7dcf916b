// Refresh, waits and deletions inside waits, with a scripted device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/logging.h"
#include "monitor/monitor_list.h"
#include "scripted_engine.h"
#include "tests/trace_capture.h"

namespace {

const uint8_t kDeviceIP[4] = {192, 168, 1, 20};

// Device 1234 with the analog inputs 1 and 2, answering every request.
void AnswerAsDevice(CScriptedEngine& engine, const Octets& request) {
    if (request.size() == 8 && request[1] == 0x20) {  // Who-Is
        engine.Queue({0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04, 0xD2, 0x22, 0x05, 0xC4, 0x91,
                      0x03, 0x21, 0x07},
                     kDeviceIP);
        return;
    }
    uint8_t id = request[4];
    Octets object(request.begin() + 7, request.begin() + 11);
    if (request[5] == 0x0E) {  // ReadPropertyMultiple of all properties
        engine.Queue(Concat({{0x01, 0x00, 0x30, id, 0x0E, 0x0C},
                             object,
                             {0x1E, 0x29, 0x4D, 0x4E, 0x75, 0x02, 0x00, 'N', 0x4F, 0x29, 0x55, 0x4E,
                              0x44, 0x41, 0xAC, 0x00, 0x00, 0x4F, 0x1F}}),
                     kDeviceIP);
    } else if (request.back() == 0x4C) {  // the whole object list
        engine.Queue(Concat({{0x01, 0x00, 0x30, id, 0x0C, 0x0C},
                             object,
                             {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x00, 0x00,
                              0x00, 0x02, 0x3F}}),
                     kDeviceIP);
    }
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsForEngineTest();
        engine.Responder = [this](const Octets& request) { AnswerAsDevice(engine, request); };
    }

    CScriptedEngine engine;
    CTreeEngineWindow window{engine};
};

TEST_F(RefreshTest, RefreshReadsTheDeviceThenEachElement) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    engine.RefreshData();
    ASSERT_EQ(engine.m_DeviceList.vDevices.size(), 1u);
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices[0].get();
    EXPECT_EQ(pDevice->sDeviceName, "N");
    ASSERT_EQ(pDevice->vElements.size(), 2u);
    ASSERT_NE(pDevice->vElements[1]->FindProperty(85), nullptr);
    EXPECT_EQ(pDevice->vElements[1]->FindProperty(85)->sValue, "21.500000");
    // Who-Is, all properties and the object list of the device, one read per element.
    EXPECT_EQ(engine.vSent.size(), 5u);
    EXPECT_EQ(engine.iSleptMs, 500 + 10 + 2 * 10 + 500);
}

TEST_F(RefreshTest, RefreshSwitchedOffOnlyShowsItsHelp) {
    g_Options.GeneralSettingsRefresh_bRefreshDevices = false;
    g_Options.HideFYIMessage[276] = true;
    engine.RefreshData();
    EXPECT_TRUE(engine.vSent.empty());
    EXPECT_EQ(window.m_vLockingBoxes, std::vector<int>{276});
}

TEST_F(RefreshTest, WaitEndsOnItsAnswerOrAfterTheTimeOut) {
    engine.Responder = nullptr;
    engine.RefreshData();  // nobody answers: no device
    uint8_t cIAm[] = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04, 0xD2};
    engine.ProcessPacket2(NetworkType::kIP, cIAm, sizeof cIAm, kDeviceIP, nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices.at(0).get();
    struct Case {
        Octets answer;  // invoke id at [3]
        bool ends;
    } cases[] = {
        {{0x01, 0x00, 0x50, 0x00, 0x0C, 0x91, 0x02, 0x91, 0x20}, true},  // Error
        {{0x01, 0x00, 0x60, 0x00, 0x01}, true},                          // Reject
        {{0x01, 0x00, 0x71, 0x00, 0x05}, true},                          // Abort
        {{0x01, 0x00, 0x30, 0x00, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x55, 0x3E, 0x21, 0x01,
          0x3F},
         true},                                   // Complex-ACK
        {{0x01, 0x00, 0x20, 0x00, 0x0C}, false},  // Simple-ACK
        {{}, false},                              // nothing
    };
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });
    for (const Case& c : cases) {
        engine.Responder = [&](const Octets& request) {
            if (!c.answer.empty()) {
                Octets answer = c.answer;
                answer[3] = request[4];
                engine.Queue(answer, kDeviceIP);
            }
        };
        EXPECT_EQ(engine.SendReadProperty(pDevice, nullptr, 85, false), c.ends);
        EXPECT_FALSE(g_Options.bWaitingForResponse);
        EXPECT_GE(g_Options.fResponseElapsed, c.ends ? 0.0f : 30.0f);
    }
    SetMessageBoxSink(nullptr);
}

// The window pumps during the pause after a send, so the answer may be
// processed before the wait starts: the wait then ends at once instead of
// running into its time-out.
TEST_F(RefreshTest, AnswerProcessedBeforeItsWaitEndsIt) {
    uint8_t cIAm[] = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04, 0xD2};
    engine.ProcessPacket2(NetworkType::kIP, cIAm, sizeof cIAm, kDeviceIP, nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices.at(0).get();
    g_Options.lResponseTimeOut = 2000;
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });
    const Octets answers[] = {
        {0x01, 0x00, 0x30, 0x00, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x55, 0x3E, 0x21, 0x01,
         0x3F},                                                  // Complex-ACK
        {0x01, 0x00, 0x50, 0x00, 0x0C, 0x91, 0x02, 0x91, 0x20},  // Error
        {0x01, 0x00, 0x60, 0x00, 0x01},                          // Reject
    };
    for (const Octets& answer : answers) {
        engine.Responder = [&](const Octets& request) {
            Octets reply = answer;
            reply[3] = request[4];
            engine.Queue(reply, kDeviceIP);
            engine.ReceivePoll();  // what a receive-poll tick in the pause does
        };
        const int64_t iStartNs = engine.ReadClockNs();
        EXPECT_TRUE(engine.SendReadProperty(pDevice, nullptr, 85, false));
        EXPECT_LT(engine.ReadClockNs() - iStartNs, int64_t{1000} * 1000000);  // engine's time
        EXPECT_FALSE(g_Options.bWaitingForResponse);
    }
    SetMessageBoxSink(nullptr);
}

// With m_bPumpPauses a pause lets the window dispatch every few milliseconds
// and ends early once the engine closes.
TEST(EnginePauses, PumpInShortSlicesAndEndWhenClosing) {
    CBACnetEngine engine;
    CTreeEngineWindow window{engine};
    engine.m_bPumpPauses = true;
    auto start = std::chrono::steady_clock::now();
    engine.SleepMs(100);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    EXPECT_GE(window.m_iYields, 10);  // never more than 10 ms without one

    window.m_OnYield = [&] { engine.m_bClosing = true; };
    start = std::chrono::steady_clock::now();
    engine.SleepMs(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(RefreshTest, DeviceFoundDuringTheLoopIsReadInTheSameRefresh) {
    const uint8_t kLateIP[4] = {192, 168, 1, 21};
    engine.Responder = [&](const Octets& request) {
        AnswerAsDevice(engine, request);
        // Device 99 announces itself while device 1234 is read.
        if (request.size() > 10 && request[5] == 0x0E && request[10] == 0xD2) {
            engine.Queue({0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x00, 0x63}, kLateIP);
        }
    };
    engine.RefreshData();
    ASSERT_EQ(engine.m_DeviceList.vDevices.size(), 2u);
    const Octets kReadAllOf99 = {0x0E, 0x0C, 0x02, 0x00, 0x00, 0x63};
    bool bRead = false;
    for (const Octets& sent : engine.vSent) {
        bRead = bRead || std::search(sent.begin(), sent.end(), kReadAllOf99.begin(),
                                     kReadAllOf99.end()) != sent.end();
    }
    EXPECT_TRUE(bRead);
}

TEST_F(RefreshTest, NestedWaitTakesOverTheWaitState) {
    engine.RefreshData();
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices.at(0).get();
    // The outer read is never answered; a read started by a dispatched event
    // inside its wait is. The nested wait's end leaves the flag clear, so the
    // outer wait ends as if answered, well before its time-out.
    g_Options.lResponseTimeOut = 5000;
    engine.Responder = nullptr;
    bool bNestedAnswered = false;
    uint8_t cOuterID = 0;
    window.m_OnYield = [&] {
        if (engine.vSent.size() != 4) {
            return;
        }
        cOuterID = engine.vSent.back()[4];
        engine.Responder = [&](const Octets& request) {
            engine.Queue(Concat({{0x01, 0x00, 0x30, request[4], 0x0C},
                                 Octets(request.begin() + 6, request.end()),
                                 {0x3E, 0x21, 0x01, 0x3F}}),
                         kDeviceIP);
        };
        bNestedAnswered = engine.SendReadProperty(pDevice, nullptr, 77, false);
        engine.Responder = nullptr;
    };
    EXPECT_TRUE(engine.SendReadProperty(pDevice, nullptr, 85, false));
    EXPECT_TRUE(bNestedAnswered);
    EXPECT_EQ(engine.vSent.size(), 5u);
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(cOuterID));
    EXPECT_FALSE(g_Options.bWaitingForResponse);
}

// In fake time: a second spent dispatching events (a box left open) on every
// pass does not use up the answer's time; only the polls and the waits for
// input count, so the 30 ms time-out ends the wait after three waits of 10 ms
// and one of 1 ms (a wait never runs past the time left, but lasts at least 1 ms).
TEST_F(RefreshTest, TimeOutCountsPollsAndPausesNotDispatching) {
    engine.Responder = nullptr;
    uint8_t cIAm[] = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04, 0xD2};
    engine.ProcessPacket2(NetworkType::kIP, cIAm, sizeof cIAm, kDeviceIP, nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices.at(0).get();
    window.m_OnYield = [this] { engine.iNowNs += 1000 * int64_t{1000000}; };
    const int iPollsBefore = engine.iPolls;
    EXPECT_FALSE(engine.SendReadProperty(pDevice, nullptr, 85, false));
    EXPECT_EQ(engine.iPolls - iPollsBefore, 4);
    EXPECT_FLOAT_EQ(g_Options.fResponseElapsed, 31.0f);
}

TEST_F(RefreshTest, PropertyByPropertyStopsAtTheFirstSilence) {
    g_Options.EnabledPropertyTypes[28] = true;
    g_Options.EnabledPropertyTypes[77] = true;
    g_Options.EnabledPropertyTypes[85] = true;
    engine.RefreshData();
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices.at(0).get();
    size_t iBefore = engine.vSent.size();
    engine.Responder = nullptr;  // the device falls silent
    EXPECT_FALSE(engine.GetElementsInfoAlternative(pDevice, pDevice->vElements[0].get()));
    EXPECT_EQ(engine.vSent.size(), iBefore + 1);
}

TEST_F(RefreshTest, ClearingInsideAWaitWaitsForTheRefreshToEnd) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    // The user clears the object list while the first element read waits.
    bool bCleared = false;
    window.m_OnYield = [&] {
        if (!bCleared && !engine.m_DeviceList.vDevices.empty() &&
            engine.m_DeviceList.vDevices[0]->vElements.size() == 2 && engine.vSent.size() == 4) {
            bCleared = true;
            engine.ClearDeviceList();
            EXPECT_EQ(engine.m_DeviceList.vDevices.size(), 1u);  // still held by the refresh
        }
    };
    engine.RefreshData();
    EXPECT_TRUE(bCleared);
    EXPECT_TRUE(engine.m_DeviceList.vDevices.empty());
    EXPECT_EQ(window.TreeText(), "");
    // The refresh stopped at once: no read of the second element.
    EXPECT_EQ(engine.vSent.size(), 4u);
    EXPECT_FALSE(engine.IsHalted());
    // A late answer to a request of the deleted device changes nothing.
    engine.ReceivePoll();
    EXPECT_TRUE(engine.m_DeviceList.vDevices.empty());
}

TEST_F(RefreshTest, ClosingEndsEveryLoop) {
    g_Options.GeneralSettingsRefresh_bRefreshElements = true;
    window.m_OnYield = [&] { engine.m_bClosing = engine.vSent.size() >= 3; };
    engine.RefreshData();
    EXPECT_EQ(engine.vSent.size(), 3u);
    EXPECT_FALSE(engine.GetDevicesInfo(engine.m_DeviceList.vDevices.at(0).get()));
}

}  // namespace

namespace {

TEST_F(RefreshTest, MonitorPollNeedsALinkAndRunsOnce) {
    CMonitorList monitor(&engine.m_InvokeTable);
    ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 2));
    window.m_pVisibleMonitor = &monitor;
    g_Options.bEnabledBACnetIP = false;
    engine.PollMonitorList();
    EXPECT_TRUE(engine.vSent.empty());
    g_Options.bEnabledBACnetIP = true;
    // A timer tick inside the poll's wait starts no second poll.
    window.m_OnYield = [&] { engine.PollMonitorList(); };
    engine.Responder = [&](const Octets& request) {
        Octets object(request.begin() + 6, request.end());
        engine.Queue(Concat({{0x01, 0x00, 0x30, request[4], 0x0C},
                             object,
                             {0x3E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F}}),
                     kDeviceIP);
    };
    engine.PollMonitorList();
    EXPECT_EQ(engine.vSent.size(), 4u);
    EXPECT_EQ(monitor.CellText(1, kMonitorFixedColumns + 1), "21.500000");
    EXPECT_EQ(monitor.PointList().vDevices.size(), 1u);
}

}  // namespace

namespace {

TEST_F(RefreshTest, MonitorPointsRemovedDuringAWaitEndThePass) {
    CMonitorList monitor(&engine.m_InvokeTable);
    ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 2));
    window.m_pVisibleMonitor = &monitor;
    engine.Responder = nullptr;  // no answers: every read waits its full time
    window.m_OnYield = [&] { monitor.PointList().Clear(); };
    engine.PollMonitorList();
    EXPECT_EQ(engine.vSent.size(), 1u);
    // The table closed during a wait: the same.
    ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 1));
    window.m_OnYield = [&] { window.m_pVisibleMonitor = nullptr; };
    engine.PollMonitorList();
    EXPECT_EQ(engine.vSent.size(), 2u);
}

}  // namespace

namespace {

// The monitor timer fires inside refresh waits. An Abort for segmentation of a
// monitor-poll request reads nothing on the monitor's own records (a Load or
// Remove there frees them during any wait): it marks the main list's device of
// the same identity, and the points stay as they were added.
TEST(MonitorPollAbort, ReadsNothingOnTheMonitorsRecords) {
    for (bool bInsideRefresh : {false, true}) {
        SCOPED_TRACE(bInsideRefresh ? "during a refresh" : "alone");
        ResetOptionsForEngineTest();
        CScriptedEngine engine;
        CTreeEngineWindow window{engine};
        CMonitorList monitor(&engine.m_InvokeTable);
        ASSERT_TRUE(
            monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0, 0, 1));
        window.m_pVisibleMonitor = &monitor;
        // The device aborts every read of a monitored property, answers the rest.
        engine.Responder = [&engine](const Octets& request) {
            bool bMonitorRead = request.size() == 13 && request[5] == 0x0C &&
                                (request[12] == 85 || request[12] == 103);
            if (bMonitorRead) {
                engine.Queue({0x01, 0x00, 0x71, request[4], 0x04}, kDeviceIP);
            } else {
                AnswerAsDevice(engine, request);
            }
        };
        engine.RefreshData();  // device 1234 in the main list
        CBACnetDevice* pListed = engine.m_DeviceList.FindDevice(1234, 0, NetworkType::kIP);
        ASSERT_NE(pListed, nullptr);
        // The requests sent while the poll ran.
        size_t iFirst = 0;
        size_t iEnd = 0;
        auto poll = [&] {
            iFirst = engine.vSent.size();
            engine.PollMonitorList();
            iEnd = engine.vSent.size();
        };
        if (bInsideRefresh) {
            window.m_OnYield = [&] {
                if (iEnd == 0) {
                    poll();
                }
            };
            engine.RefreshData();
        } else {
            poll();
        }
        ASSERT_GT(iEnd, iFirst);
        EXPECT_EQ(pListed->bReadObjectsByIndex, 1);
        const CBACnetDevice* pPoint = monitor.PointList().vDevices.at(0).get();
        EXPECT_EQ(pPoint->bReadObjectsByIndex, 0);
        ASSERT_EQ(pPoint->vElements.size(), 1u);
        EXPECT_EQ(pPoint->vElements[0]->iInstanceNumber, 1);
        // Neither a refresh nor the index reads were started for the point.
        for (size_t i = iFirst; i < iEnd; i++) {
            const Octets& request = engine.vSent[i];
            EXPECT_FALSE(request.size() == 8 && request[1] == 0x20) << "Who-Is";
            EXPECT_FALSE(request.size() > 13 && request[12] == 0x4C && request[13] == 0x29)
                << "object-list entry";
        }
    }
}

}  // namespace

// The procedures write their entry lines to the trace output.
TEST(EngineTrace, ProceduresWriteTheirEntryLines) {
    if (InTraceRun()) {
        ResetOptionsForEngineTest();
        g_Options.GeneralSettingsRefresh_bRefreshElements = true;
        g_Options.bOverRide_ReadPropertiesFromList = true;
        g_Options.EnabledPropertyTypes[85] = true;
        CScriptedEngine engine;
        CTreeEngineWindow window{engine};
        engine.Responder = [&engine](const Octets& request) { AnswerAsDevice(engine, request); };
        engine.GetElementsInfoAlternative(nullptr, nullptr);  // refused before its line
        engine.PollMonitorList();
        engine.GetDeviceObjectsUsing_array_index(nullptr, 0, 0);
        engine.RefreshData();
        return;
    }
    const std::string trace = CaptureTraceOfTest("EngineTrace.ProceduresWriteTheirEntryLines");
    EXPECT_EQ(trace.rfind("COstrelDlg::PollMonitorList()\n"
                          "COstrelDlg::GetDeviceObjectsUsing_array_index()\n"
                          "COstrelDlg::GetDeviceObjectsUsing_array_index() - Bad Prameters\n"
                          "COstrelDlg::RefreshData()\n",
                          0),
              0u)
        << trace;
    for (const char* sLine :
         {"COstrelDlg::GetDevicesInfo()\n", "COstrelDlg::WaitForResponce()\n",
          "COstrelDlg::GetElementsInfo()\n", "COstrelDlg::GetElementsInfoAlternative()\n"}) {
        EXPECT_NE(trace.find(sLine), std::string::npos) << sLine;
    }
}
