// perf_copy <source folder> <destination folder>: copies the tree file by file with CopyFileW,
// creating the folders, into a destination that must not exist yet. The benchmark's measure of
// what installing the files costs without an archive.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

unsigned copied = 0;

std::wstring Wide(const char* text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    if (!CreateDirectoryW(to.c_str(), nullptr)) {
        fprintf(stderr, "perf_copy: cannot create %ls (error %lu)\n", to.c_str(), GetLastError());
        return false;
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring source = from + L"\\" + name;
        const std::wstring target = to + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyTree(source, target);
        } else if (CopyFileW(source.c_str(), target.c_str(), TRUE)) {
            ++copied;
        } else {
            fprintf(stderr, "perf_copy: cannot copy %ls (error %lu)\n", source.c_str(),
                    GetLastError());
            ok = false;
        }
    } while (ok && FindNextFileW(h, &data));
    FindClose(h);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: perf_copy <source folder> <destination folder>\n", stderr);
        return 1;
    }
    if (!CopyTree(Wide(argv[1]), Wide(argv[2])))
        return 1;
    printf("copied %u files\n", copied);
    return 0;
}
