// Helpers of the package builder's tests: a source folder made in a temporary folder, the
// builder's options over stand-in installer files, and archives read back through unrar.dll.
#pragma once

#include <windows.h>

#include "../common/TempDir.h"
#include "PackBuilder.h"
#include "RarWriter.h"
#include "unrar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace packtest {

inline std::string Oem(const std::string& ansi) {
    return rar::RarWriter::AnsiToOem(ansi);
}

inline bool FileThere(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Pseudo-random bytes, different per seed.
inline std::string Pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>((x >> 16) & 0xFF);
    }
    return out;
}

// One member as unrar.dll gave it.
struct Entry {
    std::string Name;   // OEM, as stored
    std::string Volume; // ANSI path of the volume its header is in
    unsigned Flags = 0;
    int Result = -1;  // of RARProcessFile
    std::string Data; // extracted bytes (empty when extracting failed)
};

struct Listing {
    unsigned OpenResult = 0;
    int EndResult = -1; // RARReadHeader's result after the last member
    std::vector<Entry> Entries;

    const Entry* Find(const std::string& oemName) const {
        for (const auto& e : Entries)
            if (e.Name == oemName)
                return &e;
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : Entries)
            names.push_back(e.Name);
        return names;
    }
};

// Opens archive (ANSI path), sets password when given and extracts every member into
// scratch (ANSI folder with a trailing backslash) under a file name of its own.
inline Listing ReadArchive(const std::string& archive, const std::string& password,
                           const std::string& scratch) {
    Listing listing;
    CreateDirectoryA(scratch.c_str(), nullptr);
    std::string name = archive;
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    HANDLE h = RAROpenArchive(&open);
    listing.OpenResult = open.OpenResult;
    if (!h)
        return listing;
    if (!password.empty()) {
        std::string copy = password;
        RARSetPassword(h, copy.data());
    }
    for (int i = 0;; ++i) {
        RARHeaderData header{};
        const int r = RARReadHeader(h, &header);
        if (r != ERAR_SUCCESS) {
            listing.EndResult = r;
            break;
        }
        Entry e;
        e.Name = header.FileName;
        e.Volume = header.ArcName;
        e.Flags = header.Flags;
        const std::string target = scratch + "m" + std::to_string(i);
        std::string dest = Oem(target);
        e.Result = RARProcessFile(h, RAR_EXTRACT, nullptr, dest.data());
        if (FileThere(target))
            e.Data = TempDir::Read(target);
        listing.Entries.push_back(e);
    }
    RARCloseArchive(h);
    return listing;
}

constexpr unsigned EncryptedFlag = 0x0004;

// A source folder under dir.Path + "src\", with stand-ins for install.exe, unrar.dll and
// Kestrum.exe under dir.Path + "bin\".
class PackTest : public ::testing::Test {
public:
    void SetUp() override {
        CreateDirectoryA(Src().c_str(), nullptr);
        CreateDirectoryA(Bin().c_str(), nullptr);
        options.SourceDir = Src();
        options.OutputDir = Out();
        options.InstallExe = dir.Write("bin\\install.exe", installExe);
        options.UnrarDll = dir.Write("bin\\unrar.dll", unrarDll);
        options.KestrumExe = dir.Write("bin\\Kestrum.exe", kestrumExe);
    }

    std::string Src() const { return dir.Path + "src\\"; }
    std::string Bin() const { return dir.Path + "bin\\"; }
    std::string Out() const { return dir.Path + "out\\"; }
    std::string Scratch() const { return dir.Path + "scratch\\"; }

    void Script(const std::string& text) { dir.Write("src\\Install.Ini", text); }
    // A file below src\files\ (folders made as needed); returns its bytes.
    const std::string& AppFile(const std::string& relative, const std::string& bytes) {
        std::string path = Src() + "files\\";
        CreateDirectoryA(path.c_str(), nullptr);
        for (size_t slash = relative.find('\\'); slash != std::string::npos;
             slash = relative.find('\\', slash + 1))
            CreateDirectoryA((path + relative.substr(0, slash)).c_str(), nullptr);
        dir.Write("src\\files\\" + relative, bytes);
        return bytes;
    }

    Listing Data(const std::string& password) {
        return ReadArchive(Out() + "data.000", password,
                           Scratch() + "d" + std::to_string(++reads) + "\\");
    }
    Listing Setup(const std::string& password) {
        return ReadArchive(Out() + "install.dat", password,
                           Scratch() + "s" + std::to_string(++reads) + "\\");
    }

    TempDir dir;
    pack::PackageOptions options;
    const std::string installExe = "MZ install " + Pattern(300, 1);
    const std::string unrarDll = "MZ unrar " + Pattern(200, 2);
    const std::string kestrumExe = "MZ kestrum " + Pattern(250, 3);
    int reads = 0;
};

} // namespace packtest
