#include <windows.h>

#include "Main.h"

#include "Ask.h"
#include "Routines.h"

#include "ActiveXReg.h"
#include "FileUtil.h"
#include "Forms.h"
#include "LogFormat.h"
#include "Registry.h"
#include "SysUtils.h"
#include "WideText.h"

#include <algorithm>
#include <unordered_set>

std::string UninstallLogName;
std::string ProgramTitle;
std::unique_ptr<TStringList> LoggedDirs;
std::unique_ptr<TStringList> LoggedFiles;
std::unique_ptr<TStringList> LoggedShellFolders;
std::unique_ptr<TStringList> LoggedShellLinks;
std::unique_ptr<TStringList> LoggedOCX;
std::unique_ptr<TStringList> LoggedTLB;
std::unique_ptr<TStringList> LoggedRegLines;
std::unique_ptr<TStringList> FaultList;
std::string UninstallEntryKey;
bool LogUsesBDE = false;
bool HasFaults = false;
std::string UninstallerDir;
std::string WinDir;
TRemovalView* RemovalView = nullptr;

void ResetUninstallState() {
    FreeUninstallLists();
    UninstallLogName.clear();
    ProgramTitle.clear();
    UninstallEntryKey.clear();
    LogUsesBDE = false;
    HasFaults = false;
    UninstallerDir.clear();
    WinDir.clear();
    AskAnswer = 0;
}

// ---- start-up ----

namespace {

// The log's lines: each ends at CR LF, LF or CR, as a text file is read; the end of the file
// ends the last line. False when the file cannot be opened or read.
bool ReadLogLines(const std::string& path, std::vector<std::string>& lines) {
    std::string data;
    try {
        data = ReadFileBytes(path);
    } catch (const Exception&) {
        return false;
    }
    lines = LogFormat::SplitLines(data);
    return true;
}

} // namespace

TExitCode CheckUninstallLog(const std::vector<std::string>& params) {
    if (params.size() != 1)
        return ecParamCount;
    UninstallLogName = params[0];
    std::vector<std::string> lines;
    if (!ReadLogLines(UninstallLogName, lines))
        return ecOpenFailed;
    if (lines.empty() || lines[0] != LogFormat::Header)
        return ecNotALog;
    LoggedDirs = std::make_unique<TStringList>();
    LoggedFiles = std::make_unique<TStringList>();
    LoggedShellFolders = std::make_unique<TStringList>();
    LoggedShellLinks = std::make_unique<TStringList>();
    LoggedOCX = std::make_unique<TStringList>();
    LoggedTLB = std::make_unique<TStringList>();
    LoggedRegLines = std::make_unique<TStringList>();
    FaultList = std::make_unique<TStringList>();
    ProgramTitle = lines.size() > 1 ? lines[1] : std::string();
    // A log of its header and title alone is damaged: a real run writes more, or nothing.
    if (lines.size() <= 2)
        return ecCorrupted;
    LogUsesBDE = false;
    // Values are kept whole: a cut path would name another file.
    for (size_t i = 2; i < lines.size(); ++i) {
        const LogFormat::TLogLine line = LogFormat::ParseLine(lines[i]);
        switch (line.Kind) {
        case LogFormat::lkDir:
            LoggedDirs->Add(line.Value);
            break;
        case LogFormat::lkFile:
            LoggedFiles->Add(line.Value);
            break;
        case LogFormat::lkShellFolder:
            LoggedShellFolders->Add(line.Value);
            break;
        case LogFormat::lkShellLink:
            LoggedShellLinks->Add(line.Value);
            break;
        case LogFormat::lkOCX:
            LoggedOCX->Add(line.Value);
            break;
        case LogFormat::lkTLB:
            LoggedTLB->Add(line.Value);
            break;
        case LogFormat::lkRegEntry:
            UninstallEntryKey = line.Value;
            break;
        case LogFormat::lkRegOpenKey:
        case LogFormat::lkRegCreateKey:
        case LogFormat::lkRegOldValue:
        case LogFormat::lkRegWriteValue:
        case LogFormat::lkRegSharedIncrement:
            LoggedRegLines->Add(lines[i]);
            break;
        case LogFormat::lkUseBDE:
            LogUsesBDE = true;
            break;
        case LogFormat::lkInfo:
        case LogFormat::lkError:
            break;
        case LogFormat::lkUnknown:
            return ecCorrupted;
        }
    }
    return ecDone;
}

void LoadUninstallLog(const std::vector<std::string>& params) {
    switch (CheckUninstallLog(params)) {
    case ecDone:
        return;
    case ecParamCount:
        ShowFatalError("Неправильное число параметров");
        Halt(ecParamCount);
    case ecOpenFailed:
        ShowFatalError("Невозможно открыть скрипт деинсталляции");
        Halt(ecOpenFailed);
    case ecNotALog:
        ShowFatalError("Этот файл не является скриптом деинсталляции");
        Halt(ecNotALog);
    case ecCorrupted:
        LogCorrupted();
    }
}

bool ConfirmRemoval() {
    // The line break is LF then CR, as the product has always shown it.
    const std::string text =
        "Вы действительно хотите удалить приложение\n\r\"" + ProgramTitle + "\" ?";
    return MessageBoxW(nullptr, ToWide(text).c_str(), ToWide("Подтверждение").c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool ReadUninstallLog(const std::vector<std::string>& params) {
    LoadUninstallLog(params);
    return ConfirmRemoval();
}

bool ReadUninstallLog() {
    std::vector<std::string> args = SplitCommandLine(GetCommandLineA());
    args.erase(args.begin());
    return ReadUninstallLog(args);
}

// ---- progress ----

namespace {

// The window's messages are handled at most this often, still quicker than a person notices: per
// entry, or even every 15 ms, the look at the queue (a millisecond under Wine on a busy machine)
// cost more than a twentieth of the files phase on a large package.
constexpr ULONGLONG MessageInterval = 50;
// The bar moves at most this often: each move repaints it, a round trip to the display of about
// two milliseconds under Wine.
constexpr ULONGLONG ProgressInterval = 100;
ULONGLONG LastMessages = 0;
ULONGLONG LastProgress = 0;
int EntriesDone = 0;

void BeginPhase(const std::string& text, int count) {
    if (RemovalView)
        RemovalView->ShowPhase(text, count);
    EntriesDone = 0;
    LastMessages = LastProgress = GetTickCount64();
    Application.ProcessMessages();
}

void NextEntry() {
    ++EntriesDone;
    const ULONGLONG now = GetTickCount64();
    if (now - LastMessages < MessageInterval)
        return;
    LastMessages = now;
    if (RemovalView && now - LastProgress >= ProgressInterval) {
        LastProgress = now;
        RemovalView->ShowProgress(EntriesDone);
    }
    Application.ProcessMessages();
}

int CountOf(const std::unique_ptr<TStringList>& list) {
    return list ? list->Count() : 0;
}

const std::vector<std::string>& ItemsOf(const std::unique_ptr<TStringList>& list) {
    static const std::vector<std::string> none;
    return list ? list->Items : none;
}

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// The resolved forms (ResolvePath) of the paths of a list that the path rule allows, made at the
// first look-up.
class TResolvedPaths {
public:
    explicit TResolvedPaths(const std::unique_ptr<TStringList>& list) : List(list) {}
    // Whether the list names the resolved path, ignoring case.
    bool Holds(const std::string& path) {
        if (!Made) {
            for (const std::string& item : ItemsOf(List))
                if (IsSafePath(item))
                    Paths.insert(AnsiUpperCase(ResolvePath(item)));
            Made = true;
        }
        return !Paths.empty() && Paths.count(AnsiUpperCase(path)) > 0;
    }

private:
    const std::unique_ptr<TStringList>& List;
    std::unordered_set<std::string> Paths;
    bool Made = false;
};

} // namespace

// ---- registry ----

namespace {

// The state of one restoration run.
class TRegRestore {
public:
    TRegRestore() { Registry.LazyWrite = false; }

    void Run() {
        BeginPhase("Удаление записей в системном реестре...", CountOf(LoggedRegLines));
        // The counts as they stand before this run changes any: the files phase keeps the files
        // they name, but for a count that this run's own line took to zero with the file.
        LoadSharedDLLs();
        CountsKey = CountsKeyName();
        DeleteUninstallEntry();
        // Group by group from the last to the first, each group in its own order: when two
        // entries wrote one value, the first one's old data is written back last.
        const std::vector<std::string>& lines = ItemsOf(LoggedRegLines);
        std::vector<size_t> starts;
        for (size_t i = 0; i < lines.size(); ++i) {
            const LogFormat::TLogKind kind = LogFormat::ParseLine(lines[i]).Kind;
            if (i == 0 || kind == LogFormat::lkRegOpenKey || kind == LogFormat::lkRegCreateKey ||
                kind == LogFormat::lkRegSharedIncrement ||
                LogFormat::ParseLine(lines[i - 1]).Kind == LogFormat::lkRegSharedIncrement)
                starts.push_back(i);
        }
        for (size_t g = starts.size(); g-- > 0;) {
            const size_t end = g + 1 < starts.size() ? starts[g + 1] : lines.size();
            // A group that does not begin with a key line has no key to work in.
            KeyOpened = false;
            KeyRefused = false;
            OldValue.clear();
            for (size_t i = starts[g]; i < end; ++i) {
                NextEntry();
                HandleLine(lines[i]);
            }
            Flush(true);
        }
    }

private:
    void DeleteUninstallEntry() {
        if (UninstallEntryKey.empty())
            return;
        // One key name: a damaged name must not reach the uninstall key itself.
        if (!LogFormat::IsSafeKeyName(UninstallEntryKey)) {
            AddFault(FaultRegistry, UninstallEntryKey);
            return;
        }
        const std::string key =
            "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + UninstallEntryKey;
        try {
            Registry.SetRootKey(HKEY_LOCAL_MACHINE);
            if (Registry.KeyExists(key))
                Registry.DeleteKey(key);
        } catch (const Exception&) {
        }
    }

    void HandleLine(const std::string& text) {
        const LogFormat::TLogLine line = LogFormat::ParseLine(text);
        try {
            switch (line.Kind) {
            case LogFormat::lkRegOpenKey:
            case LogFormat::lkRegCreateKey:
                OpenKeyLine(line);
                break;
            case LogFormat::lkRegOldValue:
                OldValue = line.Value;
                break;
            case LogFormat::lkRegWriteValue:
                WriteValueLine(line.Value);
                break;
            case LogFormat::lkRegSharedIncrement:
                SharedFile(line.Value);
                break;
            default:
                break;
            }
        } catch (const Exception&) {
            AddFault(FaultRegistry, line.Value);
        }
    }

    void Flush(bool withFault) {
        if (!KeyOpened)
            return;
        KeyOpened = false;
        if (KeyCreated && KeyIsEmpty(Registry)) {
            const std::string path = Registry.CurrentPath();
            Registry.CloseKey();
            if (!Registry.DeleteKey("\\" + path) && withFault)
                AddFault(FaultRegistry, path);
        } else {
            Registry.CloseKey();
        }
    }

    void OpenKeyLine(const LogFormat::TLogLine& line) {
        Flush(true);
        OldValue.clear();
        KeyRefused = false;
        KeyCreated = line.Kind == LogFormat::lkRegCreateKey;
        LogFormat::TKeyLine key;
        // Only the roots the installer writes, and 0 for a root it did not know: another number
        // is a damaged line, whose values must not go to the machine's root instead.
        const bool parsed = LogFormat::ParseKeyLine(line.Value, key) && !HasNul(key.Key);
        const HKEY root = key.Root == 0 ? HKEY_LOCAL_MACHINE : LogFormat::RootOfNumber(key.Root);
        if (!parsed || !root) {
            AddFault(FaultRegistry, line.Value);
            return;
        }
        // An empty path would be the root itself: the installer never writes one.
        if (key.Key.empty())
            return;
        Registry.SetRootKey(root);
        KeyOpened = Registry.OpenKey("\\" + key.Key, false);
        // The installer changes the counts only through their own lines: a key line that reaches
        // their key, by whatever spelling the registry reads as it, changes nothing.
        if (KeyOpened && SameKeyName(KeyObjectName(Registry.CurrentKey()), CountsKey)) {
            Registry.CloseKey();
            KeyOpened = false;
            KeyRefused = true;
            AddFault(FaultRegistry, line.Value);
        }
    }

    static std::wstring CountsKeyName() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDLLsKey, 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return L"";
        std::wstring name = KeyObjectName(key);
        RegCloseKey(key);
        return name;
    }

    void WriteValueLine(const std::string& name) {
        if (!KeyOpened) {
            if (KeyRefused)
                AddFault(FaultRegistry, name);
            OldValue.clear();
            return;
        }
        const std::string old = OldValue;
        OldValue.clear();
        if (HasNul(name)) {
            AddFault(FaultRegistry, name);
            return;
        }
        const bool restore = old.find_first_not_of(" \t") != std::string::npos;
        const std::string oldName = old.substr(0, old.find(','));
        // The installer writes an old value's line and its write line under one name: a pair of
        // two names (lines swapped or damaged) would put one value's data under another's name.
        if (restore && (HasNul(oldName) || !SameValueName(oldName, name))) {
            AddFault(FaultOldValue, oldName);
            return;
        }
        if (Registry.ValueExists(name) && !Registry.DeleteValue(name))
            AddFault(FaultRegistry, name);
        if (!restore)
            return;
        LogFormat::TOldValue value;
        try {
            if (!LogFormat::ParseOldValue(old, value) || HasNul(value.Name))
                throw Exception("bad old value");
            Registry.WriteRaw(value.Name, value.Type, value.Data);
        } catch (const Exception&) {
            AddFault(FaultOldValue, oldName);
        }
    }

    // The count of a shared file: lowered, and at zero the file goes when the user agrees.
    void SharedFile(const std::string& path) {
        Flush(false);
        if (!IsSafePath(path)) {
            AddFault(FaultFile, path);
            return;
        }
        Registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!Registry.OpenKey(std::string("\\") + SharedDLLsKey, false))
            return;
        DWORD type = REG_NONE;
        std::vector<unsigned char> data;
        bool exists = false;
        try {
            exists = Registry.ReadRaw(path, type, data);
        } catch (const Exception&) {
            exists = Registry.ValueExists(path);
            type = REG_NONE;
        }
        if (!exists) {
            Registry.CloseKey();
            return;
        }
        uint32_t count = 0;
        if ((type == REG_DWORD || type == REG_BINARY) && data.size() == 4)
            count = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
        if (count > 0)
            --count;
        if (count != 0) {
            data = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                    static_cast<unsigned char>(count >> 16),
                    static_cast<unsigned char>(count >> 24)};
            try {
                Registry.WriteRaw(path, type, data);
            } catch (const Exception&) {
                AddFault(FaultRegistry, path);
            }
            Registry.CloseKey();
            return;
        }
        // The count is named by the log's text, as the installer wrote both; the file is the one
        // the system reaches by it.
        const std::string file = ResolvePath(path);
        // Another product still counts the file under another spelling: only the log's own count
        // goes.
        if (CountedElsewhere(path, file, Registry)) {
            if (!Registry.DeleteValue(path))
                AddFault(FaultRegistry, path);
            Registry.CloseKey();
            return;
        }
        const TSharedFileAnswer answer = AskDeleteShared(path);
        if (answer == saYes || answer == saYesToAll) {
            if (!Registry.DeleteValue(path))
                AddFault(FaultRegistry, path);
            Registry.CloseKey();
            ReleaseSharedName(path, file);
            if (Controls.Holds(file))
                RegisterOCX(file, rmUnregister);
            if (Libraries.Holds(file))
                RegisterTLB(file, rmUnregister);
            DeleteOrScheduleFile(file, path);
        } else {
            Registry.CloseKey();
        }
    }

    TRegistry Registry;
    bool KeyOpened = false;
    // The last key line reached the counts' key: its value lines are faults.
    bool KeyRefused = false;
    std::wstring CountsKey;
    bool KeyCreated = false;
    std::string OldValue;
    TResolvedPaths Controls{LoggedOCX};
    TResolvedPaths Libraries{LoggedTLB};
};

} // namespace

void RestoreRegistry() {
    TRegRestore restore;
    restore.Run();
}

// ---- files, folders, shortcuts ----

std::string OwnExePath() {
    // The program's file does not move while it runs.
    static const std::string own = [] {
        std::vector<char> buffer(MAX_PATH);
        for (;;) {
            const DWORD n =
                GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            // Windows starts the uninstaller by the short path of its uninstall entry; the log
            // names it by its long one.
            if (n < buffer.size())
                return ResolvePath(std::string(buffer.data(), n));
            buffer.resize(buffer.size() * 2);
        }
    }();
    return own;
}

bool IsOwnFile(const std::string& path) {
    const std::string& own = OwnExePath();
    return path.size() == own.size() && AnsiSameText(path, own);
}

bool IsWinNT() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

namespace {

bool IsGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Deletes an existing file; false (with the system's error) when it stays.
bool DeleteExisting(const std::string& path) {
    if (DeleteFileA(path.c_str()))
        return true;
    return IsGone(GetLastError());
}

bool EndsWithText(const std::string& text, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && AnsiSameText(text.substr(text.size() - n), tail);
}

// Whether dir is the folder or one of the folders above it, comparing whole parts without
// regard to case; a trailing backslash does not count.
bool IsFolderOf(const std::string& dir, const std::string& of) {
    if (of.empty())
        return false;
    const std::string a = ExcludeTrailingBackslash(dir);
    const std::string b = ExcludeTrailingBackslash(of);
    if (a.empty() || a.size() > b.size() || !AnsiSameText(a, b.substr(0, a.size())))
        return false;
    return a.size() == b.size() || b[a.size()] == '\\';
}

} // namespace

void DeleteOrScheduleFile(const std::string& path, const std::string& logged) {
    if (IsOwnFile(path)) {
        if (!FileExists(path))
            return;
        if (IsWinNT()) {
            MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        } else {
            char shortPath[512];
            const DWORD n = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath - 1);
            if (n > 0 && n < sizeof shortPath - 1)
                WritePrivateProfileStringA("Rename", "NUL", shortPath,
                                           (GetWindowsDir() + "wininit.ini").c_str());
        }
        return;
    }
    // No file there is no failure, and a folder is no file: nothing happens to either. A
    // read-only file goes all the same.
    if (!DeleteFileClearingReadOnly(path)) {
        const DWORD error = GetLastError();
        if (IsGone(error) || error == ERROR_INVALID_NAME || !FileExists(path))
            return;
        AddFault(FaultFile, logged);
    }
    // The help file's index, only for a name that ends in ".hlp".
    if (EndsWithText(path, ".HLP")) {
        const std::string index = path.substr(0, path.size() - 4) + ".GID";
        if (FileExists(index) && !DeleteExisting(index))
            AddFault(FaultFile, index);
    }
}

void RemoveLoggedFiles() {
    BeginPhase("Удаление файлов...", CountOf(LoggedFiles));
    // Taken before the registry phase; a files phase on its own takes it now.
    if (!SharedNames)
        LoadSharedDLLs();
    WinDir = GetWindowsDir();
    TResolvedPaths controls(LoggedOCX), libraries(LoggedTLB);
    for (const std::string& logged : ItemsOf(LoggedFiles)) {
        NextEntry();
        if (!IsSafePath(logged)) {
            AddFault(FaultFile, logged);
            continue;
        }
        const std::string path = ResolvePath(logged);
        if (IsOwnFile(path)) {
            UninstallerDir = ExcludeTrailingBackslash(ExtractFilePath(path));
        } else if (SharedDLLIndex(path) < 0) {
            // A component that goes takes its registration with it: left behind, it would name
            // a file that is no more.
            if (controls.Holds(path) && FileExists(path))
                RegisterOCX(path, rmUnregister);
            if (libraries.Holds(path) && FileExists(path))
                RegisterTLB(path, rmUnregister);
            DeleteOrScheduleFile(path, logged);
        }
    }
    if (!UninstallLogName.empty() && !DeleteExisting(UninstallLogName))
        AddFault(FaultFile, UninstallLogName);
}

void RemoveLoggedDirs() {
    BeginPhase("Удаление каталогов...", CountOf(LoggedDirs));
    const std::vector<std::string>& dirs = ItemsOf(LoggedDirs);
    for (size_t i = dirs.size(); i-- > 0;) {
        NextEntry();
        const std::string& logged = dirs[i];
        if (!IsSafePath(logged)) {
            AddFault(FaultDir, logged);
            continue;
        }
        const std::string dir = ResolvePath(logged);
        const std::string netFile = IncludeTrailingBackslash(dir) + "pdoxusrs.net";
        if (FileExists(netFile) && !DeleteExisting(netFile))
            AddFault(FaultFile, netFile);
        if (IsFolderOf(dir, UninstallerDir))
            continue;
        // A folder that is gone already is no failure; a read-only one goes all the same.
        if (!RemoveDirClearingReadOnly(dir) && DirectoryExists(dir))
            AddFault(FaultDir, logged);
    }
}

namespace {

void RemoveLinkFile(const std::string& path, const std::string& name) {
    if (FileExists(path) && !DeleteExisting(path))
        AddFault(FaultLink, name);
}

std::string WithExtension(const std::string& path, const char* ext) {
    const std::string current = ExtractFileExt(path);
    return path.substr(0, path.size() - current.size()) + ext;
}

// The file name of a logged path as the log spells it.
std::string LoggedName(const std::string& logged) {
    const size_t separator = logged.find_last_of("\\/");
    return separator == std::string::npos ? logged : logged.substr(separator + 1);
}

} // namespace

void RemoveShellLinks() {
    BeginPhase("Удаление ярлыков...", CountOf(LoggedShellLinks));
    for (const std::string& logged : ItemsOf(LoggedShellLinks)) {
        NextEntry();
        if (!IsSafePath(logged)) {
            AddFault(FaultLink, logged);
            continue;
        }
        const std::string path = ResolvePath(logged);
        // The installer logs only the shortcuts it made; another file, a shared one among them,
        // is no shortcut line's to remove.
        if (!EndsWithText(path, ".lnk") && !EndsWithText(path, ".pif")) {
            AddFault(FaultLink, LoggedName(logged));
            continue;
        }
        RemoveLinkFile(path, LoggedName(logged));
        const std::string twin = WithExtension(path, ".pif");
        RemoveLinkFile(twin, ExtractFileName(twin));
    }
}

void RemoveShellFolders() {
    BeginPhase("Удаление папок...", CountOf(LoggedShellFolders));
    // Last to first: a folder made inside another one goes before it.
    const std::vector<std::string>& dirs = ItemsOf(LoggedShellFolders);
    for (size_t i = dirs.size(); i-- > 0;) {
        NextEntry();
        if (!IsSafePath(dirs[i])) {
            AddFault(FaultDir, dirs[i]);
            continue;
        }
        const std::string dir = ResolvePath(dirs[i]);
        if (DirectoryExists(dir))
            RemoveDirectoryA(dir.c_str());
    }
}
