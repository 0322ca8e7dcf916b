// The monitor table's window polled by the engine's real links against the
// simulator in a network namespace; the cells are read from the real list.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/logging.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "tests/engine_e2e/sim_fixture.h"
#include "tests/gui_click.h"
#include "tests/gui_environment.h"
#include "tests/gui_wait.h"

namespace {

void ClickAt(wxWindow* window, wxPoint point = wxDefaultPosition) {
    ClickIn(window, Pump, point);
}

const uint8_t kIP[4] = {198, 51, 100, 2};

// The table window over its model; the engine's waits dispatch the window's
// events, and the table is polled while it is shown.
class MonitorSimTest : public SimTest {
protected:
    void StartTable() {
        frame = new wxFrame(nullptr, wxID_ANY, "parent");
        frame->Show();
        model = std::make_unique<CMonitorList>(&engine->m_InvokeTable);
        dialog = new CMonitorListDlg(frame, *model);
        dialog->Show();
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        window->m_OnYield = [this] {
            wxTheApp->Yield(true);
            if (OnYield)
                OnYield();
            window->m_pVisibleMonitor = dialog->IsShown() ? model.get() : nullptr;
        };
        window->m_pVisibleMonitor = model.get();
    }
    void TearDown() override {
        CMonitorListDlg::SetFilePicker(nullptr);
        if (dialog)
            dialog->Destroy();
        if (frame)
            frame->Destroy();
        Pump(20);
        model.reset();  // it frees slots of the engine's invoke table
        SimTest::TearDown();
    }
    std::string Cell(long row, long column) {
        return dialog->List().GetItemText(row, column).ToStdString();
    }
    void ClickRow(long row) {
        wxRect rect;
        ASSERT_TRUE(dialog->List().GetItemRect(row, rect));
        ClickAt(&dialog->List(), rect.GetPosition() + wxPoint(20, rect.height / 2));
    }
    void ClickButton(int id) {
        wxWindow* button = dialog->FindWindow(id);
        ClickAt(button);
    }
    void ChangeValue(const std::string& sChanges) {
        std::ofstream(std::string("sim-") + std::to_string(getpid()) + ".json.changes") << sChanges;
        SignalSim(SIGHUP);
    }
    size_t ReadsSent() {
        size_t n = 0;
        // NPDU 01 04, then 00 05, the invoke id and service 0C (ReadProperty).
        for (const std::string& s : Requests())
            n += s.compare(10, 2, "0c") == 0;
        return n;
    }

    wxFrame* frame = nullptr;
    CMonitorListDlg* dialog = nullptr;
    std::unique_ptr<CMonitorList> model;
    std::function<void()> OnYield;
};

TEST_F(MonitorSimTest, CellsFollowTheDeviceWhileShown) {
    StartSim(R"([{"instance": 8, "name": "M", "address": "198.51.100.2",
                  "objects": [{"type": 0, "instance": 1,
                               "properties": {"85": {"type": "real", "value": 19.25}}},
                              {"type": 3, "instance": 1}]}])");
    OpenLinks();
    StartTable();
    ASSERT_TRUE(model->AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(model->AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 3, 1));
    Pump(50);
    // Rows: the binary input on top, then the analog input.
    EXPECT_EQ(Cell(1, 5), "No-Data");
    engine->PollMonitorList();
    Pump(50);
    EXPECT_EQ(Cell(1, 4), "no-fault-detected");
    EXPECT_EQ(Cell(1, 5), "19.250000");
    EXPECT_EQ(Cell(0, 5), "1");

    // A value changed in the device shows in the next cycle.
    ChangeValue(R"([{"device": 8, "object": [0, 1], "property": 85,
                     "value": {"type": "real", "value": 22.5}}])");
    engine->PollMonitorList();
    Pump(50);
    EXPECT_EQ(Cell(1, 5), "22.500000");

    // A silenced device keeps its last values.
    g_Options.lResponseTimeOut = 200;
    SignalSim(SIGUSR1);
    engine->PollMonitorList();
    Pump(50);
    EXPECT_EQ(Cell(1, 5), "22.500000");
    EXPECT_EQ(Cell(0, 5), "1");

    // Closing the table during a wait ends the cycle; a hidden table is not read.
    g_Options.lResponseTimeOut = 2000;
    const size_t iBefore = ReadsSent();
    bool bClicked = false;
    OnYield = [&] {
        if (!bClicked) {
            bClicked = true;
            ClickButton(wxID_OK);
        }
    };
    engine->PollMonitorList();
    OnYield = nullptr;
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(ReadsSent(), iBefore + 1);
    engine->PollMonitorList();
    EXPECT_EQ(ReadsSent(), iBefore + 1);
}

// Remove and Load run inside a poll's wait; the answers that come after them
// reach no record they took away (checked under the address sanitizer).
TEST_F(MonitorSimTest, RemoveAndLoadInsideAWait) {
    StartSim(R"([{"instance": 8, "name": "M", "address": "198.51.100.2", "readDelayMs": 150,
                  "objects": [{"type": 0, "instance": 1}, {"type": 0, "instance": 2}]}])");
    OpenLinks();
    StartTable();
    ASSERT_TRUE(model->AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(model->AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 2));
    Pump(50);
    // The first read is for instance 1, the lower row.
    int iStep = 0;
    OnYield = [&] {
        if (iStep++ == 0) {
            ClickRow(1);
            ClickButton(CMonitorListDlg::kRemoveID);
            PumpUntil([&] { return dialog->List().GetItemCount() == 1; });
        }
    };
    engine->PollMonitorList();
    ASSERT_EQ(dialog->List().GetItemCount(), 1);
    EXPECT_EQ(Cell(0, 3), "2");
    EXPECT_TRUE(model->m_PointList.vDevices.at(0)->vElements.size() == 1);
    Pump(300);  // the late answer arrives
    engine->ReceivePoll();

    // Load of another file: the whole point list goes while a read waits.
    {
        CMonitorList other;
        ASSERT_TRUE(other.AddPoint(8, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
        ASSERT_TRUE(other.SaveMonitorList("other.xml"));
    }
    CMonitorListDlg::SetFilePicker([](wxWindow*, bool) { return std::string("other.xml"); });
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });
    iStep = 0;
    OnYield = [&] {
        if (iStep++ == 0)
            ClickButton(CMonitorListDlg::kLoadID);
    };
    engine->PollMonitorList();
    Pump(300);
    engine->ReceivePoll();
    SetMessageBoxSink(nullptr);
    ASSERT_EQ(dialog->List().GetItemCount(), 1);
    EXPECT_EQ(Cell(0, 3), "1");
    // The next cycle reads the loaded point.
    OnYield = nullptr;
    engine->PollMonitorList();
    Pump(50);
    EXPECT_EQ(Cell(0, 5), "21.500000");
}

}  // namespace
