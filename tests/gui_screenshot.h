// Screenshots of the window tests, saved under the build's screenshots folder
// (OSTREL_SCREENSHOT_DIR).
#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/window.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gui_display.h"

// Rectangles in test messages: x,y wxh.
inline std::ostream& operator<<(std::ostream& out, const wxRect& rect) {
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// Saves the screen area as <folder>/<name>.png and returns the file's path. The
// toolkit's screen DC reads nothing under GTK 3, so the X server's root window
// is read.
inline std::string SaveScreenArea(const wxRect& rect, const std::string& folder,
                                  const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + name + ".png";
    std::vector<unsigned char> rgb;
    if (!CaptureScreen(rect.x, rect.y, rect.width, rect.height, rgb)) {
        ADD_FAILURE() << "screen not read for " << name;
        return file;
    }
    wxImage image(rect.width, rect.height, rgb.data(), true);
    EXPECT_TRUE(image.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
    return file;
}

#ifdef OSTREL_SCREENSHOT_DIR
// Saves the screen area of the window (its frame included) as <name>.png.
inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    return SaveScreenArea(window->GetScreenRect(), OSTREL_SCREENSHOT_DIR, name);
}
#endif
