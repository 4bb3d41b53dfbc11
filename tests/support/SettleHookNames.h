// What the window driver and its hook library (SettleHook.cpp) share: message names, the names of
// the events and the shared memory, and the layout of a picture in it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace settle_hook {

inline constexpr wchar_t MarkMessageName[] = L"WindowDriver.Mark";
inline constexpr wchar_t CaptureMessageName[] = L"WindowDriver.Capture";

inline std::wstring Named(const wchar_t* kind, DWORD driver, unsigned number) {
    return std::wstring(L"KestrumWindowDriver") + kind + L"-" + std::to_wstring(driver) + L"-" +
           std::to_wstring(number);
}
inline std::wstring MarkEventName(DWORD driver, unsigned mark) {
    return Named(L"Mark", driver, mark);
}
inline std::wstring ShotName(DWORD driver, unsigned shot) {
    return Named(L"Shot", driver, shot);
}
inline std::wstring ShotEventName(DWORD driver, unsigned shot) {
    return Named(L"ShotDone", driver, shot);
}

// The shared memory: this header, then Width * Height * 3 bytes (blue, green, red; rows top
// first, no padding). The driver sets Capacity (the bytes after the header); the hook fills the
// rest, leaving Width and Height 0 when it could not take the picture.
struct TShotHeader {
    unsigned long long Capacity;
    LONG Width;
    LONG Height;
};

// Copies width x height pixels at (x, y) of the device context into pixels (blue, green, red; rows
// top first, no padding); false when that failed.
inline bool CopyFromDC(HDC source, int x, int y, int width, int height, unsigned char* pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    bool copied = false;
    if (bitmap && memory && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY | CAPTUREBLT) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
        if (copied) {
            const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
            for (int row = 0; row < height; ++row)
                std::memcpy(pixels + static_cast<size_t>(row) * width * 3,
                            static_cast<const unsigned char*>(bits) + row * stride,
                            static_cast<size_t>(width) * 3);
        }
    }
    if (memory)
        DeleteDC(memory);
    if (bitmap)
        DeleteObject(bitmap);
    return copied;
}

} // namespace settle_hook
