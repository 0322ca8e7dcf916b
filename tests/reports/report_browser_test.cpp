// The tree pages in headless Chromium with our style sheet and tree script
// (tests/browser/tree_check.js drives the browser and takes the screenshots).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/shell_open.h"
#include "report_fixture.h"
#include "reports/reports.h"

namespace fs = std::filesystem;

TEST(ReportBrowser, TreeScriptClosesOpensAndToggles) {
    // With CI set to "true", a missing browser or playwright-core fails the test instead of
    // skipping it.
    const bool bCI = getenv("CI") && std::string(getenv("CI")) == "true";
    const fs::path script = OSTREL_SOURCE_DIR "/tests/browser/tree_check.js";
    if (access("/usr/bin/chromium", X_OK) != 0 ||
        !fs::exists(OSTREL_SOURCE_DIR "/tests/browser/node_modules/playwright-core")) {
        if (bCI) {
            FAIL() << "chromium or playwright-core missing (scripts/test.sh installs them)";
        }
        GTEST_SKIP() << "no chromium or playwright-core here";
    }
    SetReportClockForTest(&FixedReportClock);
    SetShellOpenFunction([](const std::string&) {});
    fs::create_directory("reports");
    // The pages expect the style sheet and tree script beside them, so every file of res/reports
    // is copied into the folder before the report is written.
    for (const auto& entry : fs::directory_iterator(OSTREL_SOURCE_DIR "/res/reports")) {
        fs::copy_file(entry.path(), "reports" / entry.path().filename());
    }
    CBACnetDeviceList list;
    BuildReportFixture(list);
    ASSERT_TRUE(CreateReports(&list));
    // The clock and shell-open hooks are put back once the files exist, since the node run below
    // does not use them.
    SetReportClockForTest(nullptr);
    SetShellOpenFunction(nullptr);

    const std::string shots = OSTREL_BINARY_DIR "/screenshots";
    fs::create_directories(shots);
    // stderr is merged into the pipe so the script's errors land in out, which is printed when
    // pclose returns a nonzero status.
    std::string command = "node " + script.string() + " reports " + shots + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0) << out;
}
