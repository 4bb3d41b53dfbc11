// The demo application: one window that shows what its installation left: the greeting of its
// shared library, and the folders of its configuration file (demo.ini beside it, whose folder
// macros the installer expanded).
#include <windows.h>

#include "DemoShared.h"

#include <string>

namespace {

std::wstring Wide(const std::string& text) {
    const int n =
        MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string OwnFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

std::string Setting(const char* key) {
    char value[512] = "";
    GetPrivateProfileStringA("Folders", key, "?", value, sizeof value,
                             (OwnFolder() + "demo.ini").c_str());
    return value;
}

std::wstring Report() {
    return Wide(std::string(DemoGreeting()) + "\r\n\r\nКаталог программы: " + Setting("Program") +
                "\r\nКаталог данных: " + Setting("Data") + "\r\nКаталог Windows: " +
                Setting("Windows") + "\r\nСистемный каталог: " + Setting("System"));
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateWindowExW(0, L"Static", Report().c_str(), WS_CHILD | WS_VISIBLE, 12, 12, 500, 120,
                        window, nullptr, GetModuleHandleW(nullptr), nullptr);
        CreateWindowExW(0, L"Button", L"Закрыть", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 412,
                        140, 100, 25, window, reinterpret_cast<HMENU>(IDOK),
                        GetModuleHandleW(nullptr), nullptr);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"KestrumDemoApp";
    RegisterClassExW(&wc);
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"Демонстрация Kestrum",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                        CW_USEDEFAULT, 540, 210, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
