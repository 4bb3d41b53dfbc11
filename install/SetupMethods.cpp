#include "SetupMethods.h"

#include "Barrier.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
#include "LogFormat.h"
#include "Main.h"
#include "PackTools.h"
#include "ReadINI.h"
#include "StrUtils.h"
#include "SysUtils.h"

#include <algorithm>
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
