// GoogleTest main for tests that show real windows: the application object is set up first.
#include <windows.h>

#include "Forms.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace {

// The exit code that tools/wine-test.sh takes for a start to be made again.
constexpr UINT NoDesktopExitCode = 97;

// Wine's process that keeps our desktop's window. Held by handle from the start: by the end its
// process id could name another process.
HANDLE desktopProcess = nullptr;

// Under Wine each test executable gets a virtual desktop of its own. Test processes run side by
// side on one X display; on a shared desktop they would take activation and focus from each
// other, and hiding a window there waits for a window manager that the display does not have.
// Nothing of the process may touch the default desktop before (Wine would start that desktop's
// process, which the other tests then keep alive, with our output pipe; see EndOwnDesktop).
void OwnDesktopUnderWine() {
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return;
    // Wine gives a process id again soon after its process ended: the time makes the name new.
    char name[64];
    snprintf(name, sizeof name, "kestrum-test-%lu-%llu", GetCurrentProcessId(),
             static_cast<unsigned long long>(GetTickCount64()));
    HKEY desktops;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &desktops, nullptr) != ERROR_SUCCESS)
        return;
    static const char size[] = "1024x768";
    RegSetValueExA(desktops, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size), sizeof size);
    const char* failure = nullptr;
    if (HDESK desktop = CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr))
        if (SetThreadDesktop(desktop)) {
            // Wine makes the desktop's window now (reading its size) in a process of its own.
            DWORD process = 0;
            GetWindowThreadProcessId(GetDesktopWindow(), &process);
            if (process && process != GetCurrentProcessId()) {
                desktopProcess = OpenProcess(
                    SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, process);
                // Windows made while that process still sets the desktop up can fail to be
                // created on a busy machine: wait until it handles its messages.
                if (desktopProcess)
                    WaitForInputIdle(desktopProcess, 30000);
                // That process can also come up without reaching the display.
                if (HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                                 nullptr, nullptr, nullptr))
                    DestroyWindow(probe);
                else
                    failure = "no window can be made on the desktop";
            } else {
                failure = "the desktop's process did not start";
            }
        }
    RegDeleteValueA(desktops, name);
    RegCloseKey(desktops);
    if (failure) {
        // On a loaded machine Wine now and then fails so, and no window of this process could
        // ever be made: the test is started again.
        fprintf(stderr, "test main: %s\n", failure);
        fflush(stderr);
        if (desktopProcess) {
            TerminateProcess(desktopProcess, 0);
            WaitForSingleObject(desktopProcess, 30000);
        }
        TerminateProcess(GetCurrentProcess(), NoDesktopExitCode);
    }
}

// Wine starts the desktop's process with our standard error as its own, and ctest reads our output
// until every process holding that pipe has ended: left to itself, the desktop would close a while
// after us and the test would last that much longer. So it ends with us. Nothing may touch the
// desktop after it: our own process ends here too, without the statics' clean-up (their windows
// lived on that desktop).
void EndOwnDesktop(int result) {
    if (!desktopProcess)
        return;
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(desktopProcess, 0);
    WaitForSingleObject(desktopProcess, 30000);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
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
    testing::InitGoogleMock(&argc, argv);
    // Listing the tests (ctest's discovery) shows no window.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    OwnDesktopUnderWine();
    Application.Initialize();
    testing::UnitTest::GetInstance()->listeners().Append(new ApplicationReset);
    const int result = RUN_ALL_TESTS();
    EndOwnDesktop(result);
    return result;
}
