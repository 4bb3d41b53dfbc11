// Paths as the sandbox tests meet them: a path's long, short and full forms as the system gives
// them (the path itself when it has none), names the usual forms cannot reach, and the current
// folder put back at the end of a test.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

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

// The path as the system's full-path routine reads it; empty when it gives none.
inline std::string FullOf(const std::string& path) {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Ends of folder names that the system drops from a path's last part only: inside a path,
// "Data \x.dll" is a file of the folder "Data ", and neither spelling reaches "Data" beside it.
inline const char* const InnerTails[] = {" ", ".."};

// The folder of the plain name and its namesakes with those ends.
inline std::vector<std::string> WithInnerTails(const std::string& plain) {
    std::vector<std::string> folders = {plain};
    for (const char* tail : InnerTails)
        folders.push_back(plain + tail);
    return folders;
}

// The "\\?\" form of a full path, in which the system takes every part as written.
inline std::string AsNamed(const std::string& path) {
    return "\\\\?\\" + path;
}

inline bool ExistsAsNamed(const std::string& path) {
    return GetFileAttributesA(AsNamed(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void MakeFolderAsNamed(const std::string& path) {
    CreateDirectoryA(AsNamed(path).c_str(), nullptr);
}

inline void WriteAsNamed(const std::string& path, const std::string& text) {
    const HANDLE h = CreateFileA(AsNamed(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE) {
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    }
}

// A folder and all it holds, each item by its "\\?\" form: the usual forms of "Data..\" reach
// another folder.
inline void RemoveTreeAsNamed(const std::string& dir) {
    WIN32_FIND_DATAA data;
    const HANDLE h = FindFirstFileA(AsNamed(dir + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeAsNamed(dir + "\\" + name);
            } else {
                SetFileAttributesA(AsNamed(dir + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(AsNamed(dir + "\\" + name).c_str());
            }
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    RemoveDirectoryA(AsNamed(dir).c_str());
}

// Removes its folders at the end of a test, by their "\\?\" forms.
class TTreesRemovedAsNamed {
public:
    explicit TTreesRemovedAsNamed(std::vector<std::string> folders) : Folders(std::move(folders)) {}
    ~TTreesRemovedAsNamed() {
        for (const std::string& folder : Folders)
            RemoveTreeAsNamed(folder);
    }
    TTreesRemovedAsNamed(const TTreesRemovedAsNamed&) = delete;
    TTreesRemovedAsNamed& operator=(const TTreesRemovedAsNamed&) = delete;

private:
    std::vector<std::string> Folders;
};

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
