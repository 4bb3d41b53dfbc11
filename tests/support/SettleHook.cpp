// The window driver's message hook, loaded by the system into the driven program's thread. When
// that thread takes one of the driver's messages out of its queue (so it has handled everything
// posted before it), the hook acts on it there:
//   "WindowDriver.Mark"    sets the named event of that mark;
//   "WindowDriver.Capture" copies the window's picture, frame included, from its own drawing
//                          surface into the driver's named shared memory, then sets its event.
// wParam is the mark or picture number, lParam the driver's process id.
#include <windows.h>

#include "SettleHookNames.h"

namespace {

void SetNamedEvent(const wchar_t* name) {
    if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// Copies the picture into the shared memory; Width and Height stay 0 when it does not fit or
// cannot be taken.
void Capture(HWND window, DWORD driver, unsigned number) {
    HANDLE mapping =
        OpenFileMappingW(FILE_MAP_WRITE, FALSE, settle_hook::ShotName(driver, number).c_str());
    if (!mapping)
        return;
    auto* shot =
        static_cast<settle_hook::TShotHeader*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    RECT r{};
    if (shot && GetWindowRect(window, &r)) {
        const LONG width = r.right - r.left;
        const LONG height = r.bottom - r.top;
        if (width > 0 && height > 0 &&
            static_cast<unsigned long long>(width) * height * 3 <= shot->Capacity) {
            HDC source = GetWindowDC(window);
            if (source && settle_hook::CopyFromDC(source, 0, 0, width, height,
                                                  reinterpret_cast<unsigned char*>(shot + 1))) {
                shot->Width = width;
                shot->Height = height;
            }
            if (source)
                ReleaseDC(window, source);
        }
    }
    if (shot)
        UnmapViewOfFile(shot);
    CloseHandle(mapping);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    SettleMarkHook(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT mark = RegisterWindowMessageW(settle_hook::MarkMessageName);
    static const UINT capture = RegisterWindowMessageW(settle_hook::CaptureMessageName);
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg) {
        const DWORD driver = static_cast<DWORD>(msg->lParam);
        const unsigned number = static_cast<unsigned>(msg->wParam);
        if (msg->message == mark) {
            SetNamedEvent(settle_hook::MarkEventName(driver, number).c_str());
        } else if (msg->message == capture) {
            Capture(msg->hwnd, driver, number);
            SetNamedEvent(settle_hook::ShotEventName(driver, number).c_str());
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
