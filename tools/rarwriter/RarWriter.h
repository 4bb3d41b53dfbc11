// Writes archives of the RAR 1.5-4.x format: stored members, folders, AES-128 encryption of
// members and volume sets; for tests also members with any method byte, flags or name.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rar {

struct RarKey;

class RarWriterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 2024-01-01 12:00:00 as an MS-DOS date (high half) and time (low half).
constexpr uint32_t DefaultDosTime = (44u << 25) | (1u << 21) | (1u << 16) | (12u << 11);

// A member written as given: the packed bytes after its header and every header field.
struct RawMember {
    std::string Name;   // OEM bytes, written as they are ("..\\x.txt" too)
    std::string Packed; // the bytes after the header
    uint64_t UnpSize = 0;
    uint32_t FileCrc = 0; // the last part's FILE_CRC; earlier parts get their packed bytes' CRC
    uint8_t Method = 0x30;
    uint8_t UnpVer = 20;
    uint8_t HostOS = 2;
    uint16_t Flags = 0; // added to 0x8000 (and 0x0400 with a salt): 0x0004 encrypted, ...
    uint32_t Attributes = FILE_ATTRIBUTE_ARCHIVE;
    uint32_t DosTime = DefaultDosTime;
    bool HasSalt = false;
    std::array<uint8_t, 8> Salt{};
};

// Where one header and its data went: a member split over volumes has one part per volume.
struct PartInfo {
    std::string Name;  // the member's stored name
    size_t Volume = 0; // index in Volumes()
    uint64_t HeaderOffset = 0;
    uint32_t HeaderSize = 0;
    uint64_t DataOffset = 0;
    uint64_t DataSize = 0;
};

class RarWriter {
public:
    // path is an ANSI path. volumeSize 0 writes one archive; otherwise no volume grows beyond
    // volumeSize bytes, a member that does not fit goes on in the next volume, and the volumes
    // are named after path: data.000 -> data.001 ... (the width kept), name.rar -> name.r00 ...
    explicit RarWriter(const std::string& path, uint64_t volumeSize = 0);
    // Closes the archive if Close was not called; errors are dropped then.
    ~RarWriter();
    RarWriter(const RarWriter&) = delete;
    RarWriter& operator=(const RarWriter&) = delete;

    // Encrypts the following members with this password (ANSI bytes, turned into UTF-16 with
    // the system's ANSI code page); empty: no encryption.
    void SetPassword(const std::string& ansiPassword);
    // The salt of the following encrypted members. Without it, one random salt serves the
    // whole archive (one key derivation); with SetSaltPerMember(true) each member gets its own.
    void SetSalt(const std::array<uint8_t, 8>& salt);
    void SetSaltPerMember(bool perMember);
    // Whether the volumes end with an end-of-archive block (on by default).
    void SetEndBlock(bool write);

    // name: the stored path in the OEM code page, backslash-separated.
    void AddFile(const std::string& oemName, const std::string& data,
                 uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE, uint32_t dosTime = DefaultDosTime);
    // A file on disk (ANSI path), read in pieces; its time and attributes are taken along.
    void AddFileFromDisk(const std::string& oemName, const std::string& sourcePath);
    void AddDirectory(const std::string& oemName, uint32_t attributes = FILE_ATTRIBUTE_DIRECTORY,
                      uint32_t dosTime = DefaultDosTime);
    void AddRaw(const RawMember& member);
    // Ends the last volume. Throws RarWriterError, as every writing call does.
    void Close();

    // ANSI paths of the volumes written so far, the first one being the path given.
    const std::vector<std::string>& Volumes() const { return volumes_; }
    const std::vector<PartInfo>& Parts() const { return parts_; }

    // A text of the ANSI code page in the OEM code page, as member names are stored.
    static std::string AnsiToOem(const std::string& ansi);
    // A file time (UTC) as the MS-DOS local date and time of the headers.
    static uint32_t DosTime(const FILETIME& utc);

    class Source;

private:
    struct Fields {
        std::string Name;
        uint16_t Flags = 0;
        uint64_t UnpSize = 0;
        uint8_t HostOS = 2;
        uint8_t UnpVer = 20;
        uint8_t Method = 0x30;
        uint32_t Attributes = 0;
        uint32_t DosTime = 0;
        bool HasSalt = false;
        std::array<uint8_t, 8> Salt{};
    };

    void AddPlain(const std::string& oemName, Source& data, uint64_t size, uint32_t attributes,
                  uint32_t dosTime);
    // finalCrc gives the last part's FILE_CRC once all packed bytes are read.
    void WriteMember(const Fields& fields, Source& packed, uint64_t packSize,
                     const std::function<uint32_t()>& finalCrc);
    std::string VolumeName(size_t index) const;
    void StartVolume();
    void FinishVolume(bool more);
    uint64_t Room() const;
    void Write(const void* data, size_t size);
    void WriteAt(uint64_t offset, const void* data, size_t size);
    const RarKey& KeyFor(const std::array<uint8_t, 8>& salt);
    void ForgetPassword();

    std::string path_;
    uint64_t volumeSize_;
    bool endBlock_ = true;
    bool closed_ = false;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t pos_ = 0;
    bool volumeUsed_ = false; // a member header is in the current volume
    std::vector<std::string> volumes_;
    std::vector<PartInfo> parts_;

    std::wstring password_;
    bool saltPerMember_ = false;
    bool haveSalt_ = false;
    std::array<uint8_t, 8> salt_{};
    std::map<std::array<uint8_t, 8>, std::unique_ptr<RarKey>> keys_;
};

} // namespace rar
