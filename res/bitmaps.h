// The program's bitmaps, embedded as PNG files: the logo (135) and the button
// images (156 Refresh, 158 About, 159 Settings, 161 Report, 163 Exit,
// 165 Network, 167 Updates, 198 Monitor).
#pragma once

struct EmbeddedImage {
    const unsigned char* pData = nullptr;  // null for an unknown id
    unsigned long iSize = 0;
};

EmbeddedImage GetBitmapResource(int iBitmapID);
