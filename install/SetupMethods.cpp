#include "SetupMethods.h"

#include "Barrier.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
#include "LogFormat.h"
#include "Main.h"
#include "PackTools.h"
#include "ReadINI.h"
#include "Registry.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tools.h"
#include "VersionInfo.h"
#include "ActiveXReg.h"

#include <shlobj.h>

#include <algorithm>
#include <map>
#include <vector>

HKEY RootKeyFromName(const std::string& text) {
    struct Row {
        const char* name;
        HKEY root;
    };
    static const Row rows[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCU", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", HKEY_USERS},
        {"HKU", HKEY_USERS},
    };
    const std::string first = ExtractWord(1, text, "\\");
    for (const Row& row : rows)
        if (SameText(first, row.name))
            return row.root;
    return nullptr;
}

std::string FatalErrorText(uint8_t code, const std::string& arg) {
    switch (code) {
    case ErrCreateDir:
        return "Невозможно создать каталог " + arg;
    case ErrArchive:
        return arg;
    case ErrPackMissing:
        return "Библиотека " + arg + " не найдена на первом дистрибутивном диске";
    case ErrPackFailed:
        return "Ошибка при выполнении библиотеки " + arg;
    case ErrKeyCreate:
        return "Невозможно создать в ключ реестра " + arg;
    case ErrKeyOpen:
        return "Невозможно открыть в ключ реестра " + arg;
    case ErrValueWrite:
        return "Ошибка записи в ключ реестра " + arg;
    case ErrNoScript:
        return "Нет описания процедуры установки";
    default:
        return "";
    }
}

void FatalError(uint8_t code, const std::string& arg) {
    if (code != ErrSilent && !InstallRun.FCancelled)
        Application.MsgBox(FatalErrorText(code, arg),
                           "Фатальная ошибка. Продолжение установки невозможно.",
                           MB_OK | MB_ICONSTOP);
    RollbackInstallation();
    FreeScript();
    Application.Terminate();
    throw EAbortProgram();
}

void CheckCancelled() {
    if (InstallRun.FCancelled)
        FatalError(ErrSilent, "");
}

bool ParentDirExists(const std::string& path) {
    const int words = WordCount(path, "\\");
    if (words == 0)
        return false;
    // Cut just after the (words - 1)-th backslash, counting every backslash.
    std::string parent;
    int seen = 0;
    for (size_t i = 0; i < path.size() && seen < words - 1; ++i)
        if (path[i] == '\\' && ++seen == words - 1)
            parent = path.substr(0, i + 1);
    return !parent.empty() && DirectoryExists(parent);
}

namespace {

// The levels of a folder path below its root: the root is a drive ("C:") or the share of a network
// path ("\\server\share"), which is taken as existing. False for a path with neither.
bool PathLevels(const std::string& path, std::string& root, std::vector<std::string>& levels) {
    levels.clear();
    root = ExtractFileDrive(path);
    if (root.empty())
        return false;
    const std::string rest = path.substr(root.size());
    std::string level = root;
    const int words = WordCount(rest, "\\");
    for (int w = 1; w <= words; ++w) {
        level += '\\';
        level += ExtractWord(w, rest, "\\");
        levels.push_back(level);
    }
    return true;
}

bool IsNetworkRoot(const std::string& root) {
    return root.size() > 2 && root[0] == '\\';
}

} // namespace

void ForceDirectoriesLogged(const std::string& path, bool log) {
    std::string root;
    std::vector<std::string> levels;
    if (!PathLevels(path, root, levels))
        FatalError(ErrCreateDir, path);
    // A drive is a level of its own; a share is taken as there.
    if (!IsNetworkRoot(root))
        levels.insert(levels.begin(), root);
    for (const std::string& level : levels) {
        if (DirectoryExists(level))
            continue;
        if (log)
            InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkDir, level));
        if (!CreateDirectoryA(level.c_str(), nullptr))
            FatalError(ErrCreateDir, level);
        InstallRun.CreatedDirs.Add(level);
    }
}

void CreateDirectories() {
    if (!DirPaths || DirPaths->Count() == 0)
        return;
    std::vector<std::string> sorted = DirPaths->Items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return AnsiCompareText(a, b) < 0;
    });
    for (const std::string& dir : sorted) {
        if (dir.find("::") != std::string::npos || DirectoryExists(dir))
            continue;
        if (!ParentDirExists(dir)) {
            ForceDirectoriesLogged(dir, true);
            continue;
        }
        InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkDir, dir));
        if (!CreateDirectoryA(dir.c_str(), nullptr))
            FatalError(ErrCreateDir, dir);
        InstallRun.CreatedDirs.Add(dir);
    }
    if ((InstallRun.BDEMode & bmFiles) && !ParentDirExists(BDEDir))
        ForceDirectoriesLogged(BDEDir, false);
    InstallRun.FDonePhases |= ipDirs;
}

bool CanCreatePath(const std::string& path) {
    std::string root;
    std::vector<std::string> levels;
    if (WordCount(path, "\\") == 0)
        return true;
    if (!PathLevels(path, root, levels))
        return false;
    if (!IsNetworkRoot(root))
        levels.insert(levels.begin(), root);
    std::vector<std::string> made;
    bool ok = true;
    for (const std::string& level : levels) {
        const std::string folder = IncludeTrailingBackslash(level);
        if (DirectoryExists(folder))
            continue;
        if (!CreateDirectoryA(folder.c_str(), nullptr)) {
            ok = false;
            break;
        }
        made.push_back(folder);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveDirectoryA(it->c_str());
    return ok;
}

namespace {

// The file entries' index lives while the data archive is read.
struct TFileIndexScope {
    TFileIndexScope() { BuildFileIndex(); }
    ~TFileIndexScope() { DropFileIndex(); }
    TFileIndexScope(const TFileIndexScope&) = delete;
    TFileIndexScope& operator=(const TFileIndexScope&) = delete;
};

} // namespace

void UnpackAllFiles() {
    const TFileIndexScope index;
    OpenDataArchive();
    for (;;) {
        const int result = ReadNextHeader();
        // A cancel, at a prompt for the next volume or between members, is rolled back.
        CheckCancelled();
        if (result >= 2) {
            // Past the last member the library says so; anything else is a damaged archive.
            if (result != ERAR_END_ARCHIVE)
                FatalError(ErrArchive,
                           "Ошибка чтения сжатого файла " + ExtractFileName(DataArchiveName));
            break;
        }
        ExtractCurrentFile();
    }
    CloseDataArchive();
    View().ShowProgress();
    // The data archive is the last one read: its password is not needed any more.
    SecureZeroMemory(ArchivePassword.data(), ArchivePassword.size());
    ArchivePassword.clear();
}

// ---- RunLib packs ----

namespace {

using TShouldBeProc = int32_t(WINAPI*)(const char* packDir);
using TInstallProc = unsigned char(WINAPI*)(const char* packDir);

template <class T> T ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Pack libraries are loaded by their full path; what they import is looked for beside them.
HMODULE LoadPackLibrary(const std::string& path) {
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A new folder of its own for one pack, inside the run's temporary folder: an existing folder is
// never reused, so a pack never meets files it did not bring.
std::string MakePackFolder() {
    const std::string base =
        InstallRun.InstallDatDir.empty() ? GetTempDir() : InstallRun.InstallDatDir;
    std::string folder = base + "Run";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH];
        if (GetTempFileNameA(base.c_str(), "Run", 0, name) == 0)
            break;
        DeleteFileA(name);
        folder = name;
        if (CreateDirectoryA(name, nullptr))
            return folder;
    }
    FatalError(ErrCreateDir, folder);
}

} // namespace

void ClearAndRemoveFolder(const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string full = dir + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A link to a folder elsewhere goes, never what it points to.
                if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    RemoveDirClearingReadOnly(full);
                else
                    ClearAndRemoveFolder(full);
                continue;
            }
            DeleteFileClearingReadOnly(full);
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    RemoveDirClearingReadOnly(dir);
}

namespace {

// "station\desktop" of the installer's own thread, so that a pack's program comes up where the
// installer's window is.
std::string ThreadDesktopName() {
    char desktop[256] = {};
    char station[256] = {};
    DWORD needed = 0;
    HDESK d = GetThreadDesktop(GetCurrentThreadId());
    if (!d || !GetUserObjectInformationA(d, UOI_NAME, desktop, sizeof desktop - 1, &needed))
        return "";
    HWINSTA w = GetProcessWindowStation();
    if (w && GetUserObjectInformationA(w, UOI_NAME, station, sizeof station - 1, &needed))
        return std::string(station) + "\\" + desktop;
    return desktop;
}

// Waits for the program to end; false when the wait itself failed, so the program may still run.
// Messages sent to the installer's windows are answered meanwhile (a program that broadcasts one
// would otherwise wait for the installer forever); nothing else of the queue is handled, so no
// button of the wizard acts before the program has ended.
bool WaitForProgram(HANDLE process) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1)
            return woken == WAIT_OBJECT_0;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Starts the pack's program by its full path; its process, or nullptr when it cannot be started.
HANDLE StartPackProgram(const std::string& program) {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    std::string desktop = ThreadDesktopName();
    startup.lpDesktop = desktop.empty() ? nullptr : desktop.data();
    // The quoted path alone: a blank in the folder cannot make another program start.
    std::string commandLine = "\"" + program + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr,
                        RunLibTempDir.c_str(), &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Whether the pack runs: without Should.Dll it does; with it only when its "ShouldBe" answers 1.
bool PackShouldRun() {
    const std::string plugin = RunLibTempDir + "\\Should.Dll";
    if (!FileExists(plugin))
        return true;
    HMODULE module = LoadPackLibrary(plugin);
    if (!module)
        return false;
    bool run = false;
    if (auto shouldBe = ExportOf<TShouldBeProc>(module, "ShouldBe")) {
        const std::string dir = RunLibTempDir + "\\";
        run = shouldBe(dir.c_str()) == 1;
    }
    FreeLibrary(module);
    return run;
}

// The pack's library's "Install", called with the pack's folder; its lowest byte is the answer.
bool RunPackLibrary(const std::string& library) {
    HMODULE module = LoadPackLibrary(library);
    if (!module)
        return false;
    bool done = false;
    if (auto install = ExportOf<TInstallProc>(module, "Install"))
        done = install(RunLibTempDir.c_str()) != 0;
    FreeLibrary(module);
    return done;
}

} // namespace

bool PackProgramFailed(HANDLE process, const TRunEntry& entry) {
    // An exit code read before the end is no answer (it reads as STILL_ACTIVE, 259).
    if (!WaitForProgram(process))
        return true;
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code))
        return true;
    return code < static_cast<uint32_t>(entry.ExitMin) ||
           code > static_cast<uint32_t>(entry.ExitMax);
}

void RunLibraries() {
    for (const TRunEntry& entry : RunLibs) {
        const std::string arc = SourceDir + entry.Pack;
        if (!FileExists(arc))
            FatalError(ErrPackMissing, arc);
        RunLibTempDir = MakePackFolder();
        ExtractArchive(arc, RunLibTempDir, nullptr);
        bool failed = false;
        if (PackShouldRun()) {
            const std::string target = RunLibTempDir + "\\" + entry.Target;
            if (entry.IsExe) {
                const HANDLE process = StartPackProgram(target);
                failed = !process || PackProgramFailed(process, entry);
                if (process)
                    CloseHandle(process);
            } else {
                failed = !RunPackLibrary(target);
            }
        }
        // A failed pack's files go too: the rollback knows nothing of them.
        ClearAndRemoveFolder(RunLibTempDir);
        if (failed)
            FatalError(ErrPackFailed, arc);
    }
}

// ---- Script preparation and old-file removal ----

void ExpandScriptMacros() {
    // Folder macros read DirPaths: it is expanded first, so the later lists see its final folders.
    if (DirPaths)
        for (std::string& dir : DirPaths->Items)
            dir = ExpandMacros(dir);
    // The whole expansion is kept: a cut one would name another folder.
    for (TFileEntry& entry : FileEntries)
        entry.TargetDir = NormalDir(ExpandMacros(entry.TargetDir));
    if (FilesToRemove)
        for (std::string& file : FilesToRemove->Items)
            file = ExpandMacros(file);
}

namespace {

// A drive path ("C:\...") or a network one ("\\server\..."): a relative name would be taken from
// whatever the current folder happens to be.
bool IsAbsolutePath(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\')
        return true;
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

} // namespace

void RemoveOldFiles() {
    if (FilesToRemove)
        for (const std::string& file : FilesToRemove->Items)
            if (IsAbsolutePath(file) && FileExists(file))
                DeleteFileClearingReadOnly(file);
    InstallRun.FDonePhases |= ipOldFiles;
}

std::string ExpandLine(const std::string& Line) {
    return ExpandMacros(Line);
}

// ---- Registry writer ----

namespace {

using TBytes = std::vector<unsigned char>;

// The new data of an entry by the first character of its type: "S" expanded text, "D" a 32-bit
// number ("$" hexadecimal), "B" hex bytes joined by "."; false for "D" text that is no number.
// type is REG_NONE for any other character: nothing is written.
bool NewRegData(const TRegEntry& entry, DWORD& type, TBytes& data) {
    type = REG_NONE;
    data.clear();
    const char kind = entry.ValueType.empty() ? '\0' : entry.ValueType[0];
    if (kind == 'S') {
        const std::string text = ExpandMacros(entry.Value);
        type = REG_SZ;
        data.assign(text.begin(), text.end());
        data.push_back(0);
    } else if (kind == 'D') {
        int32_t number = 0;
        if (!TryStrToInt(entry.Value, number))
            return false;
        const auto u = static_cast<uint32_t>(number);
        type = REG_DWORD;
        data = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    } else if (kind == 'B') {
        type = REG_BINARY;
        const int words = WordCount(entry.Value, ".");
        for (int w = 1; w <= words; ++w) {
            std::string word = ExtractWord(w, entry.Value, ".");
            if (!word.empty() && word[0] == '$')
                word.erase(0, 1);
            int32_t number = 0;
            // A word that is no hex number is byte 0.
            if (!TryStrToInt("$" + word, number))
                number = 0;
            data.push_back(static_cast<unsigned char>(number));
        }
    }
    return true;
}

// The missing levels above a key that is to be created, shortest first.
std::vector<std::string> MissingParents(TRegistry& registry, const std::string& key) {
    std::vector<std::string> missing;
    std::string level;
    const int words = WordCount(key, "\\");
    for (int w = 1; w < words; ++w) {
        if (w > 1)
            level += '\\';
        level += ExtractWord(w, key, "\\");
        std::string fromRoot = "\\";
        fromRoot += level;
        if (!missing.empty() || !registry.KeyExists(fromRoot))
            missing.push_back(level);
    }
    return missing;
}

} // namespace

void WriteRegistry() {
    TRegistry registry;
    registry.LazyWrite = false;
    for (const TRegEntry& entry : RegEntries) {
        if (!entry.Root) {
            InstallRun.UninstallLog.Add(
                LogFormat::KeyLine(LogFormat::lkRegCreateKey, entry.Key, entry.Root));
            FatalError(ErrKeyCreate, entry.Key);
        }
        registry.SetRootKey(entry.Root);
        const std::string path = "\\" + entry.Key;
        TWrittenRegValue undo;
        undo.Root = entry.Root;
        undo.Key = entry.Key;
        undo.ValueName = entry.ValueName;
        if (registry.KeyExists(path)) {
            InstallRun.UninstallLog.Add(
                LogFormat::KeyLine(LogFormat::lkRegOpenKey, entry.Key, entry.Root));
            if (!registry.OpenKey(path, false))
                FatalError(ErrKeyOpen, entry.Key);
            bool read = true;
            try {
                undo.Existed = registry.ReadRaw(entry.ValueName, undo.OldType, undo.OldData);
            } catch (const Exception&) {
                read = false;
            }
            // A value whose data cannot be read could not be put back.
            if (!read)
                FatalError(ErrValueWrite, entry.Key + "\\" + entry.ValueName);
            if (undo.Existed)
                InstallRun.UninstallLog.Add(
                    LogFormat::OldValueLine(entry.ValueName, undo.OldType, undo.OldData));
        } else {
            // The rollback removes the levels above the key that this run makes, deepest first,
            // each while it is empty: they are recorded as values that did not exist in a key
            // that was created.
            for (const std::string& level : MissingParents(registry, entry.Key)) {
                TWrittenRegValue parent;
                parent.Root = entry.Root;
                parent.Key = level;
                parent.KeyCreated = true;
                InstallRun.WrittenRegValues.push_back(parent);
            }
            undo.KeyCreated = true;
            InstallRun.WrittenRegValues.push_back(undo);
            InstallRun.UninstallLog.Add(
                LogFormat::KeyLine(LogFormat::lkRegCreateKey, entry.Key, entry.Root));
            if (!registry.OpenKey(path, true))
                FatalError(ErrKeyCreate, entry.Key);
        }
        if (!undo.KeyCreated)
            InstallRun.WrittenRegValues.push_back(undo);
        const std::string valuePath = entry.Key + "\\" + entry.ValueName;
        DWORD type = REG_NONE;
        TBytes data;
        if (!NewRegData(entry, type, data))
            FatalError(ErrValueWrite, valuePath);
        InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkRegWriteValue, entry.ValueName));
        bool written = true;
        try {
            if (undo.Existed && !registry.DeleteValue(entry.ValueName))
                written = false;
            else if (type != REG_NONE)
                registry.WriteRaw(entry.ValueName, type, data);
        } catch (const Exception&) {
            written = false;
        }
        if (!written)
            FatalError(ErrValueWrite, valuePath);
        registry.CloseKey();
    }
}

// ---- Shortcuts and Start-menu folders ----

namespace {

// The current user's folder of the kind of an all-users folder; -1 for any other code.
int UserFolderOf(int folder) {
    switch (folder) {
    case CSIDL_COMMON_PROGRAMS:
        return CSIDL_PROGRAMS;
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return CSIDL_DESKTOP;
    case CSIDL_COMMON_STARTUP:
        return CSIDL_STARTUP;
    case CSIDL_COMMON_STARTMENU:
        return CSIDL_STARTMENU;
    default:
        return -1;
    }
}

std::string SpecialFolder(int folder) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(Application.Handle, folder, &list)) || !list)
        return "";
    char path[1024] = {};
    const bool found = SHGetPathFromIDListA(list, path) != FALSE;
    CoTaskMemFree(list);
    return found ? std::string(path) : std::string();
}

// Creates every missing level of path, from the top, each added to CreatedShellFolders.
void ForceShellFolders(const std::string& path) {
    std::string root;
    std::vector<std::string> levels;
    if (!PathLevels(ExcludeTrailingBackslash(path), root, levels))
        return;
    for (const std::string& level : levels) {
        if (DirectoryExists(level))
            continue;
        if (!CreateDirectoryA(level.c_str(), nullptr))
            return;
        InstallRun.CreatedShellFolders.Add(level);
    }
}

std::wstring AnsiToWide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

template <class T> struct TComRef {
    T* Ptr = nullptr;
    ~TComRef() {
        if (Ptr)
            Ptr->Release();
    }
};

} // namespace

namespace {

// While the shortcuts are made, each special folder is looked up once: under Wine every look-up
// reads the shell's folder keys again, which costs more than writing a shortcut.
std::map<int, std::string>* FolderCache = nullptr;

struct TFolderCacheScope {
    std::map<int, std::string> Paths;
    TFolderCacheScope() { FolderCache = &Paths; }
    ~TFolderCacheScope() { FolderCache = nullptr; }
};

} // namespace

std::string ShellFolderPath(int Folder) {
    if (FolderCache) {
        const auto found = FolderCache->find(Folder);
        if (found != FolderCache->end())
            return found->second;
    }
    std::string path = SpecialFolder(Folder);
    const int user = UserFolderOf(Folder);
    if (user >= 0 && (path.empty() || !DirectoryExists(path)))
        path = SpecialFolder(user);
    path = NormalDir(path);
    if (FolderCache)
        (*FolderCache)[Folder] = path;
    return path;
}

bool ShellFolderExists(int Folder, const std::string& Sub) {
    const std::string base = ShellFolderPath(Folder);
    return !base.empty() && DirectoryExists(base + Sub);
}

std::string CreateShellFolder(int Folder, const std::string& Sub) {
    const std::string base = ShellFolderPath(Folder);
    if (base.empty())
        return "";
    const std::string path = base + Sub;
    ForceShellFolders(path);
    return DirectoryExists(path) ? path : std::string();
}

std::string CreateShellLink(int Folder, const std::string& Sub, const std::string& Target,
                            const std::string& Args, const std::string& Name,
                            const std::string& WorkDir, const std::string& IconFile,
                            int IconIndex) {
    const std::string base = ShellFolderPath(Folder);
    if (base.empty())
        return "";
    // Not undone: COM stays ready for the rest of the run.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TComRef<IShellLinkA> link;
    TComRef<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link.Ptr))) ||
        FAILED(link.Ptr->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.Ptr))))
        return "";
    link.Ptr->SetPath(Target.c_str());
    if (!IsBlank(Args))
        link.Ptr->SetArguments(Args.c_str());
    if (!IsBlank(Name))
        link.Ptr->SetDescription(Name.c_str());
    if (!IsBlank(WorkDir))
        link.Ptr->SetWorkingDirectory(WorkDir.c_str());
    if (!IsBlank(IconFile))
        link.Ptr->SetIconLocation(IconFile.c_str(), IconIndex);
    const std::string dir = NormalDir(base + Sub);
    if (!DirectoryExists(dir))
        ForceShellFolders(dir);
    const std::string path = dir + Name + ".lnk";
    if (FAILED(file.Ptr->Save(AnsiToWide(path).c_str(), TRUE)))
        return "";
    InstallRun.CreatedShellLinks.Add(path);
    return path;
}

bool ServerOlderThanScript(const std::string& file, const std::string& serverVersion) {
    const int32_t index = FindFileIndex(file, false); // -1: no requirement
    if (index < 0)
        return false;
    const std::string required =
        VersionRequirement(FileEntries[static_cast<size_t>(index)].VersionSpec);
    return !required.empty() && CompareVersions(serverVersion, required) < 0;
}

bool ComponentRegistered(const std::string& Line, bool CheckVersion) {
    return ComponentRegistered(Line, CheckVersion, ServerOlderThanScript);
}

namespace {

// The FileVersion text of a file; empty without version information.
std::string FileVersionOf(const std::string& path) {
    const TVersionInfo info(path);
    return info.FileVersion();
}

// A log that already holds another uninstall entry's "RegEntry=" line.
bool LogOfAnotherEntry(const std::string& path) {
    if (!FileExists(path))
        return false;
    TStringList lines;
    try {
        lines.LoadFromFile(path);
    } catch (const Exception&) {
        return false;
    }
    for (const std::string& line : lines.Items) {
        const LogFormat::TLogLine parsed = LogFormat::ParseLine(line);
        if (parsed.Kind == LogFormat::lkRegEntry)
            return !AnsiSameText(parsed.Value, IniUKey);
    }
    return false;
}

// "name1.ext", "name2.ext", ... beside path: the first that does not exist.
std::string UniqueNameBeside(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    const std::string stem = path.substr(0, path.size() - ext.size());
    for (int n = 1;; ++n) {
        const std::string candidate = stem + IntToStr(n) + ext;
        if (!FileExists(candidate))
            return candidate;
    }
}

// The path of a queued rename's side without the "!" and "\\??\\" the system puts before it.
std::string QueuedPath(const std::string& text) {
    std::string path = !text.empty() && text[0] == '!' ? text.substr(1) : text;
    if (path.rfind("\\??\\", 0) == 0)
        path.erase(0, 4);
    return path;
}

// The temporary file of this run that replaces target at the next start of Windows; empty when
// there is none.
std::string PendingCopyOf(const std::string& target) {
    if (InstallRun.PendingRenames.Count() == 0)
        return "";
    std::string temp;
    if (InstallRun.OSType == osWinNT) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                          0, KEY_READ, &key) != ERROR_SUCCESS)
            return "";
        DWORD type = 0, size = 0;
        std::vector<char> data;
        if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
                ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            data.resize(size + 2);
            if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
                data.clear();
        }
        RegCloseKey(key);
        // Pairs of texts: the source, then its destination. The last pair for target counts.
        std::vector<std::string> texts;
        for (size_t i = 0; i < data.size() && data[i] != '\0';) {
            texts.emplace_back(data.data() + i);
            i += texts.back().size() + 1;
        }
        for (size_t i = 0; i + 1 < texts.size(); i += 2)
            if (AnsiSameText(QueuedPath(texts[i + 1]), target))
                temp = QueuedPath(texts[i]);
    } else {
        char buffer[MAX_PATH] = {};
        GetPrivateProfileStringA("Rename", target.c_str(), "", buffer, sizeof buffer,
                                 (WinDir + "wininit.ini").c_str());
        temp = buffer;
    }
    return InstallRun.PendingRenames.IndexOf(temp) >= 0 ? temp : std::string();
}

} // namespace

namespace {

// Whether two files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& a, const std::string& b) {
    try {
        return ReadFileBytes(a) == ReadFileBytes(b);
    } catch (const Exception&) {
        return false;
    }
}

// The uninstaller's copy shows its progress on the step's bar, in kilobytes begun.
DWORD CALLBACK CopyProgress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER,
                            DWORD, DWORD, HANDLE, HANDLE, LPVOID) {
    Guard([&] {
        View().ShowStepBar(static_cast<int>((done.QuadPart + 1023) / 1024),
                           static_cast<int>((total.QuadPart + 1023) / 1024));
        KeepWindowAlive();
    });
    return PROGRESS_CONTINUE;
}

} // namespace

void PlaceUninstaller() {
    IniRunFile = FileClassToPath(IniRunFile);
    IniReadmeFile = FileClassToPath(IniReadmeFile);
    IniUFile = ExpandPathNoSlash(IniUFile);
    if (IsBlank(IniUFile))
        return;
    const std::string newCopy = InstallRun.InstallDatDir + ExtractFileName(IniUFile);
    if (!FileExists(newCopy))
        return;
    if (FileExists(IniUFile) &&
        CompareVersions(FileVersionOf(newCopy), FileVersionOf(IniUFile)) <= 0)
        return;
    View().ShowStepItem(ExtractFileName(IniUFile));
    KeepWindowAlive();
    const std::string copyError = "Ошибка копирования файла " + IniUFile;
    // Not logged: a completed run leaves the uninstaller for the other installations that use
    // it. A run that fails puts back what was there: an older copy is kept aside until the run
    // completes, a new one is deleted.
    const bool replacing = FileExists(IniUFile);
    if (replacing) {
        const std::string backup = GetTempFileIn(IniUFile);
        if (backup.empty())
            FatalError(ErrArchive, copyError);
        if (!CopyFileA(IniUFile.c_str(), backup.c_str(), FALSE)) {
            DeleteFileA(backup.c_str());
            FatalError(ErrArchive, copyError);
        }
        // The backup comes back as the file was: Wine's copy over the empty backup keeps none of
        // the attributes.
        const DWORD attributes = GetFileAttributesA(IniUFile.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(backup.c_str(), attributes);
        InstallRun.ReplacedFiles.push_back({IniUFile, backup});
    }
    // A read-only older copy is no lock: Windows refuses a copy over it.
    const bool copied = ActClearingReadOnly(IniUFile, false, [&](const char* target) {
        return CopyFileExA(newCopy.c_str(), target, CopyProgress, nullptr, nullptr, 0) != 0;
    });
    Application.CheckAbort();
    if (copied) {
        // Wine's copy reports no progress: the bar shows the end all the same.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(IniUFile.c_str(), GetFileExInfoStandard, &data);
        const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        const auto kilobytes = static_cast<int>((size + 1023) / 1024);
        View().ShowStepBar(kilobytes, kilobytes);
    }
    if (!replacing && (copied || FileExists(IniUFile)))
        InstallRun.InstalledFiles.Add(IniUFile);
    if (!copied) {
        // A running uninstaller's file can be read, not written: the copy may fail before it
        // touches the old copy, which then needs no backup.
        if (replacing && SameBytes(IniUFile, InstallRun.ReplacedFiles.back().Backup)) {
            DeleteFileA(InstallRun.ReplacedFiles.back().Backup.c_str());
            InstallRun.ReplacedFiles.pop_back();
        }
        FatalError(ErrArchive, copyError);
    }
}

std::string UninstallEntryKey(const std::string& keyName) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
}

void WriteUninstallEntry() {
    IniLogFile = ExpandMacros(IniLogFile);
    if (IsBlank(IniLogFile))
        return;
    if (LogOfAnotherEntry(IniLogFile))
        IniLogFile = UniqueNameBeside(IniLogFile);
    // A name of more than one key would be an entry that the uninstaller may not delete.
    if (!FileExists(IniUFile) || IsBlank(IniUKey) || !LogFormat::IsSafeKeyName(IniUKey))
        return;
    const std::string key = UninstallEntryKey(IniUKey);
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const bool existed = registry.KeyExists("\\" + key);
    if (!registry.OpenKey("\\" + key, true))
        return;
    InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkRegEntry, IniUKey));
    std::string shortPath = ShortPath(IniUFile);
    if (shortPath.empty())
        shortPath = IniUFile;
    const std::pair<std::string, std::string> values[] = {
        {"DisplayName", TitleLabelText()},
        {"UninstallString", "\"" + shortPath + "\" \"" + IniLogFile + "\""},
    };
    for (const auto& [name, text] : values) {
        TWrittenRegValue undo;
        undo.Root = HKEY_LOCAL_MACHINE;
        undo.Key = key;
        undo.ValueName = name;
        undo.KeyCreated = !existed;
        try {
            undo.Existed = registry.ReadRaw(name, undo.OldType, undo.OldData);
            InstallRun.WrittenRegValues.push_back(undo);
            registry.WriteString(name, text);
        } catch (const Exception&) {
            FatalError(ErrValueWrite, key + "\\" + name);
        }
    }
}

void CreateShortcuts() {
    const TFolderCacheScope folders;
    const TStringList& lines = *ShellLinkLines;
    for (int i = 0; i < lines.Count(); ++i) {
        View().ShowStepBar(i + 1, lines.Count());
        KeepWindowAlive();
        const std::string line = FillEmptyFields(lines[i], "-", ',');
        auto field = [&](int n) { return ExtractWord(n, line, ","); };
        const std::string kind = AnsiUpperCase(ExtractWord(1, line, "\\"));
        const bool allUsers = field(8) != "0";
        int folder = -1;
        if (kind == "PROGRAMS")
            folder = allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
        else if (kind == "DESKTOP")
            folder = allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOP;
        else if (kind == "STARTUP")
            folder = allUsers ? CSIDL_COMMON_STARTUP : CSIDL_STARTUP;
        else if (kind == "STARTMENU")
            folder = allUsers ? CSIDL_COMMON_STARTMENU : CSIDL_STARTMENU;
        // A script without file entries has no target for a shortcut.
        if (folder < 0 || FileEntries.empty())
            continue;
        const std::string first = field(1);
        const std::string sub =
            first.size() > kind.size() + 1 ? first.substr(kind.size() + 1, 256) : std::string();
        // A name that no entry has points to the first entry's file.
        const int32_t found = FindFileIndex(field(2), false);
        const TFileEntry& entry = FileEntries[found < 0 ? 0 : static_cast<size_t>(found)];
        auto dashless = [](const std::string& s) { return s == "-" ? std::string() : s; };
        const std::string args = dashless(field(3));
        const std::string name = field(4);
        const std::string workDir = dashless(field(5)).empty() ? "" : ExpandMacros(field(5));
        std::string icon = dashless(field(6));
        int32_t iconIndex = 0;
        if (!icon.empty()) {
            icon = ExpandMacros(ExpandMacros(icon));
            if (!TryStrToInt(field(7), iconIndex))
                iconIndex = 0;
        }
        if (!ShellFolderExists(folder, sub)) {
            const std::string made = CreateShellFolder(folder, sub);
            if (!made.empty())
                InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkShellFolder, made));
        }
        const std::string link = CreateShellLink(folder, sub, entry.TargetDir + entry.TargetName,
                                                 args, name, workDir, icon, iconIndex);
        if (!link.empty())
            InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkShellLink, link));
    }
    if (lines.Count() > 0)
        InstallRun.FDonePhases |= ipShortcuts;
}

uint8_t Register(const TRegisteredComponent& component, uint8_t mode) {
    return component.TypeLibrary ? RegisterTLB(component.File, mode)
                                 : RegisterOCX(component.File, mode);
}

namespace {

// The registration's line of the uninstall log (none for the results that get none); a
// registered component is recorded for the rollback.
void LogRegistration(const TRegisteredComponent& component, int result) {
    const std::string entry =
        result == rrOK
            ? LogFormat::Line(component.TypeLibrary ? LogFormat::lkTLB : LogFormat::lkOCX,
                              component.File)
            : LogFormat::RegistrationErrorLine(component.TypeLibrary, component.File, result);
    if (result == rrOK)
        InstallRun.RegisteredComponents.push_back(component);
    if (!entry.empty())
        InstallRun.UninstallLog.Add(entry);
}

} // namespace

void RegisterComponents() {
    const TStringList& lines = *OCXFiles;
    // The files registered here, whatever the result.
    TStringList tried;
    View().ShowStepBar(0, lines.Count());
    KeepWindowAlive();
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        View().ShowStepBar(i + 1, lines.Count());
        KeepWindowAlive();
        const std::string kind = AnsiUpperCase(ExtractWord(1, line, ","));
        const std::string file = ExpandPathNoSlash(ExtractWord(2, line, ","));
        if (kind != "OCX" && kind != "TLB")
            continue;
        if (InstallRun.InstalledFiles.IndexOf(file) < 0 || ComponentRegistered(line, false))
            continue;
        const TRegisteredComponent component{kind == "TLB", file};
        tried.Add(file);
        LogRegistration(component, Register(component, rmRegister) & 0x7F);
    }
    // The older components unregistered before the unpacking serve the programs that use them:
    // where no new copy was registered above, the file at the path is registered again, be it
    // the older copy that stayed or the one that a new copy replaces at the next start of Windows
    // under the same name. It is the package's component only when the package's copy takes the
    // path.
    for (const TRegisteredComponent& older : InstallRun.UnregisteredComponents) {
        if (tried.IndexOf(older.File) >= 0)
            continue;
        tried.Add(older.File);
        const int result = Register(older, rmRegister) & 0x7F;
        if (InstallRun.InstalledFiles.IndexOf(older.File) >= 0 ||
            !PendingCopyOf(older.File).empty())
            LogRegistration(older, result);
    }
    if (lines.Count() > 0)
        InstallRun.FDonePhases |= ipComponents;
}

void ExpandConfigFiles() {
    const int count = static_cast<int>(FileEntries.size());
    View().ShowStepBar(0, count);
    KeepWindowAlive();
    for (int i = 0; i < count; ++i) {
        const TFileEntry& entry = FileEntries[static_cast<size_t>(i)];
        View().ShowStepBar(i + 1, count);
        KeepWindowAlive();
        if (!entry.IsConfigFile)
            continue;
        // Only a file that this run wrote, or its copy that replaces it at the next start: any
        // other belongs to someone else.
        std::string path = entry.TargetDir + entry.TargetName;
        if (InstallRun.InstalledFiles.IndexOf(path) < 0)
            path = PendingCopyOf(path);
        if (path.empty())
            continue;
        TStringList lines;
        try {
            lines.LoadFromFile(path);
        } catch (const Exception&) {
            continue;
        }
        for (int i = 0; i < lines.Count(); ++i)
            lines.Put(i, ExpandLine(lines[i]));
        try {
            lines.SaveToFile(path);
        } catch (const Exception&) {
            FatalError(ErrArchive, "Ошибка записи файла " + path);
        }
    }
}

void RebootWindows() {
    if (GetWinVersion() == osWinNT) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            TOKEN_PRIVILEGES privileges{};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege",
                                      &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
            CloseHandle(token);
        }
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}
