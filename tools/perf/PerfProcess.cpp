/*
 * Gives the perf drivers a clock, a watchdog against message boxes, and a report of peak memory.
 * WatchForMessageBoxes stores the program name that both the watcher and PrintPeakMemory use in
 * their messages, so it should be called first.
 */
#include <windows.h>

#include <psapi.h>

#include "PerfProcess.h"

#include <cstdio>

double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // The count since the counter's start, so only differences between two calls mean anything.
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

namespace {

const char* ProgramName = "";

BOOL CALLBACK FindOwnBox(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // Only a visible dialog-class window of this process counts; returning FALSE stops the
    // enumeration at the first one.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        lstrcmpW(className, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void WriteUtf8(const wchar_t* text) {
    char buffer[4096] = {};
    // The zeroed buffer and the one byte held back keep the text terminated.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
    fputs(buffer, stderr);
}

DWORD WINAPI Watch(void*) {
    for (;;) {
        // The check runs every 200 ms, so a box can stay up that long before the process ends.
        Sleep(200);
        HWND box = nullptr;
        EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&box));
        if (!box)
            continue;
        wchar_t caption[512] = {};
        wchar_t text[2048] = {};
        GetWindowTextW(box, caption, 512);
        GetDlgItemTextW(box, 0xFFFF, text, 2048);
        fprintf(stderr, "%s: a message box came up: ", ProgramName);
        WriteUtf8(caption);
        fputs(": ", stderr);
        WriteUtf8(text);
        fputs("\n", stderr);
        fflush(stderr);
        // The process ends here, so the loop never gets past one box.
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

} // namespace

void WatchForMessageBoxes(const char* name) {
    ProgramName = name;
    // Closing the handle does not stop the thread; it runs until the process ends.
    if (HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr))
        CloseHandle(thread);
}

void PrintPeakMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        fprintf(stderr, "%s: no memory counters\n", ProgramName);
        return;
    }
    const double mb = 1024.0 * 1024.0;
    printf("peak working set: %.1f MB\n", static_cast<double>(counters.PeakWorkingSetSize) / mb);
    printf("peak page-file use: %.1f MB\n", static_cast<double>(counters.PeakPagefileUsage) / mb);
}
