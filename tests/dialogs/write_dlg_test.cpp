// The write dialog driven by keys and clicks.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "core/logging.h"
#include "gui_helpers.h"
#include "ui/write_dlg_ui.h"

namespace {

// Each test builds a CWriteDlg over m_Values, which Write fills in with the chosen value and
// priority. Boxes are recorded and answered with IDOK instead of being shown.
class WriteDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxSink([this](const std::string& text, int) {
            m_Boxes.push_back(text);
            return IDOK;
        });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Ostrel", wxPoint(0, 0), wxSize(500, 400));
        m_pFrame->Show();
        Pump(100);
        // The description spans two lines joined by CRLF; the tests only look for each line's
        // text, so how the control shows the break does not matter.
        m_Values.csDescription = "Device: 1200 - Analog-value (3)\r\nPresent Value";
        m_Values.csValue = "3.000000";
        m_Values.iPriority = 8;
    }
    void TearDown() override {
        m_pFrame->Destroy();
        Pump(50);
        SetMessageBoxSink(nullptr);
    }

    template <class T>
    static T* Child(wxWindow* pDialog, int id) {
        // Null if the child is missing or of another type.
        return dynamic_cast<T*>(pDialog->FindWindow(id));
    }

    // Replaces the value text by typing.
    static void TypeValue(wxDialog& dialog, const char* pszText) {
        auto* pValue = Child<wxTextCtrl>(&dialog, CWriteDlg::IDC_VALUE);
        ClickOn(pValue);
        // Selecting all after the click makes the typed text replace the whole value instead of
        // being inserted at the click point.
        pValue->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(pszText);
        EXPECT_TRUE(PumpUntil([&] { return pValue->GetValue() == pszText; }));
    }

    wxFrame* m_pFrame = nullptr;
    WriteDialogValues m_Values;
    std::vector<std::string> m_Boxes;
};

TEST_F(WriteDlgTest, ShowsTheElementAndPreselectsThePriority) {
    // The stored priorities 0 and 17 are expected to show " 8 Manual Operator" just as 8 does,
    // while 5 selects its own entry.
    for (uint32_t iStored : {8u, 0u, 17u, 5u}) {
        SCOPED_TRACE(iStored);
        m_Values.iPriority = iStored;
        CWriteDlg dialog(m_pFrame, m_Values);
        wxString csDescription, csValue, csPriority;
        int iResult = ShowModalWith(dialog, [&] {
            csDescription = Child<wxTextCtrl>(&dialog, CWriteDlg::IDC_DESCRIPTION)->GetValue();
            csValue = Child<wxTextCtrl>(&dialog, CWriteDlg::IDC_VALUE)->GetValue();
            csPriority = Child<wxComboBox>(&dialog, CWriteDlg::IDC_PRIORITY)->GetValue();
            if (iStored == 8) {
                Screenshot(&dialog, "write_dialog");
            }
            // Cancel closes the dialog, so each round ends with wxID_CANCEL and nothing written
            // back.
            ClickOn(dialog.FindWindow(wxID_CANCEL));
        });
        EXPECT_EQ(iResult, wxID_CANCEL);
        EXPECT_EQ(dialog.GetTitle(), "Write Value");
        EXPECT_NE(csDescription.Find("Device: 1200 - Analog-value (3)"), wxNOT_FOUND);
        EXPECT_NE(csDescription.Find("Present Value"), wxNOT_FOUND);
        EXPECT_EQ(csValue, "3.000000");
        EXPECT_EQ(csPriority,
                  iStored == 5 ? " 5 Critical Equopment Control" : " 8 Manual Operator");
    }
}

// A value that is not a number keeps the dialog open on the value; a number
// and a priority chosen by keys close it with "Write".
TEST_F(WriteDlgTest, RefusesTextThatIsNotANumber) {
    CWriteDlg dialog(m_pFrame, m_Values);
    bool bOpenAfterRefusal = false;
    bool bValueFocused = false;
    int iResult = ShowModalWith(dialog, [&] {
        // Write with "abc" must show one box and leave the dialog shown, with focus back on the
        // value. The same dialog is then reused for the valid entry.
        TypeValue(dialog, "abc");
        ClickOn(dialog.FindWindow(wxID_OK));
        EXPECT_TRUE(PumpUntil([&] { return !m_Boxes.empty(); }));
        bValueFocused = PumpUntil(
            [&] { return wxWindow::FindFocus() == dialog.FindWindow(CWriteDlg::IDC_VALUE); });
        bOpenAfterRefusal = dialog.IsShown();

        TypeValue(dialog, "42.25");
        auto* pPriority = Child<wxComboBox>(&dialog, CWriteDlg::IDC_PRIORITY);
        ClickOn(dialog.FindWindow(CWriteDlg::IDC_DESCRIPTION));
        pPriority->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return pPriority->HasFocus(); }));
        wxUIActionSimulator sim;
        // The script waits for each Up to change the shown value before sending the next. A key
        // lost on a busy display then fails here instead of leaving the priority short.
        for (int i = 0; i < 3; ++i) {  // from 8 up to 5
            const wxString csBefore = pPriority->GetValue();
            sim.Char(WXK_UP);
            EXPECT_TRUE(PumpUntil([&] { return pPriority->GetValue() != csBefore; }));
        }
        ClickOn(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(m_Boxes, std::vector<std::string>{"Please enter a number."});
    EXPECT_TRUE(bOpenAfterRefusal);
    EXPECT_TRUE(bValueFocused);
    EXPECT_EQ(iResult, wxID_OK);
    // Only the second Write closed the dialog, so m_Values holds the typed text and the priority
    // reached by the three Up keys.
    EXPECT_EQ(m_Values.csValue, "42.25");
    EXPECT_EQ(m_Values.iPriority, 5u);
}

// In the value field, Enter acts as Write and Escape as Cancel.
TEST_F(WriteDlgTest, EnterWritesEscapeCloses) {
    struct Case {
        int iKey;
        int iResult;
    } cases[] = {{WXK_RETURN, wxID_OK}, {WXK_ESCAPE, wxID_CANCEL}};
    for (const Case& c : cases) {
        CWriteDlg dialog(m_pFrame, m_Values);
        int iResult = ShowModalWith(dialog, [&] {
            ClickOn(dialog.FindWindow(CWriteDlg::IDC_VALUE));
            wxUIActionSimulator sim;
            sim.Char(c.iKey);
            PumpUntil([&] { return !dialog.IsModal(); });
            // A key that did not close the dialog in time ends it with -1. That result differs
            // from both expected ones, so the case fails instead of hanging.
            if (dialog.IsModal()) {
                dialog.EndModal(-1);
            }
        });
        EXPECT_EQ(iResult, c.iResult) << c.iKey;
    }
}

}  // namespace
