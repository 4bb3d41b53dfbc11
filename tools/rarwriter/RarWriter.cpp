/*
 * Writes RAR 1.5-4.x archives, optionally split into size-capped volumes. Every member goes
 * through WriteMember, which reads its packed bytes from a chain of Sources: MemorySource or
 * FileSource for the data, CrcSource for the plain CRC, and EncryptingSource when a password is
 * set. Each part's header is written first as zeros, then the data is streamed, and then the
 * header is filled in and written again at its offset. StartVolume and FinishVolume open and close
 * volume files. pos_ and Room() decide where a member must be split.
 */
#include <windows.h>
#include <bcrypt.h>

#include "RarWriter.h"
#include "Aes128.h"
#include "Crc32.h"
#include "RarKey.h"

#include <algorithm>
#include <cstring>

namespace rar {

namespace {

// The seven-byte marker block that StartVolume writes first in every volume, ahead of the main
// header.
constexpr uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr size_t MainHeadSize = 13;
// Room() keeps this many bytes free in each capped volume so the end block always fits.
constexpr size_t EndHeadSize = 7;
// The piece size for copying and for encrypting. It is a multiple of 16, so only the last piece of
// an encrypted member ever needs padding.
constexpr size_t Chunk = 0x10000;

// Little-endian: low byte first.
void Put16(std::string& to, size_t at, uint32_t v) {
    to[at] = static_cast<char>(v & 0xFF);
    to[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& to, size_t at, uint32_t v) {
    Put16(to, at, v & 0xFFFF);
    Put16(to, at + 2, v >> 16);
}

// A block of size bytes of type and flags, HEAD_SIZE filled in; HEAD_CRC comes last.
std::string MakeBlock(uint8_t type, uint16_t flags, size_t size) {
    // Zero-filled, so any header field a caller does not set stays zero. Offsets 0-1 hold
    // HEAD_CRC, 2 the type, 3-4 the flags and 5-6 HEAD_SIZE.
    std::string b(size, '\0');
    b[2] = static_cast<char>(type);
    Put16(b, 3, flags);
    Put16(b, 5, static_cast<uint32_t>(size));
    return b;
}

void SealBlock(std::string& b) {
    // The CRC covers every byte after the CRC field itself, so it must be the last change to a
    // block.
    Put16(b, 0, HeaderCrc(b.data() + 2, b.size() - 2));
}

std::string Utf16To(UINT codePage, const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    // The first call only measures the output. If it returns 0 or less, the result is an empty
    // string.
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::array<uint8_t, 8> RandomSalt() {
    // Eight bytes from the system's preferred generator. A failure throws instead of leaving a
    // zero salt.
    std::array<uint8_t, 8> salt{};
    if (BCryptGenRandom(nullptr, salt.data(), static_cast<ULONG>(salt.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw RarWriterError("no random salt");
    return salt;
}

} // namespace

// Packed bytes of a member, read in order; fewer than asked only at the end.
class RarWriter::Source {
public:
    virtual ~Source() = default;
    // Returns the number of bytes copied into to. Zero means the source is used up.
    virtual size_t Read(uint8_t* to, size_t size) = 0;
};

namespace {

class MemorySource : public RarWriter::Source {
public:
    MemorySource(const char* data, size_t size) : data_(data), size_(size) {}
    size_t Read(uint8_t* to, size_t size) override {
        // Past the end this returns 0. The n > 0 test also keeps memcpy away from the null pointer
        // that AddDirectory passes with size 0.
        const size_t n = std::min(size, size_ - pos_);
        if (n > 0)
            std::memcpy(to, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const char* data_;
    size_t size_;
    size_t pos_ = 0;
};

class FileSource : public RarWriter::Source {
public:
    explicit FileSource(HANDLE file) : file_(file) {}
    // Does not own the handle; AddFileFromDisk closes it.
    size_t Read(uint8_t* to, size_t size) override {
        size_t total = 0;
        while (total < size) {
            DWORD got = 0;
            // Asks for at most 1 MiB per ReadFile so the count fits a DWORD. A 0-byte read is end
            // of file and stops the loop with a short count.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(size - total, 0x100000));
            if (!ReadFile(file_, to + total, want, &got, nullptr))
                throw RarWriterError("cannot read a source file");
            if (got == 0)
                break;
            total += got;
        }
        return total;
    }

private:
    HANDLE file_;
};

// The CRC-32 of what passes through.
class CrcSource : public RarWriter::Source {
public:
    explicit CrcSource(RarWriter::Source& inner) : inner_(inner) {}
    size_t Read(uint8_t* to, size_t size) override {
        const size_t n = inner_.Read(to, size);
        // Carries the running value, starting from 0, so the result is the CRC of every byte read
        // so far.
        crc_ = Crc32(to, n, crc_);
        return n;
    }
    uint32_t Crc() const { return crc_; }

private:
    RarWriter::Source& inner_;
    uint32_t crc_ = 0;
};

// size plain bytes, padded with zeros to whole blocks and encrypted in CBC mode.
class EncryptingSource : public RarWriter::Source {
public:
    EncryptingSource(RarWriter::Source& plain, uint64_t size, const RarKey& key)
        : plain_(plain), left_(size), cbc_(key.Key, key.Iv), buffer_(Chunk) {}
    // The buffer last held member bytes, so it is wiped.
    ~EncryptingSource() override { SecureZeroMemory(buffer_.data(), buffer_.size()); }

    size_t Read(uint8_t* to, size_t size) override {
        size_t total = 0;
        while (total < size) {
            // Refills only once the current piece is used up. When Refill fails, a short count
            // tells the caller that the stream has ended.
            if (pos_ == end_ && !Refill())
                break;
            const size_t n = std::min(size - total, end_ - pos_);
            std::memcpy(to + total, buffer_.data() + pos_, n);
            pos_ += n;
            total += n;
        }
        return total;
    }

private:
    // Reads up to Chunk plain bytes, pads them with zeros to a multiple of 16 and encrypts them in
    // place. For example, 20 plain bytes become 32 encrypted bytes, 12 of them zero padding. One
    // cbc_ object serves every refill of the member.
    bool Refill() {
        if (left_ == 0)
            return false;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, Chunk));
        size_t got = 0;
        while (got < want) {
            const size_t n = plain_.Read(buffer_.data() + got, want - got);
            if (n == 0)
                break;
            got += n;
        }
        // A short plain source ends the stream here, even if fewer bytes arrived than the size
        // promised.
        left_ = got < want ? 0 : left_ - got;
        if (got == 0)
            return false;
        const size_t padded = (got + 15) / 16 * 16;
        std::memset(buffer_.data() + got, 0, padded - got);
        cbc_.Encrypt(buffer_.data(), buffer_.data(), padded);
        pos_ = 0;
        end_ = padded;
        return true;
    }

    RarWriter::Source& plain_;
    uint64_t left_;
    AesCbc cbc_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

} // namespace

RarWriter::RarWriter(const std::string& path, uint64_t volumeSize)
    : path_(path), volumeSize_(volumeSize) {
    // The first volume is created at once, so a path that cannot be created makes the constructor
    // throw.
    StartVolume();
}

RarWriter::~RarWriter() {
    try {
        // If Close threw before FinishVolume released the handle, file_ is still valid and is
        // closed just below.
        Close();
    } catch (...) {
    }
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    ForgetPassword();
}

void RarWriter::SetPassword(const std::string& ansiPassword) {
    // Wipes the old password and every key derived from it before taking the new one.
    ForgetPassword();
    password_ = AnsiPassword(ansiPassword.c_str());
}

void RarWriter::SetSalt(const std::array<uint8_t, 8>& salt) {
    salt_ = salt;
    haveSalt_ = true;
    // A fixed salt overrides per-member salting.
    saltPerMember_ = false;
}

void RarWriter::SetSaltPerMember(bool perMember) {
    saltPerMember_ = perMember;
}

void RarWriter::SetEndBlock(bool write) {
    endBlock_ = write;
}

void RarWriter::AddFile(const std::string& oemName, const std::string& data, uint32_t attributes,
                        uint32_t dosTime) {
    MemorySource source(data.data(), data.size());
    AddPlain(oemName, source, data.size(), attributes, dosTime);
}

void RarWriter::AddFileFromDisk(const std::string& oemName, const std::string& sourcePath) {
    HANDLE file = CreateFileA(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw RarWriterError("cannot open " + sourcePath);
    // Closes the handle on every exit, including the throws below.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        throw RarWriterError("cannot read " + sourcePath);
    const uint64_t size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    const uint32_t attributes =
        info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    FileSource source(file);
    AddPlain(oemName, source, size, attributes, DosTime(info.ftLastWriteTime));
}

void RarWriter::AddPlain(const std::string& oemName, Source& data, uint64_t size,
                         uint32_t attributes, uint32_t dosTime) {
    Fields f;
    f.Name = oemName;
    // 0x8000 is set on every member header that this class writes.
    f.Flags = 0x8000;
    f.UnpSize = size;
    f.Attributes = attributes;
    f.DosTime = dosTime;
    // The CRC is taken over the plain bytes, before any encryption. WriteMember reads it through
    // crc only after all bytes have passed.
    CrcSource plain(data);
    const auto crc = [&plain] { return plain.Crc(); };
    if (password_.empty()) {
        WriteMember(f, plain, size, crc);
        return;
    }
    // Per-member salting draws a new salt for each member and leaves haveSalt_ false. Otherwise
    // the first encrypted member draws one salt and every later member reuses it, so KeyFor
    // derives the key only once.
    if (saltPerMember_ || !haveSalt_) {
        salt_ = RandomSalt();
        haveSalt_ = !saltPerMember_;
    }
    // 0x0004 marks the member as encrypted and 0x0400 says a salt follows the name.
    f.Flags |= 0x0004 | 0x0400;
    f.UnpVer = 29;
    f.HasSalt = true;
    f.Salt = salt_;
    EncryptingSource packed(plain, size, KeyFor(salt_));
    // The packed size is rounded up to whole AES blocks, matching EncryptingSource: 20 bytes are
    // stored as 32.
    WriteMember(f, packed, (size + 15) / 16 * 16, crc);
}

void RarWriter::AddDirectory(const std::string& oemName, uint32_t attributes, uint32_t dosTime) {
    Fields f;
    f.Name = oemName;
    // 0x00E0 marks the member as a folder. A folder has no data, so the loop in WriteMember runs
    // once with a header only.
    f.Flags = 0x8000 | 0x00E0;
    f.Attributes = attributes;
    f.DosTime = dosTime;
    MemorySource none(nullptr, 0);
    WriteMember(f, none, 0, [] { return 0u; });
}

void RarWriter::AddRaw(const RawMember& m) {
    Fields f;
    f.Name = m.Name;
    f.Flags = static_cast<uint16_t>(0x8000 | m.Flags | (m.HasSalt ? 0x0400 : 0));
    f.UnpSize = m.UnpSize;
    f.HostOS = m.HostOS;
    f.UnpVer = m.UnpVer;
    f.Method = m.Method;
    f.Attributes = m.Attributes;
    f.DosTime = m.DosTime;
    f.HasSalt = m.HasSalt;
    f.Salt = m.Salt;
    MemorySource packed(m.Packed.data(), m.Packed.size());
    const uint32_t crc = m.FileCrc;
    // The CRC is taken as given, not computed, so a test can store any value.
    WriteMember(f, packed, m.Packed.size(), [crc] { return crc; });
}

void RarWriter::WriteMember(const Fields& f, Source& packed, uint64_t packSize,
                            const std::function<uint32_t()>& finalCrc) {
    if (closed_)
        throw RarWriterError("the archive is closed");
    // 0x0100 adds 8 bytes for the high halves of both sizes. It is forced once either size exceeds
    // 32 bits.
    const bool large = (f.Flags & 0x0100) || packSize > 0xFFFFFFFFu || f.UnpSize > 0xFFFFFFFFu;
    const size_t headerSize = 32 + (large ? 8 : 0) + f.Name.size() + (f.HasSalt ? 8 : 0);
    if (headerSize > 0xFFFF)
        throw RarWriterError("the member's name is too long");

    std::vector<uint8_t> buffer(Chunk);
    uint64_t left = packSize;
    bool first = true;
    // A do-while loop, so an empty member still gets its one header.
    do {
        // A part must hold its header and at least one data byte, unless no data is left.
        const uint64_t need = headerSize + (left > 0 ? 1 : 0);
        if (Room() < need) {
            // A volume that already holds a member is closed and a new one started. On a fresh
            // volume no switch would give more room, so the check below throws.
            if (volumeUsed_) {
                FinishVolume(true);
                StartVolume();
            }
            if (Room() < need)
                throw RarWriterError("the volume size is too small for a member");
        }
        // For example, with 1000 bytes of room, a 50-byte header and 3000 bytes left, this part
        // takes 950 bytes and more is set.
        const uint64_t part = std::min<uint64_t>(left, Room() - headerSize);
        const bool more = part < left;
        // 0x0001 marks a part that continues from the previous volume, and 0x0002 a part that goes
        // on in the next one.
        const uint16_t flags = static_cast<uint16_t>(f.Flags | (large ? 0x0100 : 0) |
                                                     (first ? 0 : 0x0001) | (more ? 0x0002 : 0));

        PartInfo info;
        info.Name = f.Name;
        info.Volume = volumes_.size() - 1;
        info.HeaderOffset = pos_;
        info.HeaderSize = static_cast<uint32_t>(headerSize);
        info.DataOffset = pos_ + headerSize;
        info.DataSize = part;

        std::string header = MakeBlock(0x74, flags, headerSize);
        // The placeholder reserves the header's space. The header can only be filled once the data
        // has passed, because finalCrc is known only then.
        Write(header.data(), header.size()); // the real one follows the data
        uint32_t partCrc = 0;
        for (uint64_t copied = 0; copied < part;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(part - copied, Chunk));
            const size_t got = packed.Read(buffer.data(), want);
            // The source must deliver exactly packSize bytes. A shorter source throws here.
            if (got != want)
                throw RarWriterError("a source ended before its size");
            partCrc = Crc32(buffer.data(), got, partCrc);
            Write(buffer.data(), got);
            copied += got;
        }

        Put32(header, 7, static_cast<uint32_t>(part));
        Put32(header, 11, static_cast<uint32_t>(f.UnpSize));
        header[15] = static_cast<char>(f.HostOS);
        // Parts that go on in the next volume get the CRC of their own packed bytes; only the last
        // part gets the member's CRC.
        Put32(header, 16, more ? partCrc : finalCrc());
        Put32(header, 20, f.DosTime);
        header[24] = static_cast<char>(f.UnpVer);
        header[25] = static_cast<char>(f.Method);
        Put16(header, 26, static_cast<uint32_t>(f.Name.size()));
        Put32(header, 28, f.Attributes);
        size_t at = 32;
        if (large) {
            // The high halves follow the fixed 32 bytes; the low halves were stored at offsets 7
            // and 11.
            Put32(header, 32, static_cast<uint32_t>(part >> 32));
            Put32(header, 36, static_cast<uint32_t>(f.UnpSize >> 32));
            at = 40;
        }
        header.replace(at, f.Name.size(), f.Name);
        at += f.Name.size();
        if (f.HasSalt)
            header.replace(at, 8, reinterpret_cast<const char*>(f.Salt.data()), 8);
        SealBlock(header);
        // WriteAt puts the file pointer back, so later writes still append at pos_.
        WriteAt(info.HeaderOffset, header.data(), header.size());

        parts_.push_back(info);
        volumeUsed_ = true;
        left -= part;
        first = false;
        if (more) {
            // The end block of this volume gets the more-volumes flag.
            FinishVolume(true);
            StartVolume();
        }
    } while (left > 0);
    SecureZeroMemory(buffer.data(), buffer.size());
}

void RarWriter::Close() {
    if (closed_)
        return;
    // Set before FinishVolume, so a failing close is not retried, either by a second Close or by
    // the destructor.
    closed_ = true;
    FinishVolume(false);
}

std::string RarWriter::VolumeName(size_t index) const {
    if (index == 0)
        return path_;
    // A dot before the last separator is not an extension. Such a path, or one without a dot, gets
    // .r00-style names appended to the whole path.
    const size_t slash = path_.find_last_of("\\/:");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path_.rfind('.');
    if (dot == std::string::npos || dot < base)
        dot = path_.size();
    const std::string ext = dot < path_.size() ? path_.substr(dot + 1) : std::string();
    const std::string stem = path_.substr(0, dot);
    if (!ext.empty() && ext.find_first_not_of("0123456789") == std::string::npos) {
        // data.000 -> data.001, as wide as the first one's number (or wider).
        std::string number = std::to_string(std::stoull(ext) + index);
        if (number.size() < ext.size())
            number.insert(0, ext.size() - number.size(), '0');
        return stem + "." + number;
    }
    // name.rar -> name.r00 ... name.r99 -> name.s00.
    const size_t n = index - 1;
    std::string number = std::to_string(n % 100);
    if (number.size() < 2)
        number.insert(0, 1, '0');
    return stem + "." + static_cast<char>('r' + n / 100) + number;
}

void RarWriter::StartVolume() {
    const std::string name = VolumeName(volumes_.size());
    file_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        throw RarWriterError("cannot create " + name);
    volumes_.push_back(name);
    // pos_ counts bytes in the current volume file, starting again at 0 for each new volume.
    pos_ = 0;
    volumeUsed_ = false;
    Write(Marker, sizeof Marker);
    uint16_t flags = 0;
    // 0x0001 marks the archive as a volume set, and 0x0100 marks its first volume. Neither is set
    // when volumeSize_ is 0.
    if (volumeSize_ > 0)
        flags = static_cast<uint16_t>(0x0001 | (volumes_.size() == 1 ? 0x0100 : 0));
    std::string main = MakeBlock(0x73, flags, MainHeadSize);
    SealBlock(main);
    Write(main.data(), main.size());
}

void RarWriter::FinishVolume(bool more) {
    // Returns quietly when no volume is open.
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    if (endBlock_) {
        // 0x4000 is always set in the end block; 0x0001 means another volume follows.
        std::string end =
            MakeBlock(0x7B, static_cast<uint16_t>(0x4000 | (more ? 0x0001 : 0)), EndHeadSize);
        SealBlock(end);
        Write(end.data(), end.size());
    }
    const BOOL closed = CloseHandle(file_);
    // Cleared before the throw, so the destructor does not close the handle a second time.
    file_ = INVALID_HANDLE_VALUE;
    if (!closed)
        throw RarWriterError("cannot close " + volumes_.back());
}

uint64_t RarWriter::Room() const {
    if (volumeSize_ == 0)
        return UINT64_MAX;
    // For example, with volumeSize_ 100, pos_ 90 and an end block, used is 97 and the room left is
    // 3.
    const uint64_t used = pos_ + (endBlock_ ? EndHeadSize : 0);
    return used < volumeSize_ ? volumeSize_ - used : 0;
}

void RarWriter::Write(const void* data, size_t size) {
    DWORD written = 0;
    if (!WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written != size)
        throw RarWriterError("cannot write " + volumes_.back());
    // pos_ grows only after a complete write.
    pos_ += size;
}

void RarWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    LARGE_INTEGER at, back;
    at.QuadPart = static_cast<LONGLONG>(offset);
    back.QuadPart = static_cast<LONGLONG>(pos_);
    DWORD written = 0;
    // Seeks to the offset, writes there and seeks back to pos_. pos_ itself does not change.
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) ||
        !WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written != size ||
        !SetFilePointerEx(file_, back, nullptr, FILE_BEGIN))
        throw RarWriterError("cannot write " + volumes_.back());
}

const RarKey& RarWriter::KeyFor(const std::array<uint8_t, 8>& salt) {
    auto found = keys_.find(salt);
    if (found == keys_.end())
        found = keys_.emplace(salt, std::make_unique<RarKey>(DeriveRarKey(password_, salt.data())))
                    .first;
    return *found->second;
}

void RarWriter::ForgetPassword() {
    if (!password_.empty())
        SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
    password_.clear();
    for (auto& entry : keys_)
        entry.second->Clear();
    keys_.clear();
}

std::string RarWriter::AnsiToOem(const std::string& ansi) {
    if (ansi.empty())
        return ansi;
    const int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return Utf16To(CP_OEMCP, wide);
}

uint32_t RarWriter::DosTime(const FILETIME& utc) {
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return DefaultDosTime;
    return static_cast<uint32_t>(date) << 16 | time;
}

} // namespace rar
