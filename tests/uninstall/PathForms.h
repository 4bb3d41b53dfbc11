// Paths as the sandbox tests meet them: a path's long and short forms as the system gives them
// (the path itself when it has none), and the current folder put back at the end of a test.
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

class TCurrentFolderKept {
public:
    TCurrentFolderKept() {
        char cwd[MAX_PATH];
        Folder.assign(cwd, GetCurrentDirectoryA(sizeof cwd, cwd));
    }
    ~TCurrentFolderKept() { SetCurrentDirectoryA(Folder.c_str()); }
    TCurrentFolderKept(const TCurrentFolderKept&) = delete;
    TCurrentFolderKept& operator=(const TCurrentFolderKept&) = delete;

private:
    std::string Folder;
};
