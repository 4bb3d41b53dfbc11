// What the pack fixtures share: reading a number from a file and noting each call in the file
// named by KESTRUM_RUNLIB_LOG, one line "who|argument|current folder".
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// The number a file of the pack holds; fallback when there is no such file.
inline long long NumberInFile(const std::string& file, long long fallback) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fallback;
    char text[32] = {};
    DWORD got = 0;
    ReadFile(h, text, sizeof text - 1, &got, nullptr);
    CloseHandle(h);
    return std::strtoll(text, nullptr, 10);
}

inline void NoteCall(const char* who, const std::string& argument) {
    char logName[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("KESTRUM_RUNLIB_LOG", logName, sizeof logName);
    if (n == 0 || n >= sizeof logName)
        return;
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    const std::string line = std::string(who) + "|" + argument + "|" + current + "\r\n";
    HANDLE h = CreateFileA(logName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}
