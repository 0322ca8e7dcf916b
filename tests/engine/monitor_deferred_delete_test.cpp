// A Remove or Load of the monitor table while the poll's answer is processed:
// the records the processing holds stay alive until it ends, the table shows
// the user's action at once, and nothing more is read for what was removed.
// The faults show as heap-use-after-free under the sanitizer build.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bacnet/enum_texts.h"
#include "core/logging.h"
#include "core/strings.h"
#include "monitor/monitor_list.h"
#include "scripted_engine.h"

namespace {

const uint8_t kDeviceIP[4] = {192, 168, 1, 20};

constexpr uint32_t kAV1 = 0x00800001;
constexpr uint32_t kAO1 = 0x00400001;
constexpr uint32_t kDevice1234 = 0x020004D2;
constexpr uint8_t kPresentValue = 85;
constexpr uint8_t kObjectList = 76;

// Where the window runs the user's action: inside a tree update (before or
// after the tree reads the records it is handed) or in a wait's dispatch.
enum class Moment { kStartOfAddProperty, kEndOfAddProperty, kEndOfAddElement, kWait };

class CUserActionWindow : public CTreeEngineWindow {
public:
    using CTreeEngineWindow::CTreeEngineWindow;

    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                         const std::string& sValue) override {
        RunAt(Moment::kStartOfAddProperty);
        TreeItem item = CTreeEngineWindow::AddProperty(pDevice, pElement, cPropertyID, sValue);
        RunAt(Moment::kEndOfAddProperty);
        return item;
    }
    TreeItem AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) override {
        TreeItem item = CTreeEngineWindow::AddElement(pDevice, iObjectType, iInstance);
        RunAt(Moment::kEndOfAddElement);
        return item;
    }
    void YieldToUI() override {
        CTreeEngineWindow::YieldToUI();
        RunAt(Moment::kWait);
    }

    // The action runs once, at the first moment of its kind after arming.
    Moment m_When = Moment::kWait;
    std::function<void()> m_Action;
    bool m_bArmed = false;
    bool m_bActed = false;

private:
    void RunAt(Moment moment) {
        if (m_bArmed && moment == m_When) {
            m_bArmed = false;
            m_bActed = true;
            m_Action();
        }
    }
};

// A confirmed request as the builders send it on network 0: object and
// property, and the array index when one is asked (-1: none).
struct Request {
    uint32_t iObject = 0;
    uint8_t cProperty = 0;
    int iIndex = -1;

    bool Is(const Octets& npdu) const {
        if (npdu.size() < 13) {
            return false;
        }
        uint32_t iSent = (uint32_t{npdu[7]} << 24) | (uint32_t{npdu[8]} << 16) |
                         (uint32_t{npdu[9]} << 8) | npdu[10];
        int iSentIndex = npdu.size() >= 15 ? npdu[14] : -1;
        return iSent == iObject && npdu[12] == cProperty && iSentIndex == iIndex;
    }
};

enum class Action { kRemoveAO1, kLoad };

struct RowPoint {
    int32_t iType;
    int32_t iInstance;
};

struct Case {
    const char* sName = "";
    std::vector<uint32_t> vPoints = {};  // object identifiers of device 1234's rows
    std::vector<uint8_t> vColumns = {};  // empty: the table's default columns
    Request answered = {};               // the poll's read that gets the answer
    Octets answer = {};                  // from the PDU type's service choice on
    // The request after which the action waits for its moment; none: answered.
    Request armOn = {0, 0};
    Moment when = Moment::kWait;
    Action action = Action::kLoad;
    std::vector<RowPoint> vRowsAfter = {};  // top row first
    // The frame of the report: an answer to another request. It is dropped as
    // such, so the action never gets its moment.
    bool bAnswersAnotherRequest = false;
};

void PrintTo(const Case& c, std::ostream* pOut) {
    *pOut << c.sName;
}

std::string Point(int32_t iType, int32_t iInstance) {
    return GetObjectTypeName(iType) + " " + std::to_string(iInstance);
}

// Device 1234's AO1 and AI7, with a present-value column.
const char* const kLoadedList =
    "<object_list><properties><property id='85'/></properties><object>"
    "<point device='1234' network='0' network_type='0' ip_address='192.168.1.20' "
    "object_type='1' instance_number='1'/>"
    "<point device='1234' network='0' network_type='0' ip_address='192.168.1.20' "
    "object_type='0' instance_number='7'/>"
    "</object></object_list>";

// ReadPropertyMultiple-ACK for AO1: present-value 17.25, then reliability 0.
const Octets kAO1Multiple = {0x0E, 0x0C, 0x00, 0x40, 0x00, 0x01, 0x1E, 0x29, 0x55, 0x4E, 0x44, 0x41,
                             0x8A, 0x00, 0x00, 0x4F, 0x29, 0x67, 0x4E, 0x91, 0x00, 0x4F, 0x1F};
// ReadProperty-ACK of AO1's present-value, 17.25.
const Octets kAO1PresentValue = {0x0C, 0x0C, 0x00, 0x40, 0x00, 0x01, 0x19, 0x55,
                                 0x3E, 0x44, 0x41, 0x8A, 0x00, 0x00, 0x3F};
// ReadProperty-ACK of device 1234's object list at index 0: 3 entries.
const Octets kObjectCount = {0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19,
                             0x4C, 0x29, 0x00, 0x3E, 0x21, 0x03, 0x3F};
// ReadProperty-ACK of device 1234's whole object list: AV1, AO1, AI1.
const Octets kObjectListWhole = {0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C, 0x3E,
                                 0xC4, 0x00, 0x80, 0x00, 0x01, 0xC4, 0x00, 0x40, 0x00,
                                 0x01, 0xC4, 0x00, 0x00, 0x00, 0x01, 0x3F};

class UserActionDuringAnAnswer : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ResetOptionsForEngineTest(); }

    std::vector<std::string> Rows() const {
        std::vector<std::string> vRows;
        for (size_t i = 0; i < monitor.RowCount(); i++) {
            vRows.push_back(monitor.CellText(i, 2) + " " + monitor.CellText(i, 3));
        }
        return vRows;
    }
    void RemoveRowOf(const std::string& sPoint) {
        const std::vector<std::string> vRows = Rows();
        for (size_t i = 0; i < vRows.size(); i++) {
            if (vRows[i] == sPoint) {
                monitor.RemoveRow(static_cast<int>(i));
                return;
            }
        }
    }

    CScriptedEngine engine;
    CUserActionWindow window{engine};
    CMonitorList monitor{&engine.m_InvokeTable, &engine.m_Graveyard};
};

TEST_P(UserActionDuringAnAnswer, FreesNothingTheProcessingHolds) {
    const Case& c = GetParam();
    std::vector<std::string> vRowsAfter;
    for (const RowPoint& row : c.vRowsAfter) {
        vRowsAfter.push_back(Point(row.iType, row.iInstance));
    }
    const Request& armOn = c.armOn.iObject != 0 ? c.armOn : c.answered;
    for (uint32_t iObject : c.vPoints) {
        ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0,
                                     static_cast<int32_t>(iObject >> 22),
                                     static_cast<int32_t>(iObject & 0x3FFFFF)));
    }
    if (!c.vColumns.empty()) {
        monitor.ApplySelectedProperties(c.vColumns);
    }
    window.m_pVisibleMonitor = &monitor;
    window.m_When = c.when;
    size_t iSentAtAction = 0;
    window.m_Action = [&] {
        iSentAtAction = engine.vSent.size();
        if (c.action == Action::kRemoveAO1) {
            RemoveRowOf(Point(1, 1));
        } else {
            ASSERT_TRUE(monitor.LoadMonitorListText(kLoadedList, true));
        }
        // What the user sees changes at once, inside the processing.
        EXPECT_EQ(Rows(), vRowsAfter);
    };
    // Every other read goes unanswered.
    engine.Responder = [&](const Octets& request) {
        if (c.answered.Is(request)) {
            engine.Queue(Concat({{0x01, 0x00, 0x30, request[4]}, c.answer}), kDeviceIP);
        }
        if (armOn.Is(request)) {
            window.m_bArmed = true;
        }
    };

    engine.PollMonitorList();

    ASSERT_EQ(window.m_bActed, !c.bAnswersAnotherRequest);
    if (!window.m_bActed) {
        return;
    }
    EXPECT_EQ(Rows(), vRowsAfter);
    // Nothing is read for the removed records, and nothing of their answer
    // lands in the rows the user has now.
    EXPECT_EQ(engine.vSent.size(), iSentAtAction);
    if (c.action == Action::kLoad) {
        for (size_t r = 0; r < monitor.RowCount(); r++) {
            EXPECT_EQ(monitor.CellText(r, kMonitorFixedColumns), LoadResString(348)) << r;
        }
    }
    // The kept records went with the poll.
    EXPECT_FALSE(engine.IsBusy());
    EXPECT_TRUE(engine.m_Graveyard.IsEmpty());
}

// Object type and instance of the rows after a Load: AI7 on top, AO1.
const std::vector<RowPoint> kLoadedRows = {{0, 7}, {1, 1}};

// Each fault twice where it can be: with the reported frame (an answer to
// another request, the action at the tree's dispatch after a result), and with
// the answer the poll's read asks for (the action before the tree reads what
// it is handed). The device row's object-list answer is both the answered
// form of the entry reads' wait and the row on the device object itself.
const Case kCases[] = {
    {.sName = "RemoveDuringTheFirstResultOfAMultipleAck",
     .vPoints = {kAV1, kAO1},
     .answered = {kAO1, kPresentValue},
     .answer = kAO1Multiple,
     .when = Moment::kEndOfAddProperty,
     .action = Action::kRemoveAO1,
     .vRowsAfter = {{2, 1}},
     .bAnswersAnotherRequest = true},
    {.sName = "RemoveDuringThePollAnswersTreeUpdate",
     .vPoints = {kAV1, kAO1},
     .answered = {kAO1, kPresentValue},
     .answer = kAO1PresentValue,
     .when = Moment::kStartOfAddProperty,
     .action = Action::kRemoveAO1,
     .vRowsAfter = {{2, 1}}},
    {.sName = "LoadDuringTheFirstResultOfAMultipleAck",
     .vPoints = {kAV1, kAO1},
     .answered = {kAO1, kPresentValue},
     .answer = kAO1Multiple,
     .when = Moment::kEndOfAddProperty,
     .action = Action::kLoad,
     .vRowsAfter = kLoadedRows,
     .bAnswersAnotherRequest = true},
    {.sName = "LoadDuringThePollAnswersTreeUpdate",
     .vPoints = {kAV1, kAO1},
     .answered = {kAO1, kPresentValue},
     .answer = kAO1PresentValue,
     .when = Moment::kStartOfAddProperty,
     .action = Action::kLoad,
     .vRowsAfter = kLoadedRows},
    {.sName = "LoadDuringTheWaitForObjectListEntryOne",
     .vPoints = {kAV1, kAO1},
     .answered = {kAV1, kPresentValue},
     .answer = kObjectCount,
     .armOn = {kDevice1234, kObjectList, 1},
     .when = Moment::kWait,
     .action = Action::kLoad,
     .vRowsAfter = kLoadedRows,
     .bAnswersAnotherRequest = true},
    {.sName = "LoadDuringADeviceRowsObjectListAnswer",
     .vPoints = {kDevice1234},
     .vColumns = {kObjectList},
     .answered = {kDevice1234, kObjectList},
     .answer = kObjectListWhole,
     .when = Moment::kEndOfAddElement,
     .action = Action::kLoad,
     .vRowsAfter = kLoadedRows},
};

INSTANTIATE_TEST_SUITE_P(MonitorTable, UserActionDuringAnAnswer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.sName);
                         });

}  // namespace
