// The About box against the local HTTP server, driven by keys and clicks.
#include <stdlib.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "gui_helpers.h"
#include "platform/shell_open.h"
#include "testsupport/test_http_server.h"
#include "testsupport/test_options.h"
#include "ui/about_box.h"
#include "ui/about_dlg_ui.h"
#include "ui/url_link_button_ui.h"
#include "webclient/kelvane_com.h"

namespace {

using namespace std::chrono_literals;

// Each test points CKelvaneCom at a local server that answers PASS slowly. Shell opens and message
// boxes are recorded in vectors instead of being carried out, and the dialogs get a shown frame as
// their parent.
class AboutDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsAllOff();
        g_Options.lMaxFeedbackMessageSize = 2048;
        // Both spellings of the no-proxy variable are set, so requests to the local address bypass
        // any proxy named in the environment.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        CKelvaneCom::SetTimeouts(1000, 5000);
        // The client's waits dispatch window events through DispatchPending, which is what lets
        // the dialog keep answering while a request is outstanding.
        CKelvaneCom::SetYield(DispatchPending);
        CKelvaneCom::SetHost(m_Server.Url());
        SetShellOpenFunction([this](const std::string& csTarget) { m_Opened.push_back(csTarget); });
        // Each box is answered with IDOK at once, so no box blocks a script.
        SetMessageBoxSink([this](const std::string& text, int) {
            m_Boxes.push_back(text);
            return IDOK;
        });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Ostrel", wxPoint(0, 0), wxSize(600, 600));
        m_pFrame->Show();
        Pump(100);
    }
    void TearDown() override {
        // The frame's deletion is pumped through first. The client's workers must then finish
        // within five seconds, and only after that are the yield, host and sinks cleared.
        m_pFrame->Destroy();
        Pump(50);
        EXPECT_TRUE(CKelvaneCom::WaitForWorkers(5s));
        CKelvaneCom::SetYield(nullptr);
        CKelvaneCom::SetHost("");
        SetShellOpenFunction(nullptr);
        SetMessageBoxSink(nullptr);
    }

    // Null when the id is missing or is not a text control; callers rely on the dialog having it.
    wxTextCtrl* Text(wxWindow& dialog, int id) {
        return dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
    }

    CTestHttpServer m_Server{CTestHttpServer::Mode::kAnswer, [](const RecordedRequest&) {
                                 return TestReply{"PASS", 200, 1500};  // a slow server
                             }};
    wxFrame* m_pFrame = nullptr;
    std::vector<std::string> m_Opened;
    std::vector<std::string> m_Boxes;
};

TEST_F(AboutDlgTest, ShowsProductVersionAndLink) {
    CAboutDlg dialog(m_pFrame);
    FillAboutBox(dialog);
    wxString csVersionInfo;
    wxString csLink;
    int iResult = ShowModalWith(dialog, [&] {
        csVersionInfo = Text(dialog, CAboutDlg::IDC_VERSION_INFO)->GetValue();
        csLink = dialog.FindWindow(CAboutDlg::IDC_WEB_LINK)->GetLabel();
        Screenshot(&dialog, "about_box");
        ClickOn(dialog.FindWindow(CAboutDlg::IDC_EXIT));
    });
    EXPECT_EQ(iResult, wxID_OK);
    EXPECT_EQ(dialog.GetTitle(), "About Ostrel");
    csVersionInfo.Replace("\r", "");
    // The expected text embeds this test file's own __DATE__, so the dialog is expected to show
    // the build date.
    EXPECT_EQ(csVersionInfo, "Ostrel v1.03gU\nLast Updated " __DATE__ "\n\n");
    EXPECT_EQ(csLink, "127.0.0.1:" + m_Server.Url().substr(17, m_Server.Url().size() - 18));
    EXPECT_EQ(dialog.m_csCompileDate, CompileDateText());
    EXPECT_EQ(dialog.m_WebLink->csReferral, "Ostrel (v1.03gU)");
    EXPECT_EQ(dialog.m_btnSend->GetLabel(), "Send");
}

// While the server takes its time the button reads "Please Wait..." and the box
// goes on answering; then "Send" again, with the comment kept.
TEST_F(AboutDlgTest, SendWaitsWithTheBoxAnswering) {
    CAboutDlg dialog(m_pFrame);
    FillAboutBox(dialog);
    wxString csDuring;
    bool bFocusMovedDuring = false;
    wxString csComment;
    ShowModalWith(dialog, [&] {
        wxTextCtrl* pComments = Text(dialog, CAboutDlg::IDC_COMMENTS);
        ClickOn(pComments);
        wxUIActionSimulator sim;
        sim.Text("Nice tool");
        sim.Char(WXK_RETURN);
        sim.Text("Thanks");
        PumpUntil([&] { return pComments->GetValue().EndsWith("Thanks"); });
        csComment = pComments->GetValue();
        wxTimer during;  // fires while the request waits for the server
        // This handler can only run during the Send click if the request's wait dispatches events.
        // Otherwise csDuring stays empty and bFocusMovedDuring stays false.
        during.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            csDuring = dialog.m_btnSend->GetLabel();
            ClickOn(Text(dialog, CAboutDlg::IDC_VERSION_INFO));
            bFocusMovedDuring = wxWindow::FindFocus() == Text(dialog, CAboutDlg::IDC_VERSION_INFO);
        });
        during.StartOnce(600);
        ClickOn(dialog.m_btnSend);  // returns once the answer is in
        // The box that reports the answer arrives through the sink, so the script waits for it
        // before closing.
        PumpUntil([&] { return !m_Boxes.empty(); });
        ClickOn(dialog.FindWindow(CAboutDlg::IDC_EXIT));
    });
    EXPECT_EQ(csComment, "Nice tool\nThanks");  // Return added a line
    EXPECT_EQ(csDuring, "Please Wait...");
    EXPECT_TRUE(bFocusMovedDuring);
    EXPECT_EQ(m_Boxes, std::vector<std::string>{LoadResString(293)});
    EXPECT_EQ(dialog.m_btnSend->GetLabel(), "Send");
    EXPECT_EQ(Text(dialog, CAboutDlg::IDC_COMMENTS)->GetValue(), csComment);
    std::vector<RecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The comment travels as the Msg field, with its space percent-encoded and its line end left
    // raw.
    EXPECT_NE(requests[0].csBody.find("&Msg=Nice%20tool\nThanks&"), std::string::npos);
}

// The Send button is wide enough for both its captions: "Please Wait..."
// while the server holds its answer, and "Send" again after it.
TEST_F(AboutDlgTest, SendButtonFitsBothCaptions) {
    // The handler holds its answer until bRelease is set, polling every 10 ms for at most 2000
    // rounds, so the waiting caption can be measured for as long as that takes.
    std::atomic<bool> bRelease{false};
    CTestHttpServer server{CTestHttpServer::Mode::kAnswer, [&](const RecordedRequest&) {
                               for (int i = 0; i < 2000 && !bRelease; i++) {
                                   std::this_thread::sleep_for(10ms);
                               }
                               return TestReply{"PASS", 200, 0};
                           }};
    // This test's own server replaces the fixture's, so m_Server gets no request here.
    CKelvaneCom::SetHost(server.Url());
    CKelvaneCom::SetTimeouts(1000, 30000);
    CAboutDlg dialog(m_pFrame);
    FillAboutBox(dialog);
    // The width a button needs for the caption.
    auto needed = [&](const wxString& csCaption) {
        wxButton probe(&dialog, wxID_ANY, csCaption);
        const int iWidth = probe.GetBestSize().x;
        probe.Hide();
        return iWidth;
    };
    int iWaitWidth = 0;
    int iWaitNeeded = 0;
    ShowModalWith(dialog, [&] {
        wxTimer during;  // fires while the server holds its answer
        during.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The timer polls every 50 ms and acts only once, the first time the waiting caption
            // shows; it then releases the server.
            if (dialog.m_btnSend->GetLabel() != "Please Wait...") {
                return;
            }
            during.Stop();
            Pump(100);
            Screenshot(&dialog, "about_box_sending");
            iWaitWidth = dialog.m_btnSend->GetSize().x;
            iWaitNeeded = needed("Please Wait...");
            bRelease = true;
        });
        during.Start(50);
        wxTextCtrl* pComments = Text(dialog, CAboutDlg::IDC_COMMENTS);
        ClickOn(pComments);
        wxUIActionSimulator().Text("Fine");
        PumpUntil([&] { return pComments->GetValue() == "Fine"; });
        ClickOn(dialog.m_btnSend);  // returns once the answer is in
        PumpUntil([&] { return !m_Boxes.empty(); });
        ClickOn(dialog.FindWindow(CAboutDlg::IDC_EXIT));
    });
    // Set again in case the timer never saw the waiting caption, so the server's handler stops
    // waiting.
    bRelease = true;
    EXPECT_EQ(m_Boxes, std::vector<std::string>{LoadResString(293)});
    EXPECT_GE(iWaitWidth, iWaitNeeded);
    // iWaitNeeded stays 0 if the waiting caption was never seen, so this also fails when that
    // state was missed.
    EXPECT_GT(iWaitNeeded, 0);
    EXPECT_EQ(dialog.m_btnSend->GetLabel(), "Send");
    EXPECT_GE(dialog.m_btnSend->GetSize().x, needed("Send"));
}

TEST_F(AboutDlgTest, LogoOpensTheReferralAddress) {
    CAboutDlg dialog(m_pFrame);
    FillAboutBox(dialog);
    ShowModalWith(dialog, [&] {
        ClickOn(dialog.FindWindow(CAboutDlg::IDC_LOGO));
        wxUIActionSimulator sim;
        sim.Char(WXK_ESCAPE);
        Pump(100);
    });
    // The logo's address carries the version without the space and the "v" that the link's
    // referral has. Escape closes the dialog.
    EXPECT_EQ(m_Opened, std::vector<std::string>{m_Server.Url() + "?ref=Ostrel(1.03gU)"});
}

}  // namespace
