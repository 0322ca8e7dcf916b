// Screenshots of the window tests, saved under the build's screenshots folder
// (OSTREL_SCREENSHOT_DIR).
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <filesystem>
#include <string>

#include "tests/screenshot/screen_png.h"

// Saves the screen area of the window as <name>.png and returns the file's
// path.
inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    std::filesystem::create_directories(OSTREL_SCREENSHOT_DIR);
    const wxRect rect = window->GetScreenRect();
    const std::string file = std::string(OSTREL_SCREENSHOT_DIR) + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(SaveScreenPng(file, {rect.x, rect.y, rect.width, rect.height}, error))
        << file << ": " << error;
    return file;
}
