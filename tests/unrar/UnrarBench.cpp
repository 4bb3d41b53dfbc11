// A program for measuring unrar.dll by hand (not a test): it makes a tree of files and an
// encrypted volume set of it, extracts the set through unrar.dll, or copies the tree file by
// file as the yardstick. Time whole runs of it from outside.
//
//   unrar_bench tree DIR [FILES [MB]]      a tree of mixed file sizes (default 2000 files, 200 MB)
//   unrar_bench pack DIR ARCHIVE [PASSWORD [VOLUMES]]   DIR as a set of VOLUMES (default 3)
//   unrar_bench extract ARCHIVE DEST [PASSWORD]         every member below DEST
//   unrar_bench test ARCHIVE [PASSWORD]                 every member read and checked only
//   unrar_bench copy DIR DEST                           CopyFileW of every file below DEST
//   unrar_bench copyrw DIR DEST                         the same by ReadFile and WriteFile
#include <windows.h>
#include <psapi.h>

#include "RarWriter.h"
#include "unrar.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Relative paths of the files below dir (with a trailing backslash), folders first made.
void ListFiles(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + prefix + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(dir, prefix + name + "\\", out);
        else
            out.push_back(prefix + name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
}

std::string Slashed(std::string dir) {
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

void MakeFolders(const std::string& path) {
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

// Sizes: one file in a hundred large, one in ten medium, the rest small, scaled to the total.
int MakeTree(const std::string& dir, size_t files, uint64_t megabytes) {
    std::vector<uint64_t> sizes(files);
    uint64_t total = 0;
    for (size_t i = 0; i < files; ++i) {
        sizes[i] = i % 100 == 0 ? 4u << 20 : i % 10 == 0 ? 512u << 10 : (i * 37 % 32 + 1) << 10;
        total += sizes[i];
    }
    const double scale = static_cast<double>(megabytes << 20) / static_cast<double>(total);
    std::string block(1 << 20, '\0');
    uint32_t x = 12345;
    for (auto& c : block) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    for (size_t i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "d%02zu\\s%zu\\file%04zu.bin", i % 20, i % 3, i);
        const std::string path = Slashed(dir) + name;
        MakeFolders(path);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 1;
        uint64_t left = static_cast<uint64_t>(static_cast<double>(sizes[i]) * scale);
        size_t at = i * 4099 % block.size();
        while (left > 0) {
            const DWORD n = static_cast<DWORD>(std::min<uint64_t>(left, block.size() - at));
            DWORD written = 0;
            WriteFile(h, block.data() + at, n, &written, nullptr);
            left -= n;
            at = 0;
        }
        CloseHandle(h);
    }
    return 0;
}

int Pack(const std::string& dir, const std::string& archive, const std::string& password,
         int volumes) {
    std::vector<std::string> files;
    ListFiles(Slashed(dir), "", files);
    uint64_t total = 0;
    for (const auto& f : files) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA((Slashed(dir) + f).c_str(), GetFileExInfoStandard, &data))
            total += data.nFileSizeLow | static_cast<uint64_t>(data.nFileSizeHigh) << 32;
    }
    try {
        rar::RarWriter w(archive, volumes > 1 ? total / volumes + (1 << 20) : 0);
        if (!password.empty())
            w.SetPassword(password);
        for (const auto& f : files)
            w.AddFileFromDisk(rar::RarWriter::AnsiToOem(f), Slashed(dir) + f);
        w.Close();
        std::printf("%zu files, %llu bytes, %zu volumes\n", files.size(),
                    static_cast<unsigned long long>(total), w.Volumes().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int Extract(const std::string& archive, const std::string& dest, const std::string& password,
            int operation) {
    std::string name = archive;
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    HANDLE h = RAROpenArchive(&open);
    if (!h) {
        std::fprintf(stderr, "open: %u\n", open.OpenResult);
        return 1;
    }
    std::string pw = password;
    if (!pw.empty())
        RARSetPassword(h, pw.data());
    std::string destPath = rar::RarWriter::AnsiToOem(dest);
    RARHeaderData header{};
    int r, failed = 0, count = 0;
    while ((r = RARReadHeader(h, &header)) == ERAR_SUCCESS) {
        ++count;
        if (int p = RARProcessFile(h, operation, destPath.data(), nullptr)) {
            std::fprintf(stderr, "%s: %d\n", header.FileName, p);
            ++failed;
        }
    }
    RARCloseArchive(h);
    PROCESS_MEMORY_COUNTERS memory{};
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        std::printf("%d members, peak working set %zu KB\n", count,
                    static_cast<size_t>(memory.PeakWorkingSetSize >> 10));
    if (r != ERAR_END_ARCHIVE || failed) {
        std::fprintf(stderr, "end %d, %d of %d failed\n", r, failed, count);
        return 1;
    }
    return 0;
}

// One file by reading and writing, its time taken along.
bool ReadWrite(const std::string& from, const std::string& to, std::vector<char>& buffer) {
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    DWORD got = 0, written = 0;
    while (ok && ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0)
        ok = WriteFile(out, buffer.data(), got, &written, nullptr) && written == got;
    FILETIME time;
    if (ok && GetFileTime(in, nullptr, nullptr, &time))
        SetFileTime(out, nullptr, nullptr, &time);
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    return ok;
}

int Copy(const std::string& dir, const std::string& dest, bool readWrite) {
    std::vector<char> buffer(0x10000);
    std::vector<std::string> files;
    ListFiles(Slashed(dir), "", files);
    std::string lastFolder;
    for (const auto& f : files) {
        const std::string to = Slashed(dest) + f;
        const std::string folder = to.substr(0, to.rfind('\\') + 1);
        if (folder != lastFolder) {
            MakeFolders(to);
            lastFolder = folder;
        }
        const std::string from = Slashed(dir) + f;
        if (readWrite ? !ReadWrite(from, to, buffer) : !CopyFileA(from.c_str(), to.c_str(), FALSE))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    const auto arg = [&](size_t i, const char* otherwise) {
        return i < a.size() ? a[i] : std::string(otherwise);
    };
    if (a.size() >= 2 && a[0] == "tree")
        return MakeTree(a[1], std::strtoul(arg(2, "2000").c_str(), nullptr, 10),
                        std::strtoull(arg(3, "200").c_str(), nullptr, 10));
    if (a.size() >= 3 && a[0] == "pack")
        return Pack(a[1], a[2], arg(3, ""), std::atoi(arg(4, "3").c_str()));
    if (a.size() >= 3 && a[0] == "extract")
        return Extract(a[1], a[2], arg(3, ""), RAR_EXTRACT);
    if (a.size() >= 2 && a[0] == "test")
        return Extract(a[1], "", arg(2, ""), RAR_TEST);
    if (a.size() >= 3 && (a[0] == "copy" || a[0] == "copyrw"))
        return Copy(a[1], a[2], a[0] == "copyrw");
    std::fprintf(stderr, "usage: unrar_bench tree|pack|extract|copy|copyrw ...\n");
    return 2;
}
