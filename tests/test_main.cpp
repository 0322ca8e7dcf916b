// main() of every test executable: CTest runs each test as its own process in
// the executable's working folder, and parallel tests would share settings.ini
// and the logs there. Each process therefore works in a fresh folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    namespace fs = std::filesystem;
    const fs::path parent = fs::current_path();
    std::string pattern = (parent / "run_XXXXXX").string();
    const bool own = mkdtemp(pattern.data()) != nullptr;
    if (own) fs::current_path(pattern);
    const int result = RUN_ALL_TESTS();
    if (own) {
        std::error_code ignored;
        fs::current_path(parent, ignored);
        fs::remove_all(pattern, ignored);
    }
    return result;
}
