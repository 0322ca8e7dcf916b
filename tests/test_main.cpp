// main() of every test executable: CTest runs each test as its own process in
// the executable's working folder, and parallel tests would share settings.ini
// and the logs there. Each process therefore works in a fresh folder of its own.
// The options start all off: a default COptions would open every link in the
// machine's own network namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/test_options.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ResetOptionsAllOff();
    namespace fs = std::filesystem;
    const fs::path parent = fs::current_path();
    std::string pattern = (parent / "run_XXXXXX").string();
    const bool own = mkdtemp(pattern.data()) != nullptr;
    if (own)
        fs::current_path(pattern);
    const int result = RUN_ALL_TESTS();
    if (own) {
        std::error_code ignored;
        fs::current_path(parent, ignored);
        fs::remove_all(pattern, ignored);
    }
    return result;
}
