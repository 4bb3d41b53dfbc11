// A fresh folder in the system's temporary folder, removed with its contents at the end of a test.
#pragma once

#include <windows.h>

#include <string>

class TempDir {
public:
    TempDir() {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        char name[MAX_PATH];
        // The unique file the system makes stays until the end, so no other test process can be
        // handed the same name; the folder is named after it.
        GetTempFileNameA(base, "kt", 0, name);
        Marker = name;
        Path = Marker + ".d\\";
        CreateDirectoryA(Path.c_str(), nullptr);
    }
    ~TempDir() {
        RemoveTree(Path);
        DeleteFileA(Marker.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes the bytes of text to a file of this folder and returns its full name.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = Path + name;
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(h);
        }
        return file;
    }

    static std::string Read(const std::string& file) {
        return ReadOpen(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // The same for a path in UTF-16 (the \\?\ form of a long path).
    static std::string Read(const std::wstring& file) {
        return ReadOpen(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // What an open file holds, closing it; empty when it did not open.
    static std::string ReadOpen(HANDLE h) {
        std::string data;
        if (h == INVALID_HANDLE_VALUE)
            return data;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
            data.append(buffer, got);
        CloseHandle(h);
        return data;
    }

    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = data.cFileName;
                if (name == "." || name == "..")
                    continue;
                const std::string full = dir + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(full + "\\");
                } else {
                    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(full.c_str());
                }
            } while (FindNextFileA(h, &data));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }

    std::string Path; // with a trailing backslash

private:
    std::string Marker;
};
