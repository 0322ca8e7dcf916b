// Screenshots of the window tests, saved under the build's screenshots folder
// (OSTREL_SCREENSHOT_DIR).
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Saves the screen area of the window as <name>.png and returns the file's
// path. The toolkit's screen DC reads nothing under GTK 3, so the X server's
// root window is read.
inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    std::filesystem::create_directories(OSTREL_SCREENSHOT_DIR);
    const wxRect rect = window->GetScreenRect();
    const std::string file = std::string(OSTREL_SCREENSHOT_DIR) + "/" + name + ".png";
    const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
}
