#include <windows.h>

#include "RarArchive.h"
#include "Aes128.h"
#include "Crc32.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace rar {

namespace {

constexpr uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t MainHead = 0x73;
constexpr uint8_t FileHead = 0x74;
constexpr uint8_t NewSubHead = 0x7A;
constexpr uint8_t EndHead = 0x7B;
constexpr uint8_t MethodStored = 0x30;
constexpr uint8_t AesVersion = 29;
constexpr int EndOfVolume = -1;
constexpr size_t Chunk = 0x10000;

inline uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::wstring ToWide(UINT codePage, const char* text, size_t size) {
    if (size == 0)
        return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), out.data(), n);
    return out;
}

std::wstring OemToWide(const char* text, size_t size) {
    return ToWide(CP_OEMCP, text, size);
}

std::wstring OemToWide(const std::string& text) {
    return OemToWide(text.data(), text.size());
}

std::wstring OemToWide(const char* text) {
    return text ? OemToWide(text, std::strlen(text)) : std::wstring();
}

inline bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

void CopyText(char (&to)[260], const std::string& from) {
    const size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Reads the block header at offset: EndOfVolume at the volume's end, ERAR_BAD_DATA for a
// header or data that is cut off or fails its check.
int ReadBlockAt(const VolumeFile& volume, uint64_t offset, Block& block) {
    if (offset == volume.Size())
        return EndOfVolume;
    if (offset > volume.Size())
        return ERAR_BAD_DATA;
    uint8_t fixed[7];
    if (int r = volume.ReadAt(offset, fixed, sizeof fixed))
        return r;
    const uint16_t headSize = U16(fixed + 5);
    if (headSize < sizeof fixed)
        return ERAR_BAD_DATA;
    block.Header.resize(headSize);
    if (int r = volume.ReadAt(offset, block.Header.data(), headSize))
        return r;
    const uint8_t* h = block.Header.data();
    block.Type = h[2];
    block.Flags = U16(h + 3);
    // Old-style blocks keep other checks; the blocks this reader uses carry the header CRC.
    const bool checked = block.Type == MainHead || block.Type == FileHead ||
                         block.Type == NewSubHead || block.Type == EndHead;
    if (checked && HeaderCrc(h + 2, headSize - 2u) != U16(h))
        return ERAR_BAD_DATA;
    block.DataSize = 0;
    if (block.Type == FileHead) {
        if (headSize < 32)
            return ERAR_BAD_DATA;
        block.DataSize = U32(h + 7);
        if (block.Flags & 0x0100) {
            if (headSize < 40)
                return ERAR_BAD_DATA;
            block.DataSize |= static_cast<uint64_t>(U32(h + 32)) << 32;
        }
    } else if (block.Flags & 0x8000) {
        if (headSize < 11)
            return ERAR_BAD_DATA;
        block.DataSize = U32(h + 7);
    }
    block.DataOffset = offset + headSize;
    if (block.DataOffset > volume.Size() || block.DataSize > volume.Size() - block.DataOffset)
        return ERAR_BAD_DATA;
    return ERAR_SUCCESS;
}

int ParseMember(const Block& block, Member& m) {
    const uint8_t* h = block.Header.data();
    const size_t size = block.Header.size();
    m = Member{};
    m.Flags = block.Flags;
    m.PackSize = block.DataSize;
    m.UnpSize = U32(h + 11);
    m.HostOS = h[15];
    m.FileCrc = U32(h + 16);
    m.FileTime = U32(h + 20);
    m.UnpVer = h[24];
    m.Method = h[25];
    const size_t nameSize = U16(h + 26);
    m.Attr = U32(h + 28);
    size_t pos = 32;
    if (m.Flags & 0x0100) {
        m.UnpSize |= static_cast<uint64_t>(U32(h + 36)) << 32;
        pos = 40;
    }
    if (nameSize > size - pos)
        return ERAR_BAD_DATA;
    // The OEM name ends at a zero byte; after it may come the name's Unicode form.
    const char* name = reinterpret_cast<const char*>(h + pos);
    m.Name.assign(name, static_cast<size_t>(std::find(name, name + nameSize, '\0') - name));
    pos += nameSize;
    if (m.Flags & 0x0400) {
        if (size - pos < SaltSize)
            return ERAR_BAD_DATA;
        std::memcpy(m.Salt.data(), h + pos, SaltSize);
        m.HasSalt = true;
    }
    m.DataOffset = block.DataOffset;
    return ERAR_SUCCESS;
}

// Adds one to the decimal digits text[begin, end); true when they overflowed (all were 9).
bool Increment(std::string& text, size_t begin, size_t end) {
    for (size_t i = end; i > begin; --i) {
        if (text[i - 1] != '9') {
            ++text[i - 1];
            return false;
        }
        text[i - 1] = '0';
    }
    return true;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Attributes to give an extracted file or folder; 0 for none.
DWORD AttributesOf(const Member& m) {
    switch (m.HostOS) {
    case 0: // MS-DOS
    case 1: // OS/2
    case 2: // Windows
        return m.Attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    case 3: // Unix: read-only when the owner may not write
        return (m.Attr & 0200) ? 0 : FILE_ATTRIBUTE_READONLY;
    default:
        return 0;
    }
}

// Creates the folders of path up to its last separator (the last component is not created).
void CreateFolders(const std::wstring& path) {
    size_t start = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share\ (or \\?\C:\) is there or not: start below it.
        int parts = 0;
        for (start = 2; start < path.size() && parts < 2; ++start)
            if (IsSeparator(path[start]))
                ++parts;
    } else if (path.size() >= 2 && path[1] == L':') {
        start = 2;
    }
    for (size_t i = start + 1; i < path.size(); ++i)
        if (IsSeparator(path[i]) && !IsSeparator(path[i - 1]))
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

std::wstring ParentFolder(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return (path.size() >= 2 && path[1] == L':') ? path.substr(0, 2) : L".";
    if (slash == 0 || (slash == 2 && path[1] == L':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// The output path of a member: destName as it is, or destPath joined with the stored name.
int TargetPath(const Member& m, const char* destPath, const char* destName, std::wstring& target) {
    if (destName && *destName) {
        target = OemToWide(destName);
        return target.empty() ? ERAR_ECREATE : ERAR_SUCCESS;
    }
    std::wstring stored = OemToWide(m.Name);
    if (!IsSafeRelativePath(stored))
        return ERAR_ECREATE;
    std::replace(stored.begin(), stored.end(), L'/', L'\\');
    target = OemToWide(destPath);
    if (!target.empty() && !IsSeparator(target.back()))
        target += L'\\';
    target += stored;
    return ERAR_SUCCESS;
}

// The decrypted or stored bytes of a member on their way out: size and CRC checks, the data
// callback and the output file.
class Sink {
public:
    Sink(uint64_t size, bool padded, RarProcessDataProc proc, HANDLE out)
        : left_(size), padded_(padded), proc_(proc), out_(out) {}

    int Put(uint8_t* data, size_t size) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, left_));
        extra_ += size - take;
        // Stored data is exactly the file; encrypted data adds less than one block of padding.
        if (extra_ > (padded_ ? 15u : 0u))
            return ERAR_BAD_DATA;
        if (take == 0)
            return ERAR_SUCCESS;
        crc_ = Crc32(data, take, crc_);
        left_ -= take;
        if (proc_ && proc_(data, static_cast<int>(take)) <= 0)
            return ERAR_UNKNOWN;
        if (out_ != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            if (!WriteFile(out_, data, static_cast<DWORD>(take), &written, nullptr) ||
                written != take)
                return ERAR_EWRITE;
        }
        return ERAR_SUCCESS;
    }
    bool Complete() const { return left_ == 0; }
    uint32_t Crc() const { return crc_; }

private:
    uint64_t left_;
    bool padded_;
    RarProcessDataProc proc_;
    HANDLE out_;
    uint64_t extra_ = 0;
    uint32_t crc_ = 0;
};

// Plain data: wiped when done with.
class WipedBuffer {
public:
    explicit WipedBuffer(size_t size) : data_(size) {}
    ~WipedBuffer() { SecureZeroMemory(data_.data(), data_.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    uint8_t* data() { return data_.data(); }

private:
    std::vector<uint8_t> data_;
};

// A temporary file beside the target that becomes the target only when all went well.
class PendingFile {
public:
    ~PendingFile() { Discard(); }

    int Create(const std::wstring& target) {
        target_ = target;
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ERAR_ECREATE;
        wchar_t temp[MAX_PATH];
        if (!GetTempFileNameW(ParentFolder(target).c_str(), L"rar", 0, temp))
            return ERAR_ECREATE;
        temp_ = temp;
        file_ = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        return file_ == INVALID_HANDLE_VALUE ? ERAR_ECREATE : ERAR_SUCCESS;
    }

    HANDLE Handle() const { return file_; }

    int Commit(const Member& m) {
        FILETIME local, utc;
        if (DosDateTimeToFileTime(HIWORD(m.FileTime), LOWORD(m.FileTime), &local) &&
            LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(file_, nullptr, nullptr, &utc);
        const BOOL closed = CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        if (!closed)
            return ERAR_ECLOSE;
        const DWORD old = GetFileAttributesW(target_.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(target_.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
        if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            if (old != INVALID_FILE_ATTRIBUTES)
                SetFileAttributesW(target_.c_str(), old);
            return ERAR_ECREATE;
        }
        temp_.clear();
        if (const DWORD attributes = AttributesOf(m))
            SetFileAttributesW(target_.c_str(), attributes);
        return ERAR_SUCCESS;
    }

    void Discard() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        if (!temp_.empty()) {
            DeleteFileW(temp_.c_str());
            temp_.clear();
        }
    }

private:
    std::wstring target_;
    std::wstring temp_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

} // namespace

bool VolumeFile::Open(const std::string& ansiName) {
    Close();
    const std::wstring wide = ToWide(CP_ACP, ansiName.data(), ansiName.size());
    if (wide.empty())
        return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return false;
    }
    file_ = file;
    size_ = static_cast<uint64_t>(size.QuadPart);
    name_ = ansiName;
    return true;
}

void VolumeFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    size_ = 0;
    name_.clear();
}

void VolumeFile::Swap(VolumeFile& other) {
    std::swap(file_, other.file_);
    std::swap(size_, other.size_);
    std::swap(name_, other.name_);
}

int VolumeFile::ReadAt(uint64_t offset, void* data, size_t size) const {
    if (file_ == INVALID_HANDLE_VALUE)
        return ERAR_EREAD;
    if (offset > size_ || size > size_ - offset)
        return ERAR_BAD_DATA;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN))
        return ERAR_EREAD;
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x100000));
        if (!ReadFile(file_, p, want, &got, nullptr))
            return ERAR_EREAD;
        if (got == 0)
            return ERAR_BAD_DATA;
        p += got;
        size -= got;
    }
    return ERAR_SUCCESS;
}

std::string NextVolumeName(const std::string& name, bool newNaming) {
    std::string next = name;
    const size_t slash = next.find_last_of("\\/:");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = next.rfind('.');
    if (dot == std::string::npos || dot < base)
        return next + ".r00";
    if (newNaming) {
        // The last run of digits before the extension: name.part1.rar -> name.part2.rar.
        size_t end = dot;
        while (end > base && !IsDigit(next[end - 1]))
            --end;
        size_t begin = end;
        while (begin > base && IsDigit(next[begin - 1]))
            --begin;
        if (begin < end) {
            if (Increment(next, begin, end))
                next = next.substr(0, begin) + '1' + next.substr(begin);
            return next;
        }
    }
    const size_t ext = dot + 1;
    const size_t extSize = next.size() - ext;
    if (extSize > 0 && std::all_of(next.begin() + ext, next.end(), IsDigit)) {
        // data.000 -> data.001, keeping the width (data.999 -> data.1000).
        if (Increment(next, ext, next.size()))
            next = next.substr(0, ext) + '1' + next.substr(ext);
        return next;
    }
    if (extSize >= 3 && !IsDigit(next[ext]) &&
        std::all_of(next.begin() + ext + 1, next.end(), IsDigit)) {
        // name.r00 -> name.r01 ... name.r99 -> name.s00.
        if (Increment(next, ext + 1, next.size()))
            ++next[ext];
        return next;
    }
    // name.rar (or any other first volume) -> name.r00.
    const bool upper = extSize > 0 && next[ext] >= 'A' && next[ext] <= 'Z';
    next.resize(ext);
    next += upper ? "R00" : "r00";
    return next;
}

bool IsSafeRelativePath(const std::wstring& path) {
    if (path.empty() || IsSeparator(path[0]) || path.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(start, end - start);
        const bool dotsOnly = !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos;
        if (dotsOnly && part != L".")
            return false;
        start = end + 1;
    }
    return true;
}

Archive::~Archive() {
    ForgetPassword();
}

int Archive::Open(const char* arcName, unsigned int mode) {
    extractMode_ = mode != RAR_OM_LIST;
    if (!arcName || !*arcName)
        return ERAR_EOPEN;
    VolumeFile volume;
    if (!volume.Open(arcName))
        return ERAR_EOPEN;
    return AdoptVolume(volume);
}

int Archive::AdoptVolume(VolumeFile& volume) {
    uint16_t flags = 0;
    uint64_t next = 0;
    if (int r = CheckVolume(volume, flags, next))
        return r;
    volume_.Swap(volume);
    mainFlags_ = flags;
    next_ = next;
    return ERAR_SUCCESS;
}

int Archive::CheckVolume(const VolumeFile& volume, uint16_t& mainFlags, uint64_t& next) const {
    uint8_t marker[sizeof Marker];
    if (volume.Size() < sizeof marker || volume.ReadAt(0, marker, sizeof marker) ||
        std::memcmp(marker, Marker, sizeof marker) != 0)
        return ERAR_BAD_ARCHIVE;
    // A file that ends inside its first header is no archive either.
    uint8_t fixed[7];
    if (volume.ReadAt(sizeof Marker, fixed, sizeof fixed) ||
        U16(fixed + 5) > volume.Size() - sizeof Marker)
        return ERAR_BAD_ARCHIVE;
    Block block;
    const int r = ReadBlockAt(volume, sizeof Marker, block);
    if (r == EndOfVolume || (r == ERAR_SUCCESS && block.Type != MainHead))
        return ERAR_BAD_ARCHIVE;
    if (r)
        return r;
    // Encrypted block headers need the password before the first header: not supported.
    if (block.Flags & 0x0080)
        return ERAR_UNKNOWN_FORMAT;
    mainFlags = block.Flags;
    next = block.DataOffset + block.DataSize;
    return ERAR_SUCCESS;
}

int Archive::NextVolume() {
    std::string name = NextVolumeName(volume_.Name(), mainFlags_ & 0x0010);
    VolumeFile volume;
    while (!volume.Open(name)) {
        if (!volProc_)
            return ERAR_EOPEN;
        char buffer[260] = {};
        CopyText(buffer, name);
        if (volProc_(buffer, RAR_VOL_ASK) <= 0)
            return ERAR_EOPEN;
        buffer[sizeof buffer - 1] = '\0';
        name = buffer;
    }
    if (int r = AdoptVolume(volume))
        return r;
    lastSplitAfter_ = false;
    ended_ = false;
    if (volProc_) {
        char buffer[260] = {};
        CopyText(buffer, name);
        volProc_(buffer, RAR_VOL_NOTIFY);
    }
    return ERAR_SUCCESS;
}

int Archive::ReadHeader(RARHeaderData* out) {
    current_.reset();
    if (broken_)
        return broken_;
    if (ended_)
        return ERAR_END_ARCHIVE;
    for (;;) {
        Block block;
        int r = ReadBlockAt(volume_, next_, block);
        if (r == EndOfVolume || (r == ERAR_SUCCESS && block.Type == EndHead)) {
            const bool more = r == ERAR_SUCCESS ? (block.Flags & 0x0001) != 0
                                                : (mainFlags_ & 0x0001) && lastSplitAfter_;
            if (!more) {
                ended_ = true;
                return ERAR_END_ARCHIVE;
            }
            if ((r = NextVolume()))
                return r;
            continue;
        }
        if (r)
            return broken_ = r;
        next_ = block.DataOffset + block.DataSize;
        if (block.Type != FileHead)
            continue;
        Member m;
        if ((r = ParseMember(block, m)))
            return broken_ = r;
        lastSplitAfter_ = m.SplitAfter();
        // The rest of a member whose first part is in a volume before this set's first.
        if (m.SplitBefore())
            continue;
        if (out) {
            CopyText(out->ArcName, volume_.Name());
            CopyText(out->FileName, m.Name);
            out->Flags = m.Flags;
            out->PackSize = static_cast<unsigned int>(m.PackSize);
            out->UnpSize = static_cast<unsigned int>(m.UnpSize);
            out->HostOS = m.HostOS;
            out->FileCRC = m.FileCrc;
            out->FileTime = m.FileTime;
            out->UnpVer = m.UnpVer;
            out->Method = m.Method;
            out->FileAttr = m.Attr;
            out->CmtSize = 0;
            out->CmtState = 0;
        }
        current_ = std::move(m);
        return ERAR_SUCCESS;
    }
}

int Archive::FollowPart(Member& member) {
    if (int r = NextVolume())
        return r;
    for (;;) {
        Block block;
        int r = ReadBlockAt(volume_, next_, block);
        if (r == EndOfVolume)
            return ERAR_BAD_DATA;
        if (r)
            return broken_ = r;
        if (block.Type == EndHead)
            return ERAR_BAD_DATA;
        if (block.Type != FileHead) {
            next_ = block.DataOffset + block.DataSize;
            continue;
        }
        Member part;
        if ((r = ParseMember(block, part)))
            return broken_ = r;
        // Another member: leave it for the next header.
        if (!part.SplitBefore() || part.Name != member.Name)
            return ERAR_BAD_DATA;
        next_ = block.DataOffset + block.DataSize;
        lastSplitAfter_ = part.SplitAfter();
        if (part.Encrypted() != member.Encrypted())
            return ERAR_BAD_DATA;
        member.Flags = part.Flags;
        member.PackSize = part.PackSize;
        member.FileCrc = part.FileCrc;
        member.DataOffset = part.DataOffset;
        return ERAR_SUCCESS;
    }
}

int Archive::Skip(Member member) {
    while (member.SplitAfter())
        if (int r = FollowPart(member))
            return r;
    return ERAR_SUCCESS;
}

int Archive::ProcessFile(int operation, const char* destPath, const char* destName) {
    if (!current_)
        return broken_ ? broken_ : ERAR_UNKNOWN;
    const Member member = std::move(*current_);
    current_.reset();
    if (!extractMode_ || operation == RAR_SKIP)
        return Skip(member);
    if (operation != RAR_TEST && operation != RAR_EXTRACT)
        return ERAR_UNKNOWN;
    if (member.Directory())
        return operation == RAR_EXTRACT ? ExtractDirectory(member, destPath, destName)
                                        : ERAR_SUCCESS;
    return ExtractFile(member, operation, destPath, destName);
}

int Archive::ExtractDirectory(const Member& member, const char* destPath, const char* destName) {
    std::wstring target;
    if (int r = TargetPath(member, destPath, destName, target))
        return r;
    while (target.size() > 1 && IsSeparator(target.back()))
        target.pop_back();
    CreateFolders(target + L"\\");
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERAR_ECREATE;
    if (const DWORD wanted = AttributesOf(member))
        SetFileAttributesW(target.c_str(), wanted);
    return ERAR_SUCCESS;
}

int Archive::ExtractFile(const Member& member, int operation, const char* destPath,
                         const char* destName) {
    if (member.Method != MethodStored)
        return ERAR_UNKNOWN_FORMAT;
    if (member.Encrypted()) {
        if (member.UnpVer < AesVersion)
            return ERAR_UNKNOWN_FORMAT;
        if (password_.empty())
            return ERAR_MISSING_PASSWORD;
    }
    if (operation == RAR_TEST)
        return Unpack(member, INVALID_HANDLE_VALUE);

    std::wstring target;
    if (int r = TargetPath(member, destPath, destName, target))
        return r;
    CreateFolders(target);
    PendingFile file;
    if (int r = file.Create(target))
        return r;
    if (int r = Unpack(member, file.Handle()))
        return r;
    return file.Commit(member);
}

int Archive::Unpack(Member member, HANDLE out) {
    std::unique_ptr<AesCbc> cipher;
    if (member.Encrypted()) {
        const RarKey& key = KeyFor(member);
        cipher = std::make_unique<AesCbc>(key.Key, key.Iv);
    }
    Sink sink(member.UnpSize, cipher != nullptr, dataProc_, out);
    // Encrypted parts need not end on a block boundary: the rest waits at the buffer's start.
    WipedBuffer buffer(Chunk + 16);
    size_t carry = 0;
    for (;;) {
        uint64_t offset = member.DataOffset;
        uint64_t left = member.PackSize;
        uint32_t partCrc = 0;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, Chunk));
            uint8_t* data = buffer.data() + carry;
            if (int r = volume_.ReadAt(offset, data, n))
                return r;
            partCrc = Crc32(data, n, partCrc);
            offset += n;
            left -= n;
            size_t ready = carry + n;
            carry = 0;
            if (cipher) {
                carry = ready % 16;
                ready -= carry;
                cipher->Decrypt(buffer.data(), buffer.data(), ready);
            }
            if (int r = sink.Put(buffer.data(), ready))
                return r;
            std::memmove(buffer.data(), buffer.data() + ready, carry);
        }
        if (!member.SplitAfter())
            break;
        // A part that goes on in the next volume carries the CRC of its own packed bytes.
        if (partCrc != member.FileCrc)
            return ERAR_BAD_DATA;
        if (int r = FollowPart(member))
            return r;
    }
    if (carry != 0 || !sink.Complete() || sink.Crc() != member.FileCrc)
        return ERAR_BAD_DATA;
    return ERAR_SUCCESS;
}

const RarKey& Archive::KeyFor(const Member& member) {
    std::array<uint8_t, SaltSize + 1> id{};
    if (member.HasSalt) {
        std::copy(member.Salt.begin(), member.Salt.end(), id.begin());
        id[SaltSize] = 1;
    }
    auto found = keys_.find(id);
    if (found == keys_.end())
        found =
            keys_
                .emplace(id, DeriveRarKey(password_, member.HasSalt ? member.Salt.data() : nullptr))
                .first;
    return found->second;
}

void Archive::SetPassword(const char* ansi) {
    ForgetPassword();
    password_ = AnsiPassword(ansi);
}

void Archive::ForgetPassword() {
    if (!password_.empty())
        SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
    password_.clear();
    for (auto& entry : keys_)
        entry.second.Clear();
    keys_.clear();
}

} // namespace rar
