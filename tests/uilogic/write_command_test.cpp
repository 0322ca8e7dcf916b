/*
 * Checks how a write value is parsed and how the write command runs against a capture engine. The
 * engine holds one IP device with an analog element and a binary element. The fixture replaces the
 * write dialog with a lambda and message boxes with a sink, so each run leaves a record of what
 * the dialog was offered, which boxes appeared and which NPDUs the engine captured. A normal run
 * sends a write and then a read of the element. A run closed or given an unparsable value sends
 * only the read.
 */
#include "ui/write_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bacnet/engine.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "tests/bacnet/capture_engine.h"
#include "tests/trace_capture.h"
#include "testsupport/test_options.h"
#include "ui/about_box.h"

namespace {

using Octets = std::vector<uint8_t>;

// A string is taken only when all of it, apart from surrounding blanks, is one decimal float with
// optional sign and exponent. Words, commas, hex, infinity, NaN and trailing text are all refused.
TEST(ParseWriteValue, TakesOneDecimalNumberOnly) {
    struct Case {
        const char* pszText;
        bool bTaken;
        float fValue;
    } cases[] = {
        {"21.5", true, 21.5f},  {"-3", true, -3.0f},
        {"1e3", true, 1000.0f}, {" 42.25\t", true, 42.25f},
        {"+.5", true, 0.5f},    {"5.", true, 5.0f},
        {"1E-2", true, 0.01f},  {"", false, 0},
        {"   ", false, 0},      {"abc", false, 0},
        {"on", false, 0},       {"21,5", false, 0},
        {"21.5abc", false, 0},  {"1 2", false, 0},
        {"0x10", false, 0},     {"inf", false, 0},
        {"nan", false, 0},      {"1e", false, 0},
        {".", false, 0},        {"e5", false, 0},
        {"--1", false, 0},      {"1e39", false, 0},  // beyond a 32-bit float
    };
    for (const Case& c : cases) {
        // -99 is a sentinel. A refused string must leave the output untouched, so writing a
        // partial result before failing shows up here.
        float fValue = -99;
        EXPECT_EQ(ParseWriteValue(c.pszText, &fValue), c.bTaken) << '"' << c.pszText << '"';
        EXPECT_FLOAT_EQ(fValue, c.bTaken ? c.fValue : -99) << '"' << c.pszText << '"';
    }
}

class WriteCommandTest : public ::testing::Test {
protected:
    // Priority 8 is stored by default. The analog element's text "3.000000" is what
    // DialogShowsTheElement expects the dialog to offer first.
    void SetUp() override {
        ResetOptionsAllOff();
        g_Options.iWritePriorty = 8;
        const uint8_t ip[4] = {198, 51, 100, 2};
        m_pDevice =
            m_Engine.m_DeviceList.AddDevice(1200, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        m_pAnalog = CBACnetDeviceList::AddElement(m_pDevice, 2, 3);
        m_pAnalog->SetProperty(kPropertyPresentValue, "3.000000");
        m_pBinary = CBACnetDeviceList::AddElement(m_pDevice, 4, 2);
        m_pBinary->SetProperty(kPropertyPresentValue, "0");
        // The sink records each text and answers IDOK, so no test waits on a box. TearDown removes
        // the sink again.
        SetMessageBoxSink([this](const std::string& text, int) {
            m_Boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxSink(nullptr); }

    // Runs the command with a dialog that records what it was shown and gives
    // back the priority and value; bWrite: closed with "Write".
    void Run(CBACnetDevice* pDevice, CBACnetElement* pElement, uint32_t iChosen,
             const std::string& csValue, bool bWrite) {
        // The lambda copies what the dialog was offered before overwriting priority and value.
        // This keeps the preselection in m_Shown. Returning bWrite stands for the way the dialog
        // was closed.
        RunWriteCommand(m_Engine, pDevice, pElement, [&](WriteDialogValues& values) {
            m_Shown.push_back(values);
            values.iPriority = iChosen;
            values.csValue = csValue;
            return bWrite;
        });
    }

    // The APDU of each sent NPDU from the service choice on (local NPDUs: 2
    // octets of header, then 00 05 and the invoke id).
    std::vector<Octets> SentServices() const {
        std::vector<Octets> services;
        for (const Octets& npdu : m_Engine.sent) {
            services.emplace_back(npdu.begin() + 5, npdu.end());
        }
        return services;
    }

    CaptureEngine m_Engine;
    CBACnetDevice* m_pDevice = nullptr;
    CBACnetElement* m_pAnalog = nullptr;
    CBACnetElement* m_pBinary = nullptr;
    std::vector<WriteDialogValues> m_Shown;
    std::vector<std::string> m_Boxes;
};

// The request expected to read the analog element back, compared after every analog case.
const Octets kReadAnalog = {0x0E, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x1E, 0x09, 0x08, 0x1F};

TEST_F(WriteCommandTest, SendsTheChosenPriorityAndValueThenReadsTheElement) {
    struct Case {
        const char* pszName;
        int32_t iStored;  // iWritePriorty
        bool bBinary;
        uint32_t iChosen;  // what the dialog gives back; 0: no entry selected
        std::string csValue;
        bool bWrite;
        Octets write;  // from the service choice on; empty: no write
    } cases[] = {
        {"chosen 5",
         8,
         false,
         5,
         "42.25",
         true,
         {0x0F, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x44, 0x42, 0x29, 0x00, 0x00, 0x3F,
          0x49, 0x05}},
        {"binary, stored 11",
         11,
         true,
         11,
         "1",
         true,
         {0x0F, 0x0C, 0x01, 0x00, 0x00, 0x02, 0x19, 0x55, 0x3E, 0x91, 0x01, 0x3F, 0x49, 0x0B}},
        {"none selected, stored 12",
         12,
         false,
         0,
         "-3",
         true,
         {0x0F, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x44, 0xC0, 0x40, 0x00, 0x00, 0x3F,
          0x49, 0x0C}},
        {"none selected, stored 0",
         0,
         false,
         0,
         "1",
         true,
         {0x0F, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x44, 0x3F, 0x80, 0x00, 0x00, 0x3F,
          0x49, 0x08}},
        {"none selected, stored 17",
         17,
         false,
         0,
         "1",
         true,
         {0x0F, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x44, 0x3F, 0x80, 0x00, 0x00, 0x3F,
          0x49, 0x08}},
        {"closed", 8, false, 5, "42.25", false, {}},
        {"not a number", 8, false, 5, "abc", true, {}},
    };
    // The engine's sent list is cleared for each case but m_Shown keeps growing, so m_Shown.back()
    // always belongs to the current case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_Options.iWritePriorty = c.iStored;
        m_Engine.sent.clear();
        Run(m_pDevice, c.bBinary ? m_pBinary : m_pAnalog, c.iChosen, c.csValue, c.bWrite);
        std::vector<Octets> services = SentServices();
        // A closed dialog or a value like "abc" still yields exactly one NPDU, the read. A write
        // only ever comes before it.
        ASSERT_EQ(services.size(), c.write.empty() ? 1u : 2u);
        if (!c.write.empty()) {
            EXPECT_EQ(services[0], c.write);
        }
        EXPECT_EQ(services.back()[0], 0x0E);  // ReadPropertyMultiple of the element
        if (!c.bBinary) {
            EXPECT_EQ(services.back(), kReadAnalog);
        }
        // The dialog is offered the stored number unchanged, even 0 or 17. The "stored 0" and
        // "stored 17" cases expect identical write octets, so both out-of-range values lead to the
        // same priority.
        EXPECT_EQ(m_Shown.back().iPriority, static_cast<uint32_t>(c.iStored));
    }
    // An unparsable value is dropped without any message box.
    EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(WriteCommandTest, DialogShowsTheElement) {
    Run(m_pDevice, m_pAnalog, 8, "1", false);
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0].csDescription, "Device: 1200 - Analog-value (3)\r\nPresent Value");
    EXPECT_EQ(m_Shown[0].csValue, "3.000000");
    EXPECT_EQ(m_Shown[0].iPriority, 8u);
}

// Nothing is shown or sent without a device that takes writes, and nothing is
// sent when the records went away while the dialog was open.
TEST_F(WriteCommandTest, RefusesMissingOrUnwritableOrVanishedRecords) {
    CBACnetDevice* pDevice = m_pDevice;
    CBACnetElement* pElement = m_pAnalog;
    // A null dialog is passed because each refusal must happen before a dialog would open. Missing
    // records give text 111, and a device without WriteProperty gives 112.
    RunWriteCommand(m_Engine, nullptr, pElement, nullptr);
    RunWriteCommand(m_Engine, pDevice, nullptr, nullptr);
    pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY] = 0;
    RunWriteCommand(m_Engine, pDevice, pElement, nullptr);
    // The flag is set back so that the vanished-records part starts with a writable device.
    pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY] = 1;
    EXPECT_EQ(m_Boxes, (std::vector<std::string>{LoadResString(111), LoadResString(111),
                                                 LoadResString(112)}));

    m_Boxes.clear();
    RunWriteCommand(m_Engine, pDevice, pElement, [&](WriteDialogValues& values) {
        values.csValue = "5";
        values.iPriority = 5;
        // The command must look its records up again after the dialog returns. With the list
        // cleared, it reports 111 and sends nothing.
        m_Engine.ClearDeviceList();  // "Clear object list" while the dialog is open
        return true;
    });
    EXPECT_EQ(m_Boxes, std::vector<std::string>{LoadResString(111)});
    EXPECT_TRUE(m_Engine.sent.empty());
}

// The write command and the feedback send write their entry lines, each
// before anything else.
TEST(WriteAboutTrace, CommandsWriteTheirEntryLines) {
    // In a trace run the body only calls both commands, with null records and empty feedback, then
    // returns. Outside one, the trace captured for this test by name must equal exactly the two
    // entry lines.
    if (InTraceRun()) {
        CaptureEngine engine;
        RunWriteCommand(engine, nullptr, nullptr, nullptr);
        SendFeedbackFromAboutBox("Ostrel", "1.03gU", "", "", 0, nullptr);
        return;
    }
    EXPECT_EQ(CaptureTraceOfTest("WriteAboutTrace.CommandsWriteTheirEntryLines"),
              "COstrelDlg::OnMenuWrite()\n"
              "CAboutDlg::OnSendFeedback()\n");
}

}  // namespace
