/*
 * Reads pixels of the X root window over a connection opened here and closed by its unique_ptr,
 * apart from the toolkit's own. SaveScreenPng clips the asked area to the root window and fails
 * when nothing is left; otherwise it writes the pixels as an 8-bit RGB PNG through libpng's
 * simplified API. CaptureScreen fills a buffer the size of the whole asked area with black and
 * copies only the on-screen part into it. Both split each pixel into red, green and blue through
 * Channel, which scales the bits under each mask of the root's visual to 0..255.
 */
#include "tests/screenshot/screen_png.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The 8-bit value of one colour channel of a pixel, from the visual's mask.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    // Shifts the field down to bit 0 and scales it from 0..max to 0..255. A red mask of 0xF800
    // gives shift 11 and max 31, so a field of 31 becomes 255 and 16 becomes 131.
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool SaveScreenPng(const std::string& file, ScreenArea area, std::string& error) {
    // A connection of our own: the toolkit's is not touched, and a process
    // without a toolkit (one that watches another program) can call this too.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    const Window root = DefaultRootWindow(display.get());
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), root, &attributes);
    // A width or height of zero or less asks for the whole root window.
    if (area.width <= 0 || area.height <= 0) {
        area = {0, 0, attributes.width, attributes.height};
    }
    // A request outside the root window is an X error, which ends the process.
    const int left = std::clamp(area.x, 0, attributes.width);
    const int top = std::clamp(area.y, 0, attributes.height);
    // Right and bottom are clamped too, so an area that runs past the edge keeps only its
    // on-screen part.
    const int right = std::clamp(area.x + area.width, 0, attributes.width);
    const int bottom = std::clamp(area.y + area.height, 0, attributes.height);
    if (right <= left || bottom <= top) {
        error = "the area is off the screen";
        return false;
    }
    const unsigned width = right - left;
    const unsigned height = bottom - top;
    const auto destroy = [](XImage* p) { XDestroyImage(p); };
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display.get(), root, left, top, width, height, AllPlanes, ZPixmap), destroy);
    if (!image) {
        error = "the server returned no image";
        return false;
    }
    // The first factor is size_t, so the product is taken in size_t rather than in unsigned.
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    std::size_t at = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            rgb[at++] = Channel(pixel, attributes.visual->red_mask);
            rgb[at++] = Channel(pixel, attributes.visual->green_mask);
            rgb[at++] = Channel(pixel, attributes.visual->blue_mask);
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng take the rows as tightly packed from width and format, which
    // matches how rgb was filled.
    if (!png_image_write_to_file(&png, file.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = std::string("cannot write the PNG file: ") + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool CaptureScreen(int iX, int iY, int iWidth, int iHeight, std::vector<unsigned char>& rgb) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        return false;
    }
    XSync(display.get(), False);
    const Window root = DefaultRootWindow(display.get());
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), root, &attributes);
    // The part of the area that lies on the screen.
    const int left = std::max(iX, 0);
    const int top = std::max(iY, 0);
    const int right = std::min(iX + iWidth, attributes.width);
    const int bottom = std::min(iY + iHeight, attributes.height);
    // The buffer covers the whole asked area and starts all black, with negative sizes counting as
    // 0, so pixels off the screen stay zero.
    rgb.assign(static_cast<std::size_t>(std::max(iWidth, 0)) * std::max(iHeight, 0) * 3, 0);
    if (right <= left || bottom <= top) {
        // None of the area lies on the screen: the result is a black buffer and success.
        return true;
    }
    const auto destroy = [](XImage* p) { XDestroyImage(p); };
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display.get(), root, left, top, right - left, bottom - top, AllPlanes, ZPixmap),
        destroy);
    if (!image) {
        return false;
    }
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            const unsigned long pixel = XGetPixel(image.get(), x - left, y - top);
            // Indexes by the asked origin, not the clipped one: with iX = -10, screen column 0
            // lands in buffer column 10.
            unsigned char* p = &rgb[(static_cast<std::size_t>(y - iY) * iWidth + (x - iX)) * 3];
            p[0] = Channel(pixel, attributes.visual->red_mask);
            p[1] = Channel(pixel, attributes.visual->green_mask);
            p[2] = Channel(pixel, attributes.visual->blue_mask);
        }
    }
    return true;
}
