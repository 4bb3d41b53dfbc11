#include <windows.h>

#include "RarArchive.h"
#include "Aes128.h"
#include "Crc32.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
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

// The length of path's root, its separator included: 3 for C:\, 2 for C:, 1 for a path
// from the root of the drive, all of \\server\share\ and \\?\C:\, 0 for a relative path.
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t at = 2;
        for (int parts = 0; at < path.size() && parts < 2; ++at)
            if (IsSeparator(path[at]))
                ++parts;
        return at;
    }
    if (path.size() >= 2 && path[1] == L':')
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Creates the folders of path up to its last separator (the last component is not created).
// The deepest first: when its parent is there, as for most members, that is one call.
void CreateFolders(const std::wstring& path) {
    const size_t root = RootLength(path);
    // The end of the folder before position at: the start of the separators before at, if
    // any lies beyond the root.
    const auto folderEnd = [&](size_t at) -> size_t {
        while (at > root && !IsSeparator(path[at - 1]))
            --at;
        while (at > root && IsSeparator(path[at - 1]))
            --at;
        return at > root ? at : 0;
    };
    std::vector<size_t> missing; // ends of folders whose parent was missing, deepest first
    for (size_t end = folderEnd(path.size()); end != 0; end = folderEnd(end)) {
        if (CreateDirectoryW(path.substr(0, end).c_str(), nullptr) ||
            GetLastError() != ERROR_PATH_NOT_FOUND)
            break;
        missing.push_back(end);
    }
    for (auto end = missing.rbegin(); end != missing.rend(); ++end)
        CreateDirectoryW(path.substr(0, *end).c_str(), nullptr);
}

// Paths this long and longer go to the system in the extended-length form (\\?\): beyond
// MAX_PATH the plain form fails on Windows, and a temporary name beside the target and
// CreateDirectoryW's limit (MAX_PATH - 12) need room below it. Empty when the path cannot be
// made whole.
constexpr size_t LongPath = MAX_PATH - 40;

std::wstring SystemPath(const std::wstring& path) {
    if (path.size() < LongPath || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0)
        return path;
    // The extended form is taken as it is: make it absolute, with its dots resolved, first.
    std::wstring full(path.size() + MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return std::wstring();
    full.resize(n);
    if (IsSeparator(full[0]) && full.size() >= 2 && IsSeparator(full[1]))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The output path of a member: destName as it is, or destPath joined with the stored name; in
// the form to give the system.
int TargetPath(const Member& m, const char* destPath, const char* destName, std::wstring& target) {
    if (destName && *destName) {
        target = OemToWide(destName);
    } else {
        std::wstring stored = OemToWide(m.Name);
        if (!IsSafeRelativePath(stored))
            return ERAR_ECREATE;
        std::replace(stored.begin(), stored.end(), L'/', L'\\');
        target = OemToWide(destPath);
        if (!target.empty() && !IsSeparator(target.back()))
            target += L'\\';
        target += stored;
    }
    if (!target.empty())
        target = SystemPath(target);
    return target.empty() ? ERAR_ECREATE : ERAR_SUCCESS;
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

// The file a member is written to. A target that is not there yet is written in place and deleted
// again when the member fails: under Wine every new name costs a search of its folder, and a
// temporary name and the rename would cost two. An existing target is replaced only when all went
// well, by a temporary file beside it.
class PendingFile {
public:
    ~PendingFile() { Discard(); }

    // The file is made with the attributes the target is to have, so nothing needs setting
    // afterwards.
    int Create(const std::wstring& target, DWORD attributes) {
        target_ = target;
        const DWORD attributesToMake = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        bool foldersMade = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            file_ = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                attributesToMake, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) {
                inPlace_ = true;
                return ERAR_SUCCESS;
            }
            if (GetLastError() != ERROR_PATH_NOT_FOUND || foldersMade)
                break;
            CreateFolders(target);
            foldersMade = true;
        }
        const size_t slash = target.find_last_of(L"\\/:");
        const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = folder + TempName();
            file_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                attributesToMake, nullptr);
            if (file_ != INVALID_HANDLE_VALUE)
                return ERAR_SUCCESS;
            const DWORD error = GetLastError();
            if (error == ERROR_PATH_NOT_FOUND && !foldersMade) {
                CreateFolders(target);
                foldersMade = true;
            } else if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                break;
            }
        }
        temp_.clear();
        return ERAR_ECREATE;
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
        if (inPlace_) {
            inPlace_ = false;
            return ERAR_SUCCESS;
        }
        if (Replace())
            return ERAR_SUCCESS;
        // A read-only file in the way is replaced too (a folder is not).
        const DWORD old = GetFileAttributesW(target_.c_str());
        if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DIRECTORY) ||
            !(old & FILE_ATTRIBUTE_READONLY) ||
            !SetFileAttributesW(target_.c_str(), old & ~FILE_ATTRIBUTE_READONLY))
            return ERAR_ECREATE;
        if (Replace())
            return ERAR_SUCCESS;
        SetFileAttributesW(target_.c_str(), old);
        return ERAR_ECREATE;
    }

    void Discard() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        if (inPlace_) {
            inPlace_ = false;
            temp_ = target_; // deleted as the temporary file is
        }
        if (!temp_.empty()) {
            // The temporary file may have been made read-only.
            if (!DeleteFileW(temp_.c_str())) {
                SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(temp_.c_str());
            }
            temp_.clear();
        }
    }

private:
    // A name no other file of this process is given: the process id and a running number.
    // Another process's leftover of the same name only makes the next number be tried.
    static std::wstring TempName() {
        static std::atomic<uint32_t> counter{0};
        wchar_t name[40];
        swprintf(name, sizeof name / sizeof name[0], L"~rar%lx-%x.tmp",
                 static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned>(counter++));
        return name;
    }

    bool Replace() {
        if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
            return false;
        temp_.clear();
        return true;
    }

    std::wstring target_;
    std::wstring temp_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool inPlace_ = false; // file_ is the target itself, made by this call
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
    if (!buffer_.empty())
        SecureZeroMemory(buffer_.data(), buffer_.size());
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
    PendingFile file;
    if (int r = file.Create(target, AttributesOf(member)))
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
    if (buffer_.empty())
        buffer_.resize(Chunk + 16);
    uint8_t* const buffer = buffer_.data();
    // Decrypted data does not stay in the buffer after the member.
    struct Wipe {
        uint8_t* data;
        size_t used;
        ~Wipe() { SecureZeroMemory(data, used); }
    } wipe{buffer, 0};
    size_t carry = 0;
    for (;;) {
        uint64_t offset = member.DataOffset;
        uint64_t left = member.PackSize;
        uint32_t partCrc = 0;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, Chunk));
            uint8_t* data = buffer + carry;
            if (int r = volume_.ReadAt(offset, data, n))
                return r;
            // Only a part that goes on in the next volume has a CRC of its own to check.
            if (member.SplitAfter())
                partCrc = Crc32(data, n, partCrc);
            offset += n;
            left -= n;
            size_t ready = carry + n;
            carry = 0;
            if (cipher) {
                wipe.used = std::max(wipe.used, ready);
                carry = ready % 16;
                ready -= carry;
                cipher->Decrypt(buffer, buffer, ready);
            }
            if (int r = sink.Put(buffer, ready))
                return r;
            std::memmove(buffer, buffer + ready, carry);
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
