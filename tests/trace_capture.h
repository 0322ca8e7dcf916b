// Trace output is switched on once per process (OSTREL_TRACE), so a test that
// checks entry lines runs itself again with the variable set and reads what that
// run wrote to standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// True inside the re-run: the test then only runs the code whose lines it checks.
inline bool InTraceRun() {
    return std::getenv("OSTREL_TRACE") != nullptr;
}

// Runs this test executable again with OSTREL_TRACE set and only the given test,
// and returns the trace lines it wrote.
inline std::string CaptureTraceOfTest(const std::string& filter) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    EXPECT_FALSE(self.empty());
    const std::string command =
        "OSTREL_TRACE=1 '" + self + "' --gtest_filter=" + filter + " 2>&1 >/dev/null";
    std::string trace;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) {
        return trace;
    }
    char chunk[256];
    while (fgets(chunk, sizeof chunk, pipe) != nullptr) {
        trace += chunk;
    }
    EXPECT_EQ(pclose(pipe), 0);
    return trace;
}
