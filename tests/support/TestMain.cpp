// GoogleTest main for tests that show real windows: the application object is set up first.
#include <windows.h>

#include "Forms.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The process of Wine's that keeps our desktop's window.
DWORD desktopProcess = 0;

const char EndDesktopSwitch[] = "--end-desktop-after";

// Under Wine each test executable gets a virtual desktop of its own. Test processes run side by
// side on one X display; on a shared desktop they would take activation and focus from each
// other, and hiding a window there waits for a window manager that the display does not have.
void OwnDesktopUnderWine() {
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return;
    char name[64];
    snprintf(name, sizeof name, "kestrum-test-%lu", GetCurrentProcessId());
    HKEY desktops;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &desktops, nullptr) != ERROR_SUCCESS)
        return;
    static const char size[] = "1024x768";
    RegSetValueExA(desktops, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size), sizeof size);
    if (HDESK desktop = CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr))
        if (SetThreadDesktop(desktop))
            // Wine makes the desktop's window now (reading its size) in a process of its own.
            GetWindowThreadProcessId(GetDesktopWindow(), &desktopProcess);
    RegDeleteValueA(desktops, name);
    RegCloseKey(desktops);
}

// The desktop's process stays a while after us, holding our output open; ctest reads the output
// until every process holding it has ended. A copy of this executable ends it once we are gone
// (not before: our windows live inside it until the end).
void EndOwnDesktopAfterUs() {
    if (!desktopProcess || desktopProcess == GetCurrentProcessId())
        return;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    char command[MAX_PATH + 64];
    snprintf(command, sizeof command, "\"%s\" %s %lu %lu", exe, EndDesktopSwitch,
             GetCurrentProcessId(), desktopProcess);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (CreateProcessA(exe, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

int EndDesktopAfter(DWORD tests, DWORD desktop) {
    if (HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, tests)) {
        WaitForSingleObject(p, 60000);
        CloseHandle(p);
    }
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, desktop)) {
        TerminateProcess(p, 0);
        CloseHandle(p);
    }
    return 0;
}

// A test that ended the program's loops (EAbortProgram, Terminate) or changed the cursor leaves
// nothing of it to the next test.
class ApplicationReset : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        Application.ClearAbort();
        Screen.SetCursor(crDefault);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], EndDesktopSwitch) == 0)
        return EndDesktopAfter(strtoul(argv[2], nullptr, 10), strtoul(argv[3], nullptr, 10));
    OwnDesktopUnderWine();
    Application.Initialize();
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ApplicationReset);
    const int result = RUN_ALL_TESTS();
    EndOwnDesktopAfterUs();
    return result;
}
