// Helpers of the unrar.dll tests: an open archive, callbacks that record what they saw, file
// surgery for damaged archives and hand-made blocks.
#pragma once

#include <windows.h>

#include "../common/TempDir.h"
#include "Crc32.h"
#include "RarWriter.h"
#include "unrar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rartest {

inline std::string Oem(const std::string& ansi) {
    return rar::RarWriter::AnsiToOem(ansi);
}

// An archive opened through unrar.dll; paths are given in ANSI; the archive name is passed on as it
// is, destination paths in OEM.
class OpenArchive {
public:
    explicit OpenArchive(const std::string& ansiPath, unsigned int mode = RAR_OM_EXTRACT) {
        std::string name = ansiPath;
        RAROpenArchiveData data{};
        data.ArcName = name.data();
        data.OpenMode = mode;
        Handle = RAROpenArchive(&data);
        Result = data.OpenResult;
    }
    ~OpenArchive() {
        if (Handle)
            RARCloseArchive(Handle);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    int Next() {
        Header = RARHeaderData{};
        return RARReadHeader(Handle, &Header);
    }
    // Empty texts are passed as null.
    int Process(int operation, const std::string& ansiDestPath = "",
                const std::string& ansiDestName = "") {
        std::string path = Oem(ansiDestPath);
        std::string name = Oem(ansiDestName);
        return RARProcessFile(Handle, operation, path.empty() ? nullptr : path.data(),
                              name.empty() ? nullptr : name.data());
    }
    void Password(const std::string& ansi) {
        std::string copy = ansi;
        RARSetPassword(Handle, copy.data());
    }

    HANDLE Handle = nullptr;
    unsigned int Result = 0;
    RARHeaderData Header{};
};

// What the callbacks saw, and how they answer. Reset by Callbacks::Reset (the fixtures do).
struct Callbacks {
    struct VolumeCall {
        std::string Name; // OEM, as the library passed it
        int Mode;
    };
    static inline std::vector<VolumeCall> VolumeCalls;
    // Mode 0: when RewriteTo is set the buffer gets it (OEM); AskAnswer is the answer.
    static inline std::string RewriteTo;
    static inline int AskAnswer = 0;
    // Run on a mode 0 call before answering (e.g. to put the missing volume in place).
    static inline void (*OnAsk)() = nullptr;

    static inline std::string Data;
    static inline int DataBlocks = 0;
    // Answer 0 from this block on (1-based); 0 never.
    static inline int StopAtBlock = 0;

    static void Reset() {
        VolumeCalls.clear();
        RewriteTo.clear();
        AskAnswer = 0;
        OnAsk = nullptr;
        Data.clear();
        DataBlocks = 0;
        StopAtBlock = 0;
    }

    static int WINAPI Volume(char* arcName, int mode) {
        VolumeCalls.push_back({arcName, mode});
        if (mode == RAR_VOL_ASK) {
            if (OnAsk)
                OnAsk();
            if (!RewriteTo.empty())
                lstrcpynA(arcName, RewriteTo.c_str(), 260);
            return AskAnswer;
        }
        return 1;
    }

    static int WINAPI Block(unsigned char* addr, int size) {
        ++DataBlocks;
        if (StopAtBlock != 0 && DataBlocks >= StopAtBlock)
            return 0;
        Data.append(reinterpret_cast<const char*>(addr), static_cast<size_t>(size));
        return 1;
    }

    static void Attach(const OpenArchive& a) {
        RARSetChangeVolProc(a.Handle, &Volume);
        RARSetProcessDataProc(a.Handle, &Block);
    }
};

// prefix, the number, suffix: "f" 3 ".txt" -> "f3.txt".
inline std::string Numbered(const char* prefix, size_t n, const char* suffix = "") {
    std::string out = prefix;
    out += std::to_string(n);
    out += suffix;
    return out;
}

inline uint32_t Crc(const std::string& data) {
    return rar::Crc32(data.data(), data.size());
}

inline bool FileThere(const std::string& ansi) {
    const DWORD a = GetFileAttributesA(ansi.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool FolderThere(const std::string& ansi) {
    const DWORD a = GetFileAttributesA(ansi.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Every file below dir (with a trailing backslash), relative to it, folders as "name\", sorted.
inline std::vector<std::string> Tree(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> out;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(prefix + name + "\\");
            for (auto& inner : Tree(dir + name + "\\", prefix + name + "\\"))
                out.push_back(inner);
        } else {
            out.push_back(prefix + name);
        }
    } while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

inline void FlipByte(const std::string& file, uint64_t offset) {
    std::string bytes = TempDir::Read(file);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
    WriteBytes(file, bytes);
}

inline void Truncate(const std::string& file, uint64_t size) {
    std::string bytes = TempDir::Read(file);
    ASSERT_LE(size, bytes.size());
    bytes.resize(size);
    WriteBytes(file, bytes);
}

inline std::string Hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string Le16(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// A block made by hand: HEAD_SIZE is 7 + body size unless given, HEAD_CRC is right.
inline std::string HandBlock(uint8_t type, uint16_t flags, const std::string& body,
                             int headSize = -1) {
    std::string b = std::string(1, static_cast<char>(type)) + Le16(flags) +
                    Le16(headSize < 0 ? static_cast<uint32_t>(7 + body.size())
                                      : static_cast<uint32_t>(headSize)) +
                    body;
    return Le16(rar::HeaderCrc(b.data(), b.size())) + b;
}

// The fields of a stored file header after HEAD_SIZE, name included.
inline std::string FileBody(uint32_t packSize, uint32_t unpSize, uint32_t crc,
                            const std::string& name, uint8_t method = 0x30, int nameSize = -1) {
    return Le32(packSize) + Le32(unpSize) + std::string(1, 2) + Le32(crc) +
           Le32(rar::DefaultDosTime) + std::string(1, 20) +
           std::string(1, static_cast<char>(method)) +
           Le16(nameSize < 0 ? static_cast<uint32_t>(name.size())
                             : static_cast<uint32_t>(nameSize)) +
           Le32(FILE_ATTRIBUTE_ARCHIVE) + name;
}

inline const std::string MarkerAndMain =
    std::string("Rar!\x1A\x07\x00", 7) + HandBlock(0x73, 0, std::string(6, '\0'));

// A stored member made by hand.
inline std::string HandMember(const std::string& name, const std::string& data) {
    return HandBlock(0x74, 0x8000,
                     FileBody(static_cast<uint32_t>(data.size()),
                              static_cast<uint32_t>(data.size()), Crc(data), name)) +
           data;
}

inline const std::string EndBlock = HandBlock(0x7B, 0x4000, "");

// Pseudo-random bytes (by seed): data that shows any shift, swap or lost block.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return out;
}

class RarTest : public ::testing::Test {
protected:
    void SetUp() override { Callbacks::Reset(); }
    void TearDown() override { Callbacks::Reset(); }

    std::string Path(const std::string& name) const { return dir.Path + name; }
    std::string Out() const { return dir.Path + "out\\"; }

    TempDir dir;
};

} // namespace rartest
