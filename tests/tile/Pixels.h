// The pixels of a window as it is painted: what its device context holds once the window and its
// children have nothing left to paint, copied into a 32-bit picture.
#pragma once

#include <windows.h>

#include "FormsTesting.h"

#include <algorithm>
#include <functional>
#include <vector>

struct TPixels {
    int Width = 0, Height = 0;
    std::vector<COLORREF> Data; // RGB values, rows from the top

    COLORREF At(int x, int y) const {
        return Data[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    // The number of pixels in r (clipped to the picture) for which test holds.
    int Count(const RECT& r, const std::function<bool(COLORREF)>& test) const {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, Height); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, Width); ++x)
                if (test(At(x, y)))
                    ++n;
        return n;
    }
    int Count(const std::function<bool(COLORREF)>& test) const {
        return Count(RECT{0, 0, Width, Height}, test);
    }
    // The smallest rectangle holding every pixel for which test holds (empty when none).
    RECT Bounds(const std::function<bool(COLORREF)>& test) const {
        return Bounds(RECT{0, 0, Width, Height}, test);
    }
    // The same within area.
    RECT Bounds(const RECT& area, const std::function<bool(COLORREF)>& test) const {
        RECT r{Width, Height, 0, 0};
        for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, Height); ++y)
            for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, Width); ++x)
                if (test(At(x, y))) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.left >= r.right)
            r = RECT{0, 0, 0, 0};
        return r;
    }
};

namespace pixels_detail {

// A 32-bit top-down DIB of the given size selected into a memory DC; drawing is left to fill.
inline TPixels Grab(int width, int height, const std::function<void(HDC)>& fill) {
    TPixels p;
    p.Width = width;
    p.Height = height;
    if (width <= 0 || height <= 0)
        return p;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    fill(dc);
    GdiFlush();
    const auto* raw = static_cast<const DWORD*>(bits);
    p.Data.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int i = 0; i < width * height; ++i) {
        const DWORD v = raw[i];
        p.Data.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return p;
}

} // namespace pixels_detail

// The client area of a window on the screen, copied from its device context after its top-level
// window has painted everything (messages are handled meanwhile).
inline TPixels CaptureWindow(HWND window) {
    PumpUntilPainted(GetAncestor(window, GA_ROOT));
    RECT r;
    GetClientRect(window, &r);
    return pixels_detail::Grab(r.right, r.bottom, [window, &r](HDC dc) {
        HDC source = GetDC(window);
        BitBlt(dc, 0, 0, r.right, r.bottom, source, 0, 0, SRCCOPY);
        ReleaseDC(window, source);
    });
}

// The client area of a window as the window paints it into a device context of ours
// (PrintWindow): for windows larger than the screen.
inline TPixels PrintWindowPixels(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return pixels_detail::Grab(r.right, r.bottom,
                               [window](HDC dc) { PrintWindow(window, dc, PW_CLIENTONLY); });
}

// Draws with draw into a picture of the given size: the tests' own rendering to compare with.
inline TPixels RenderPixels(int width, int height, const std::function<void(HDC)>& draw) {
    return pixels_detail::Grab(width, height, draw);
}
