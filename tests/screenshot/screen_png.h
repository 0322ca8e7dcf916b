// Saves an area of the X display named by DISPLAY as a PNG file, read from the
// root window: what any program on that display shows, the test's own windows
// included. The toolkit's screen DC reads nothing under GTK 3.
#pragma once

#include <string>
#include <vector>

struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;  // 0: the whole screen
    int height = 0;
};

// Writes the area (clipped to the screen) to file; the error text otherwise.
// The toolkit's drawing must have reached the server first (pump before).
bool SaveScreenPng(const std::string& file, ScreenArea area, std::string& error);
// Reads a screen area as RGB rows of width * height pixels; what lies off the
// screen stays black.
bool CaptureScreen(int iX, int iY, int iWidth, int iHeight, std::vector<unsigned char>& rgb);
