#include <windows.h>

#include "Routines.h"

#include "FileUtil.h"
#include "Main.h"
#include "SysUtils.h"
#include "WideText.h"

#include <algorithm>
#include <unordered_map>

std::unique_ptr<TStringList> SharedNames;

namespace {

// The snapshot's names by the resolved form of the file they name, in upper case: per file the
// indexes of the names that still protect it, first to last. A file phase asks once per file.
std::unordered_map<std::string, std::vector<int>> SharedIndex;

} // namespace

const char* const FaultFile = "Файл ";
const char* const FaultDir = "Каталог ";
const char* const FaultRegistry = "Запись в реестре ";
const char* const FaultOldValue = "Ошибка восстановления прежнего значения записи в реестре ";
const char* const FaultLink = "Ошибка удаления ярлыка ";

const char* const SharedDLLsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

void ShowFatalError(const std::string& Msg) {
    MessageBoxW(nullptr, ToWide(Msg).c_str(), ToWide("Фатальная ошибка").c_str(),
                MB_OK | MB_ICONERROR);
}

void Halt(int code) {
    throw EUninstallExit(code);
}

void LogCorrupted() {
    ShowFatalError("Скрипт деинсталляции поврежден");
    Halt(ecCorrupted);
}

void FreeUninstallLists() {
    LoggedRegLines.reset();
    LoggedOCX.reset();
    LoggedTLB.reset();
    LoggedShellFolders.reset();
    LoggedShellLinks.reset();
    LoggedDirs.reset();
    LoggedFiles.reset();
    FaultList.reset();
    SharedNames.reset();
    SharedIndex.clear();
}

void AddFault(const std::string& prefix, const std::string& name) {
    if (!FaultList)
        FaultList = std::make_unique<TStringList>();
    FaultList->Add(prefix + name);
    HasFaults = true;
}

void LoadSharedDLLs() {
    SharedNames = std::make_unique<TStringList>();
    SharedIndex.clear();
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(std::string("\\") + SharedDLLsKey))
        return;
    registry.GetValueNames(SharedNames->Items);
    // Resolved as the logged paths are: a name in its short form or another spelling names the
    // same file.
    for (int i = 0; i < SharedNames->Count(); ++i)
        SharedIndex[AnsiUpperCase(ResolvePath(SharedNames->Items[static_cast<size_t>(i)]))]
            .push_back(i);
}

int SharedDLLIndex(const std::string& path) {
    if (!SharedNames)
        return -1;
    const auto it = SharedIndex.find(AnsiUpperCase(path));
    return it == SharedIndex.end() || it->second.empty() ? -1 : it->second.front();
}

bool CountedElsewhere(const std::string& name, const std::string& file, const TRegistry& counts) {
    const auto it = SharedIndex.find(AnsiUpperCase(file));
    if (!SharedNames || it == SharedIndex.end())
        return false;
    const std::string own = AnsiUpperCase(name);
    for (int i : it->second) {
        const std::string& other = SharedNames->Items[static_cast<size_t>(i)];
        if (AnsiUpperCase(other) != own && counts.ValueExists(other))
            return true;
    }
    return false;
}

void ReleaseSharedName(const std::string& name, const std::string& file) {
    const auto it = SharedIndex.find(AnsiUpperCase(file));
    if (!SharedNames || it == SharedIndex.end())
        return;
    const std::string own = AnsiUpperCase(name);
    std::erase_if(it->second, [&](int i) {
        return AnsiUpperCase(SharedNames->Items[static_cast<size_t>(i)]) == own;
    });
}

namespace {

using TNtQueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int KeyNameInformation = 3;
constexpr LONG StatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG StatusBufferTooSmall = static_cast<LONG>(0xC0000023);

} // namespace

std::wstring KeyObjectName(HKEY key) {
    static const auto query = reinterpret_cast<TNtQueryKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey")));
    if (!query || !key)
        return L"";
    // KEY_NAME_INFORMATION: the name's length in bytes, then the name.
    std::vector<ULONG> buffer(128);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(key, KeyNameInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size() * sizeof(ULONG)), &needed);
        if (status == 0) {
            const auto* name = reinterpret_cast<const wchar_t*>(buffer.data() + 1);
            return std::wstring(
                name, std::min<size_t>(buffer[0] / sizeof(wchar_t),
                                       (buffer.size() - 1) * sizeof(ULONG) / sizeof(wchar_t)));
        }
        if ((status != StatusBufferOverflow && status != StatusBufferTooSmall) || needed == 0)
            return L"";
        buffer.resize(needed / sizeof(ULONG) + 2);
    }
    return L"";
}

namespace {

// The registry's comparison of names: exact, only the letters' case ignored.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool SameKeyName(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && SameNameIgnoringCase(a, b);
}

bool ListContains(const std::string& text, const TStringList* list) {
    return list && list->IndexOf(text) >= 0;
}

bool KeyIsEmpty(const TRegistry& registry) {
    if (!registry.CurrentKey())
        return false;
    TRegKeyInfo info;
    return registry.GetKeyInfo(info) && info.NumSubKeys == 0 && info.NumValues == 0;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    const size_t n = commandLine.size();
    size_t i = 0;
    auto blank = [&](size_t k) { return commandLine[k] == ' ' || commandLine[k] == '\t'; };

    // The program's name: no backslash rules.
    std::string name;
    if (i < n && commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"')
            name += commandLine[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !blank(i))
            name += commandLine[i++];
    }
    args.push_back(name);

    for (;;) {
        while (i < n && blank(i))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(i))) {
            if (commandLine[i] == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (commandLine[i] == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += commandLine[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasControlChar(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    return false;
}

// The parts of path from start on: a run of separators is one separator, and a trailing one ends
// the path. True when there is at least one part and none is made of dots and blanks only.
bool PartsAreNamed(const std::string& path, size_t start) {
    bool named = false;
    while (start < path.size()) {
        if (IsSeparator(path[start])) {
            ++start;
            continue;
        }
        const size_t begin = start;
        bool onlyDotsAndBlanks = true;
        for (; start < path.size() && !IsSeparator(path[start]); ++start)
            if (path[start] != '.' && path[start] != ' ')
                onlyDotsAndBlanks = false;
        // "C:\App\CON" is the console, not a file of that folder.
        if (onlyDotsAndBlanks || IsDeviceName(path.substr(begin, start - begin)))
            return false;
        named = true;
    }
    return named;
}

// The system's full form of a path; empty when it gives none.
std::string FullPathName(const std::string& path) {
    char buffer[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (n < sizeof buffer)
        return std::string(buffer, n);
    std::vector<char> longer(n);
    n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(longer.size()), longer.data(), nullptr);
    return n > 0 && n < longer.size() ? std::string(longer.data(), n) : "";
}

// The long form of an existing path; empty when the system gives none.
std::string LongForm(const std::string& path) {
    char buffer[MAX_PATH];
    DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    if (n == 0)
        return "";
    if (n < sizeof buffer)
        return std::string(buffer, n);
    std::vector<char> longer(n + 1);
    n = GetLongPathNameA(path.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    return n > 0 && n < longer.size() ? std::string(longer.data(), n) : "";
}

} // namespace

bool IsSafePath(const std::string& path) {
    if (HasControlChar(path))
        return false;
    // A colon past the drive's names a stream ("x.dll::$DATA" is the file itself on NTFS).
    const bool drive =
        path.size() >= 4 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
    if (path.find(':', drive ? 2 : 0) != std::string::npos)
        return false;
    if (drive)
        return PartsAreNamed(path, 3);
    // "\\server\share\rest": a server and a share, then named parts.
    if (path.size() >= 5 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        if (path[2] == '.' || path[2] == '?')
            return false;
        size_t server = path.find_first_of("\\/", 2);
        if (server == std::string::npos || server == 2)
            return false;
        size_t share = path.find_first_of("\\/", server + 1);
        if (share == server + 1)
            return false;
        return PartsAreNamed(path, 2);
    }
    return false;
}

std::string ResolvePath(const std::string& path) {
    std::string full = FullPathName(path);
    // Too long for the ANSI routines, which refuse it as written too.
    if (full.empty())
        return path;
    // The system drops one trailing dot of a folder's name inside a path, so it would read
    // "Data.\x.dll" (the full form of "Data..\x.dll") once more as "Data\x.dll": such a form is
    // taken as written.
    if (full.find(".\\") != std::string::npos && FullPathName(full) != full)
        full = (full.compare(0, 2, "\\\\") == 0 ? "\\\\?\\UNC" + full.substr(1) : "\\\\?\\" + full);
    if (full.find('~') != std::string::npos) {
        const std::string longForm = LongForm(full);
        if (!longForm.empty())
            return longForm;
    }
    return full;
}

bool SameValueName(const std::string& a, const std::string& b) {
    return SameNameIgnoringCase(ToWide(a), ToWide(b));
}
