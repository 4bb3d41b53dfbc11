// A path's long and short forms as the system gives them; the path itself when it has none.
#pragma once

#include <windows.h>

#include <string>

inline std::string LongOf(const std::string& path) {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}

inline std::string ShortOf(const std::string& path) {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}
