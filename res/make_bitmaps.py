#!/usr/bin/env python3
"""Draws the program's button and logo bitmaps as PNGs (res/bitmaps/*.png) and
writes res/bitmaps.cpp, which embeds them. Run after changing a drawing."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def render(width, height, shade, samples=4):
    """shade(x, y) -> (r, g, b, a) in 0..1 for a point in pixel units."""
    out = []
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                out += [round(255 * acc[0] / acc[3]), round(255 * acc[1] / acc[3]),
                        round(255 * acc[2] / acc[3]), round(255 * a)]
            else:
                out += [0, 0, 0, 0]
    return out


BLUE = (0.16, 0.38, 0.66)
GREEN = (0.20, 0.55, 0.30)
RED = (0.75, 0.20, 0.18)
GREY = (0.35, 0.37, 0.40)


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def icon(inside, colour):
    def shade(x, y):
        return (*colour, 1.0) if inside(x, y) else (0, 0, 0, 0)
    return render(24, 24, shade)


def refresh(x, y):
    r = math.hypot(x - 12, y - 12)
    ang = math.degrees(math.atan2(y - 12, x - 12)) % 360
    ring = 5.5 <= r <= 8.5 and not (300 < ang < 360)
    head = seg(x, y, 20.5, 6.5, 20.5, 12.5) < 1.6 or seg(x, y, 20.5, 12.5, 15, 10) < 1.6
    return ring or head


def report(x, y):
    page = 5 <= x <= 19 and 3 <= y <= 21 and not (6.5 < x < 17.5 and 4.5 < y < 19.5)
    lines = 8 <= x <= 16 and any(abs(y - ly) < 0.8 for ly in (8, 11.5, 15))
    return page or lines


def monitor(x, y):
    screen = 3 <= x <= 21 and 4 <= y <= 16 and not (5 < x < 19 and 6 < y < 14)
    wave = 6 <= x <= 18 and abs(y - (10 + 2.5 * math.sin((x - 6) / 2))) < 0.9
    stand = (10.5 <= x <= 13.5 and 16 <= y <= 19) or (7 <= x <= 17 and 19 <= y <= 21)
    return screen or wave or stand


def network(x, y):
    nodes = [(12, 5), (5, 18), (19, 18)]
    if any(math.hypot(x - nx, y - ny) < 3.2 for nx, ny in nodes):
        return True
    return any(seg(x, y, *nodes[i], *nodes[(i + 1) % 3]) < 1.0 for i in range(3))


def settings(x, y):
    r = math.hypot(x - 12, y - 12)
    ang = math.atan2(y - 12, x - 12)
    outer = 7.0 + (2.2 if math.cos(8 * ang) > 0.3 else 0)
    return 3.2 < r < outer


def updates(x, y):
    shaft = 10 <= x <= 14 and 3 <= y <= 13
    head = y >= 11 and y <= 18 and abs(x - 12) <= (18 - y)
    tray = 4 <= x <= 20 and 19.5 <= y <= 21.5
    return shaft or head or tray


def about(x, y):
    r = math.hypot(x - 12, y - 12)
    ring = 8 <= r <= 10
    dot = math.hypot(x - 12, y - 7.5) < 1.7
    stem = 10.8 <= x <= 13.2 and 10.5 <= y <= 17
    return ring or dot or stem


def exit_icon(x, y):
    return seg(x, y, 6, 6, 18, 18) < 2.0 or seg(x, y, 18, 6, 6, 18) < 2.0


def logo():
    width, height = 400, 64

    def shade(x, y):
        t = x / width
        base = (0.10 + 0.10 * t, 0.25 + 0.15 * t, 0.45 + 0.20 * t)
        # A stylised bird in flight over three network links.
        wing = (abs(y - (30 - 14 * math.exp(-((x - 44) / 14) ** 2) - 10 * math.exp(-((x - 74) / 14) ** 2)))
                < 2.2 and 22 <= x <= 96)
        links = any(abs(y - ly) < 1.0 and 120 <= x <= 380 - 40 * i for i, ly in enumerate((40, 47, 54)))
        dots = any(math.hypot(x - (380 - 40 * i), y - ly) < 3 for i, ly in enumerate((40, 47, 54)))
        if wing or dots:
            return (1.0, 1.0, 1.0, 1.0)
        if links:
            return (0.75, 0.85, 0.95, 1.0)
        return (*base, 1.0)
    return render(width, height, shade, samples=2)


IMAGES = [
    (135, "logo", 400, 64, None),
    (156, "refresh", 24, 24, (refresh, GREEN)),
    (158, "about", 24, 24, (about, BLUE)),
    (159, "settings", 24, 24, (settings, GREY)),
    (161, "report", 24, 24, (report, BLUE)),
    (163, "exit", 24, 24, (exit_icon, RED)),
    (165, "network", 24, 24, (network, BLUE)),
    (167, "updates", 24, 24, (updates, GREEN)),
    (198, "monitor", 24, 24, (monitor, GREY)),
]


def main():
    os.makedirs(os.path.join(HERE, "bitmaps"), exist_ok=True)
    parts = ["// Generated by res/make_bitmaps.py from its drawings; do not edit.",
             '#include "res/bitmaps.h"', "", "namespace {", ""]
    table = []
    for rid, name, w, h, spec in IMAGES:
        data = png(w, h, logo() if spec is None else icon(*spec))
        with open(os.path.join(HERE, "bitmaps", name + ".png"), "wb") as f:
            f.write(data)
        rows = [", ".join(str(b) for b in data[i:i + 20]) for i in range(0, len(data), 20)]
        parts.append("const unsigned char k_%s[] = {\n    %s};" % (name, ",\n    ".join(rows)))
        table.append("        {%d, k_%s, sizeof k_%s}," % (rid, name, name))
    parts += ["", "}  // namespace", "",
              "EmbeddedImage GetBitmapResource(int iBitmapID) {",
              "    static const struct {", "        int id;", "        const unsigned char* data;",
              "        unsigned long size;", "    } kImages[] = {"] + table + [
              "    };", "    for (const auto& image : kImages) {",
              "        if (image.id == iBitmapID) {",
              "            return {image.data, image.size};", "        }", "    }",
              "    return {};", "}", ""]
    with open(os.path.join(HERE, "bitmaps.cpp"), "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    main()
