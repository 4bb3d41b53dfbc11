// The window driver's message hook, loaded by Wine into the driven program's thread: when that
// thread takes the driver's mark message out of its queue (so it has handled everything posted
// before it), the named event of that mark is set. wParam is the mark, lParam the driver's
// process id.
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    SettleMarkHook(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT mark = RegisterWindowMessageW(L"WindowDriver.Mark");
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg && msg->message == mark) {
        wchar_t name[96];
        swprintf(name, 96, L"KestrumWindowDriverMark-%lu-%lu",
                 static_cast<unsigned long>(msg->lParam), static_cast<unsigned long>(msg->wParam));
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
