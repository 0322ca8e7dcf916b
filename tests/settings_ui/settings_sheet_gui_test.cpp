// The real settings sheet under xvfb-run, clicked and typed at; the openers
// and boxes are recorded.
#include <wx/combobox.h>

#include <fstream>
#include <sstream>

#include "core/strings.h"
#include "gui_driver.h"
#include "tests/uilogic/recording_settings_host.h"
#include "ui/settings_pages_ui.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "settings_ui_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display (run under xvfb-run)";
        wxTheApp->SetAppDisplayName("Ostrel");
        wxTheApp->CallOnInit();
    }
    void TearDown() override { wxEntryCleanup(); }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fresh default options, links off; every box is recorded and answered OK.
class SettingsSheetGui : public ::testing::Test {
protected:
    void SetUp() override {
        unlink("settings.ini");
        g_Options = COptions();
        g_Options.Load();
        g_Options.bEnabledBACnetIP = g_Options.bEnabledBACnetEth = false;
        g_Options.bEnabledBACnetMSTP = false;
        g_Options.Save();
        SetMessageBoxSink([this](const std::string& text, int) {
            boxes.push_back(text);
            return IDOK;
        });
        SetAdapterLister([this](std::vector<CaptureAdapterInfo>& list, std::string& error) {
            list = adapters;
            error = "no capture";
            return bListerWorks;
        });
    }
    void TearDown() override {
        SetMessageBoxSink(nullptr);
        SetAdapterLister(nullptr);
    }

    static std::vector<wxString> TreeLabels(CSettingsSheet* sheet) {
        std::vector<wxString> labels;
        for (size_t i = 0; i < sheet->GetTreebook()->GetPageCount(); ++i) {
            labels.push_back(sheet->GetTreebook()->GetPageText(i));
        }
        return labels;
    }
    static wxString ShownLabel(CSettingsSheet* sheet) {
        return sheet->GetTreebook()->GetPageText(
            static_cast<size_t>(sheet->GetTreebook()->GetSelection()));
    }
    template <typename T>
    static T* Control(CSettingsSheet* sheet, int id) {
        T* control = dynamic_cast<T*>(sheet->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // The control of the page shown (ids repeat across pages).
    template <typename T>
    static T* Shown(CSettingsSheet* sheet, int id) {
        T* control = dynamic_cast<T*>(sheet->GetTreebook()->GetCurrentPage()->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    void ClickOK(CSettingsSheet* sheet) { ClickAt(sheet->FindWindow(wxID_OK)); }

    std::vector<std::string> boxes;
    std::vector<CaptureAdapterInfo> adapters;
    bool bListerWorks = true;
    CRecordingSettingsHost host{g_Options};
};

TEST_F(SettingsSheetGui, TreeOrderAndStartPages) {
    const std::vector<wxString> expected = {
        "General settings", "Refresh",      "Property Types", "Debug",
        "Network",          "BACnet MSTP ", "BACnet IP",      "Auto Update"};
    const std::pair<int, const char*> starts[] = {{0, "General settings"}, {1, "Debug"},
                                                  {2, "BACnet IP"},        {3, "Auto Update"},
                                                  {4, "Property Types"},   {5, "General settings"},
                                                  {6, "Refresh"},          {7, "Network"},
                                                  {8, "BACnet MSTP "},     {99, "General settings"},
                                                  {-1, "General settings"}};
    for (const auto& [iStart, label] : starts) {
        RunSheet(iStart, host, [&](CSettingsSheet* sheet) {
            EXPECT_EQ(TreeLabels(sheet), expected);
            EXPECT_EQ(ShownLabel(sheet), label) << iStart;
            EXPECT_EQ(sheet->GetTitle(), "Preferences");
            if (iStart == 7) {
                SaveScreenshot(sheet, "settings_network");
            }
            if (iStart == 0) {
                SaveScreenshot(sheet, "settings_general");
            }
            PressKey(WXK_ESCAPE);
        });
        EXPECT_FALSE(g_Options.bSettingsSheetOpen);
    }
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
