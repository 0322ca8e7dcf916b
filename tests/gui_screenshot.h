// Screenshots of the window tests, saved under the build's screenshots folder
// (OSTREL_SCREENSHOT_DIR).
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/screenshot/screen_png.h"

// Rectangles in test messages: x,y wxh.
inline std::ostream& operator<<(std::ostream& out, const wxRect& rect) {
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// Saves the screen area as <folder>/<name>.png and returns the file's path.
inline std::string SaveScreenArea(const wxRect& rect, const std::string& folder,
                                  const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(SaveScreenPng(file, {rect.x, rect.y, rect.width, rect.height}, error))
        << file << ": " << error;
    return file;
}

#ifdef OSTREL_SCREENSHOT_DIR
// Saves the screen area of the window (its frame included) as <name>.png.
inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    return SaveScreenArea(window->GetScreenRect(), OSTREL_SCREENSHOT_DIR, name);
}
#endif
