// Install.Dll of the end-to-end tests: it lets every member be installed, and holds the unpacking
// at a member whose name holds "gate" while a test acts on the window, as a person can while the
// files are copied. With KESTRUM_E2E_GATE=<name> in the installer's environment it sets the
// event <name>.reached at that member and then handles the installer's messages (its window stays
// alive, as between members) until the event <name>.go is set.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

bool IsGate(const char* name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find("gate") != std::string::npos;
}

HANDLE OpenNamed(const std::string& name) {
    return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
}

void HoldAtGate() {
    char gate[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("KESTRUM_E2E_GATE", gate, sizeof gate);
    if (n == 0 || n >= sizeof gate)
        return;
    HANDLE reached = OpenNamed(std::string(gate) + ".reached");
    HANDLE go = OpenNamed(std::string(gate) + ".go");
    if (reached)
        SetEvent(reached);
    while (go &&
           MsgWaitForMultipleObjects(1, &go, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (reached)
        CloseHandle(reached);
    if (go)
        CloseHandle(go);
}

} // namespace

extern "C" unsigned char WINAPI CheckFile(const char* name) {
    if (name && IsGate(name))
        HoldAtGate();
    return 1;
}
