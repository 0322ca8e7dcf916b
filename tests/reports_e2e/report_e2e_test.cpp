// The Report command over real links against the simulator: every device and
// object is read and written, one heard only during the walk included.
#include <filesystem>

#include "platform/shell_open.h"
#include "reports/report_command.h"
#include "tests/engine_e2e/sim_fixture.h"
#include "tests/reports/report_fixture.h"

namespace fs = std::filesystem;

namespace {

class ReportE2ETest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        SetShellOpenFunction([this](const std::string& sTarget) { vOpened.push_back(sTarget); });
        fs::create_directory("reports");
    }
    void TearDown() override {
        SetShellOpenFunction(nullptr);
        SimTest::TearDown();
    }
    std::vector<std::string> vOpened;
};

TEST_F(ReportE2ETest, ReportsEveryDeviceAndObjectIncludingALateOne) {
    // The first device's 30 objects keep the walk busy for well over a second;
    // the second answers the Who-Is 1.5 s late.
    std::string sObjects = R"({"type": 0, "instance": 1, "name": "Supply & Return",
                               "properties": {"85": {"type": "real", "value": 21.5}}})";
    for (int i = 2; i <= 30; i++) {
        sObjects += R"(, {"type": 3, "instance": )" + std::to_string(i) + "}";
    }
    StartSim(R"([{"instance": 1001, "name": "AHU-1", "address": "198.51.100.2", "objects": [)" +
             sObjects + R"(]},
                 {"instance": 1003, "name": "Late", "address": "198.51.100.3", "iAmDelayMs": 1500,
                  "objects": [{"type": 1, "instance": 4, "name": "Fan"}]}])");
    iSimDevices = 1;  // the pause after the Who-Is waits for the prompt device only
    OpenLinks();
    g_Options.GeneralSettingsRefresh_bRefreshDevices = false;
    g_Options.GeneralSettingsRefresh_bRefreshElements = false;

    CReportCommand command;
    command.OnMenuReport(*engine);

    ASSERT_EQ(vOpened.size(), 1u);
    EXPECT_EQ(vOpened[0], fs::current_path().string() + "/reports/index.htm");
    const std::string sXml = ReadWhole("reports/BACnet.xml");
    EXPECT_NE(sXml.find(">Supply &amp; Return</property>"), std::string::npos) << sXml;
    EXPECT_NE(sXml.find("<property name='present_value' id='85' lastupdated="), std::string::npos);
    EXPECT_NE(ReadWhole("reports/device_id1003.htm").find("Analog-output [4] - Fan"),
              std::string::npos);
    EXPECT_NE(ReadWhole("reports/static_pointslist.htm").find("Binary-input [30] - "),
              std::string::npos);
    if (system("command -v xmllint >/dev/null") == 0) {
        EXPECT_EQ(system("xmllint --noout reports/BACnet.xml"), 0);
    }
}

// The window closing, or Clear object list, inside one of the walk's waits on
// real links: nothing is written, the records go only after the walk.
TEST_F(ReportE2ETest, ClosingOrClearingDuringTheWalkWritesNothing) {
    StartSim(R"([{"instance": 1001, "name": "AHU-1", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1}, {"type": 0, "instance": 2},
                              {"type": 0, "instance": 3}]}])");
    OpenLinks();
    for (bool bClear : {true, false}) {
        SCOPED_TRACE(bClear ? "clear object list" : "closing");
        int iYields = 0;
        window->m_OnYield = [&] {
            // Inside the reads of the device's objects.
            if (++iYields == 6) {
                if (bClear) {
                    window->OnClearObjectList();
                } else {
                    engine->m_bClosing = true;
                }
            }
        };
        CReportCommand command;
        command.OnMenuReport(*engine);
        EXPECT_GE(iYields, 6);
        EXPECT_FALSE(fs::exists("reports/index.htm"));
        EXPECT_TRUE(vOpened.empty());
        EXPECT_EQ(engine->m_DeviceList.vDevices.empty(), bClear);
    }
}

}  // namespace
