// An open archive (a volume set) behind a handle of unrar.dll: headers, volumes, members.
#pragma once

#include <windows.h>

#include "RarKey.h"
#include "unrar.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rar {

// One volume file, read at given offsets.
class VolumeFile {
public:
    VolumeFile() = default;
    ~VolumeFile() { Close(); }
    VolumeFile(const VolumeFile&) = delete;
    VolumeFile& operator=(const VolumeFile&) = delete;

    // ansiName: a path in the ANSI code page, as archive and volume names are.
    bool Open(const std::string& ansiName);
    void Close();
    void Swap(VolumeFile& other);
    // Exactly size bytes at offset: ERAR_SUCCESS, ERAR_BAD_DATA when the file ends first,
    // ERAR_EREAD when reading fails.
    int ReadAt(uint64_t offset, void* data, size_t size) const;
    uint64_t Size() const { return size_; }
    const std::string& Name() const { return name_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    std::string name_;
};

// A block header as read, its check passed.
struct Block {
    uint8_t Type = 0;
    uint16_t Flags = 0;
    std::vector<uint8_t> Header; // HEAD_SIZE bytes
    uint64_t DataOffset = 0;     // first byte after the header
    uint64_t DataSize = 0;       // ADD_SIZE, or a file header's PACK_SIZE
};

// A file header: one part of a member.
struct Member {
    uint16_t Flags = 0;
    uint64_t PackSize = 0;
    uint64_t UnpSize = 0;
    uint8_t HostOS = 0;
    uint32_t FileCrc = 0;
    uint32_t FileTime = 0;
    uint8_t UnpVer = 0;
    uint8_t Method = 0;
    uint32_t Attr = 0;
    std::string Name; // OEM, up to a zero byte
    bool HasSalt = false;
    std::array<uint8_t, SaltSize> Salt{};
    uint64_t DataOffset = 0;

    bool SplitBefore() const { return Flags & 0x0001; }
    bool SplitAfter() const { return Flags & 0x0002; }
    bool Encrypted() const { return Flags & 0x0004; }
    bool Directory() const { return (Flags & 0x00E0) == 0x00E0; }
};

// The name of the volume after name: data.000 -> data.001, name.rar -> name.r00 -> name.r01;
// with newNaming name.part1.rar -> name.part2.rar.
std::string NextVolumeName(const std::string& name, bool newNaming);

// A stored path that stays below the folder it is put in: relative, no drive or stream, no
// component of dots only other than ".".
bool IsSafeRelativePath(const std::wstring& path);

class Archive {
public:
    static constexpr uint32_t Signature = 0x48524152;
    ~Archive();

    int Open(const char* arcName, unsigned int mode);
    int ReadHeader(RARHeaderData* out);
    int ProcessFile(int operation, const char* destPath, const char* destName);
    void SetChangeVolProc(RarChangeVolProc proc) { volProc_ = proc; }
    void SetProcessDataProc(RarProcessDataProc proc) { dataProc_ = proc; }
    void SetPassword(const char* ansi);

    const uint32_t Magic = Signature;

private:
    int CheckVolume(const VolumeFile& volume, uint16_t& mainFlags, uint64_t& next) const;
    // Checks the volume and makes it the current one.
    int AdoptVolume(VolumeFile& volume);
    int NextVolume();
    int FollowPart(Member& member);
    int Skip(Member member);
    int Unpack(Member member, HANDLE out);
    int ExtractDirectory(const Member& member, const char* destPath, const char* destName);
    int ExtractFile(const Member& member, int operation, const char* destPath,
                    const char* destName);
    const RarKey& KeyFor(const Member& member);
    void ForgetPassword();

    VolumeFile volume_;
    uint16_t mainFlags_ = 0;
    uint64_t next_ = 0; // offset of the next block in volume_
    bool lastSplitAfter_ = false;
    bool extractMode_ = false;
    bool ended_ = false;
    int broken_ = 0; // a damaged header: every later read fails with it
    std::optional<Member> current_;
    RarChangeVolProc volProc_ = nullptr;
    RarProcessDataProc dataProc_ = nullptr;
    std::wstring password_;
    std::map<std::array<uint8_t, SaltSize + 1>, RarKey> keys_;
    std::vector<uint8_t> buffer_; // a member's data on its way out, made once
};

} // namespace rar
