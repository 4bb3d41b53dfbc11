#include "SetupMethods.h"

#include "Barrier.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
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
    case 1:
        return "Невозможно создать каталог " + arg;
    case 2:
        return arg;
    case 3:
        return "Библиотека " + arg + " не найдена на первом дистрибутивном диске";
    case 4:
        return "Ошибка при выполнении библиотеки " + arg;
    case 5:
        return "Невозможно создать в ключ реестра " + arg;
    case 6:
        return "Невозможно открыть в ключ реестра " + arg;
    case 7:
        return "Ошибка записи в ключ реестра " + arg;
    case 8:
        return "Нет описания процедуры установки";
    default:
        return "";
    }
}

void FatalError(uint8_t code, const std::string& arg) {
    const bool cancelled = frmInstall && frmInstall->FCancelled;
    if (code != 0 && !cancelled)
        Application.MsgBox(FatalErrorText(code, arg),
                           "Фатальная ошибка. Продолжение установки невозможно.",
                           MB_OK | MB_ICONSTOP);
    RollbackInstallation(frmInstall);
    FreeScript();
    Application.Terminate();
    throw EAbortProgram();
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
        FatalError(1, path);
    // A drive is a level of its own; a share is taken as there.
    if (!IsNetworkRoot(root))
        levels.insert(levels.begin(), root);
    for (const std::string& level : levels) {
        if (DirectoryExists(level))
            continue;
        if (log)
            UninstallLog->Add("Dir=" + level);
        if (!CreateDirectoryA(level.c_str(), nullptr))
            FatalError(1, level);
        CreatedDirs->Add(level);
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
        UninstallLog->Add("Dir=" + dir);
        if (!CreateDirectoryA(dir.c_str(), nullptr))
            FatalError(1, dir);
        CreatedDirs->Add(dir);
    }
    if ((BDEMode & bmFiles) && !ParentDirExists(BDEDir))
        ForceDirectoriesLogged(BDEDir, false);
    frmInstall->FDonePhases |= ipDirs;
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

void UnpackAllFiles() {
    OpenDataArchive();
    for (;;) {
        const int result = ReadNextHeader();
        if (result >= 2) {
            // Past the last member the library says so; anything else is a damaged archive.
            if (result != ERAR_END_ARCHIVE && !frmInstall->FCancelled)
                FatalError(2, "Ошибка чтения сжатого файла " + ExtractFileName(DataArchiveName));
            break;
        }
        if (frmInstall->FCancelled)
            break;
        ExtractCurrentFile();
    }
    CloseDataArchive();
    // The data archive is the last one read: its password is not needed any more.
    SecureZeroMemory(ArchivePassword.data(), ArchivePassword.size());
    ArchivePassword.clear();
}

namespace {

std::string HexBytes(const std::vector<unsigned char>& data) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            text += '.';
        text += Format("%02X", data[i]);
    }
    return text;
}

} // namespace

std::string RegOldValueLine(const std::string& name, DWORD type,
                            const std::vector<unsigned char>& data) {
    const std::string head = "RegOldValue=" + name + ",";
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string text(data.begin(), data.end());
        text = text.substr(0, text.find('\0'));
        if (text.find_first_of("\r\n") == std::string::npos)
            return head + "S," + text;
    } else if (type == REG_DWORD && data.size() == 4) {
        int32_t value = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                             static_cast<uint32_t>(data[3]) << 24);
        return head + "D," + IntToStr(value);
    } else if (type == REG_BINARY) {
        return head + "B," + HexBytes(data);
    }
    return head + "X," + IntToStr(type) + ":" + HexBytes(data);
}
