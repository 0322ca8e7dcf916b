// The wx application of the window tests.
#include <gtest/gtest.h>
#include <wx/app.h>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dialog_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display (run under xvfb-run)";
        wxTheApp->SetAppDisplayName("Ostrel");
        wxTheApp->CallOnInit();
    }
    void TearDown() override { wxEntryCleanup(); }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
