#include <windows.h>

#include "PackTools.h"

#include "AskOver.h"
#include "Classes.h"
#include "CpuType.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
#include "InstallerPassword.h"
#include "LogFormat.h"
#include "Main.h"
#include "PackageNames.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tools.h"
#include "VersionInfo.h"

#include <unordered_set>
#include <vector>

RAROpenArchiveData RarOpenData{};
RARHeaderData RarHeader{};
HANDLE RarHandle = nullptr;
int RarResult = 0;
std::string DataArchiveName;

namespace {

const char* const OpenErrorText = "Ошибка открытия архива";
const char* const ReadErrorText = "Ошибка чтения сжатого файла ";

// The library takes folder and file paths in the OEM code page, at most 1023 characters.
constexpr size_t OemPathBuffer = 1024;

bool ToOem(const std::string& path, std::vector<char>& oem) {
    if (path.size() >= OemPathBuffer)
        return false;
    oem.assign(OemPathBuffer, 0);
    return CharToOemBuffA(path.c_str(), oem.data(), static_cast<DWORD>(path.size())) != 0 ||
           path.empty();
}

std::vector<char> OpenName;

void OpenArchive(const std::string& name) {
    OpenName.assign(name.begin(), name.end());
    OpenName.push_back('\0');
    RarOpenData = RAROpenArchiveData{};
    RarOpenData.ArcName = OpenName.data();
    RarOpenData.OpenMode = RAR_OM_EXTRACT;
    RarHandle = RAROpenArchive(&RarOpenData);
    if (RarOpenData.OpenResult != 0 || !RarHandle) {
        RarHandle = nullptr;
        FatalError(ErrArchive, OpenErrorText);
    }
}

void HandPassword(const std::string& password) {
    std::vector<char> copy(password.begin(), password.end());
    copy.push_back('\0');
    RARSetPassword(RarHandle, copy.data());
    SecureZeroMemory(copy.data(), copy.size());
}

void WipePassword() {
    SecureZeroMemory(ArchivePassword.data(), ArchivePassword.size());
    ArchivePassword.clear();
}

std::string OemToAnsi(const std::string& oem) {
    std::string text = oem;
    if (!text.empty())
        OemToCharBuffA(oem.c_str(), text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A fresh folder of its own in the temporary folder; an existing one is never reused.
std::string MakeInstallDatDir(const std::string& tempPath) {
    // The message names the folder that could not be made.
    std::string folder = tempPath + "Ins";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH];
        if (GetTempFileNameA(tempPath.c_str(), "Ins", 0, name) == 0)
            break;
        DeleteFileA(name);
        folder = name;
        if (CreateDirectoryA(name, nullptr))
            return IncludeTrailingBackslash(name);
    }
    FatalError(ErrCreateDir, folder);
}

std::string SystemTempPath() {
    if (InstallRun.OSType == osWinNT) {
        wchar_t wide[512] = {};
        DWORD n = GetTempPathW(511, wide);
        char ansi[512] = {};
        if (n > 0 && n < 512)
            WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(n), ansi, 511, nullptr, nullptr);
        return ansi;
    }
    char ansi[512] = {};
    GetTempPathA(511, ansi);
    return ansi;
}

} // namespace

std::string MemberName() {
    return OemToAnsi(RarHeader.FileName);
}

bool IsSafeMemberPath(const std::string& path) {
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
        return false;
    const int words = WordCount(path, "\\/");
    for (int w = 1; w <= words; ++w)
        if (ExtractWord(w, path, "\\/") == "..")
            return false;
    return true;
}

void ExtractArchive(const std::string& arcName, const std::string& destDir, TStringList* list) {
    OpenArchive(arcName);
    bool passwordHanded = false;
    const std::string folder = IncludeTrailingBackslash(destDir);
    std::vector<char> oemDest;
    if (!ToOem(destDir, oemDest)) {
        RARCloseArchive(RarHandle);
        FatalError(ErrArchive, ReadErrorText + ExtractFileName(arcName));
    }
    for (;;) {
        RarResult = RARReadHeader(RarHandle, &RarHeader);
        if (RarResult == ERAR_END_ARCHIVE)
            break;
        const std::string member = MemberName();
        if (RarResult != 0) {
            RARCloseArchive(RarHandle);
            FatalError(ErrArchive, ReadErrorText + ExtractFileName(arcName));
        }
        if (!IsSafeMemberPath(member)) {
            RARCloseArchive(RarHandle);
            FatalError(ErrArchive, ReadErrorText + member);
        }
        if (!passwordHanded && (RarHeader.Flags & 4)) {
            passwordHanded = true;
            if (!ArchivePassword.empty())
                HandPassword(ArchivePassword);
        }
        if (list)
            list->Add(folder + member);
        RarResult = RARProcessFile(RarHandle, RAR_EXTRACT, oemDest.data(), nullptr);
        Application.CheckAbort();
        if (RarResult != 0) {
            RARCloseArchive(RarHandle);
            FatalError(ErrArchive, ReadErrorText + member);
        }
    }
    RARCloseArchive(RarHandle);
    RarHandle = nullptr;
}

void ExtractInstallData(std::string& tempDir) {
    const std::string archive = GetProgramDir() + InstallDatName;
    if (!FileExists(archive))
        FatalError(ErrNoScript, "");
    InstallRun.InstallDatDir = MakeInstallDatDir(SystemTempPath());
    ArchivePassword = InstallerArchivePassword;
    try {
        ExtractArchive(archive, InstallRun.InstallDatDir, &InstallRun.InstallDatList);
    } catch (...) {
        WipePassword();
        throw;
    }
    WipePassword();
    tempDir = InstallRun.InstallDatDir;
}

void OpenDataArchive() {
    DataArchiveName = SourceDir + DataVolumeName;
    OpenArchive(DataArchiveName);
    RARSetChangeVolProc(RarHandle, ChangeVolProc);
    RARSetProcessDataProc(RarHandle, ProcessDataProc);
    if (!ArchivePassword.empty())
        HandPassword(ArchivePassword);
}

int ReadNextHeader() {
    const int result = RARReadHeader(RarHandle, &RarHeader);
    KeepWindowAlive();
    const std::string member = MemberName();
    const int index = FindFileIndex(member, true);
    View().ShowMember(RarHeader.UnpSize / 1024,
                      index >= 0 ? FileEntries[static_cast<size_t>(index)].TargetName
                                 : ExtractFileName(member));
    KeepWindowAlive();
    return result;
}

void CloseDataArchive() {
    if (RarHandle)
        RARCloseArchive(RarHandle);
    RarHandle = nullptr;
}

namespace {

// The folders this run made and the files it put there, in upper case, kept in step with the
// run's lists. A target in such a folder that the run has not written cannot be on disk: asking
// the system would only make it search the folder for the name.
struct TRunFilesView {
    std::unordered_set<std::string> Folders;
    std::unordered_set<std::string> Files;
    size_t FolderCount = 0;
    size_t FileCount = 0;
    std::string LastFolder;
    std::string LastFile;
};

TRunFilesView RunFiles;

std::string FolderKey(const std::string& folder) {
    return AnsiUpperCase(ExcludeTrailingBackslash(folder));
}

// Brings one set up to date with its list, which only grows during a run; a list that was
// emptied or replaced is read again.
void Follow(const TStringList& list, std::unordered_set<std::string>& set, size_t& count,
            std::string& last, std::string (*key)(const std::string&)) {
    const size_t size = list.Items.size();
    if (size < count || (count > 0 && list.Items[count - 1] != last)) {
        set.clear();
        count = 0;
    }
    for (; count < size; ++count)
        set.insert(key(list.Items[count]));
    last = count > 0 ? list.Items[count - 1] : std::string();
}

std::string FileKey(const std::string& path) {
    return AnsiUpperCase(path);
}

void FollowRunFiles() {
    Follow(InstallRun.CreatedDirs, RunFiles.Folders, RunFiles.FolderCount, RunFiles.LastFolder,
           FolderKey);
    Follow(InstallRun.InstalledFiles, RunFiles.Files, RunFiles.FileCount, RunFiles.LastFile,
           FileKey);
}

bool WrittenByThisRun(const std::string& path) {
    FollowRunFiles();
    return RunFiles.Files.count(FileKey(path)) > 0;
}

bool TargetExists(const std::string& path) {
    FollowRunFiles();
    if (RunFiles.Folders.count(FolderKey(ExtractFilePath(path))) &&
        !RunFiles.Files.count(FileKey(path)))
        return false;
    return FileExists(path);
}

} // namespace

namespace {

// The processor rule: an even requirement asks for exactly that class, an odd one for that class
// or a higher one.
bool ProcessorFits(int32_t cpuReq) {
    const int32_t base = cpuReq / 2 * 2;
    const int32_t n = CpuTypeNumber();
    return cpuReq % 2 == 0 ? n == base : n >= base;
}

bool ConditionHolds(int32_t osReq, const std::string& member) {
    switch (osReq) {
    case 95:
        return InstallRun.OSType == osWin95;
    case 98:
        return InstallRun.OSType == osWin98;
    case 99:
        return InstallRun.OSType == osWin95 || InstallRun.OSType == osWin98;
    case 2000:
        return InstallRun.OSType == osWinNT;
    case 1:
        return !InstallRun.CheckFileProc || InstallRun.CheckFileProc(member.c_str()) != 0;
    default:
        return false;
    }
}

bool NewerTest(const TFileEntry& entry, const std::string& target) {
    if (!entry.VersionSpec.empty() && entry.VersionSpec[0] == 'd') {
        int32_t date = 0;
        if (!TryStrToInt(entry.VersionSpec.substr(1), date))
            date = 0;
        return date > FileAge(target);
    }
    TVersionInfo info(target);
    return !(info.Valid() && CompareVersions(info.FileVersion(), entry.VersionSpec) >= 0);
}

} // namespace

int DecideFileAction(const std::string& stored, std::string& dir, std::string& name, bool& logIt) {
    const int32_t idx = FindFileIndex(OemToAnsi(stored), true);
    if (idx < 0 || GroupEntries.empty()) {
        logIt = false;
        return 0;
    }
    TFileEntry& entry = FileEntries[static_cast<size_t>(idx)];
    const size_t groupIndex = static_cast<size_t>(entry.GroupIndex);
    if (groupIndex >= GroupEntries.size()) {
        logIt = false;
        return 0;
    }
    const TGroup& group = GroupEntries[groupIndex];

    int r = entry.Selected ? RAR_EXTRACT : RAR_SKIP;
    if (r == RAR_EXTRACT && entry.CpuReq != 0 && !ProcessorFits(entry.CpuReq))
        r = RAR_SKIP;
    // The plug-in gets the member's name exactly as the archive stores it.
    if (r == RAR_EXTRACT && entry.OsReq != 0 && !ConditionHolds(entry.OsReq, stored))
        r = RAR_SKIP;
    logIt = entry.Uninstall && !group.SharedFiles;
    const std::string target = entry.TargetDir + entry.TargetName;

    if (r == RAR_EXTRACT && group.InstallMode != imAlways) {
        const uint8_t mode = group.InstallMode;
        bool decided = false;
        if (mode >= imAskOverwrite && mode <= imAskFreshen && group.OverwriteAnswer != oaAsk) {
            r = group.OverwriteAnswer == oaYesToAll ? RAR_EXTRACT : RAR_SKIP;
            decided = true;
        }
        if (!decided) {
            if (entry.VersionSpec.empty())
                entry.VersionSpec = "d0";
            const bool present = TargetExists(target);
            auto prompt = [&] {
                View().ShowProgress();
                return PromptOverwrite(entry.GroupIndex, idx);
            };
            auto newer = [&] { return NewerTest(entry, target) ? RAR_EXTRACT : RAR_SKIP; };
            switch (mode) {
            case imUpdate:
                r = present ? newer() : RAR_EXTRACT;
                break;
            case imFreshen:
                r = present ? RAR_EXTRACT : RAR_SKIP;
                break;
            case imBDE:
                r = (InstallRun.BDEMode & bmFiles) ? newer() : RAR_SKIP;
                break;
            case imAskOverwrite:
                r = present ? prompt() : RAR_EXTRACT;
                break;
            case imAskUpdate:
                r = present ? prompt() : newer();
                if (present && r == RAR_EXTRACT)
                    r = newer();
                break;
            case imAskFreshen:
                r = present ? prompt() : RAR_SKIP;
                break;
            case imNew:
                r = present ? RAR_SKIP : RAR_EXTRACT;
                break;
            default:
                break;
            }
        }
    }

    if (r == RAR_EXTRACT) {
        dir = ExtractFilePath(target);
        if (dir.find("::") != std::string::npos)
            return RAR_SKIP;
        name = target.substr(dir.size());
        if (group.SharedFiles)
            InstallRun.SharedFileIndexes.push_back(idx);
    }
    return r;
}

namespace {

const char* const LockedFileText1 = "Файл ";
const char* const LockedFileText2 = " заменить не удалось. Вероятно, "
                                    "он занят другой программой. В дальнейшем программа "
                                    "может работать некорректно и потребуется ее повторная "
                                    "установка.";

// Queues the replacement of target by temp at the next start of Windows.
bool QueueReplacement(const std::string& temp, const std::string& target) {
    if (InstallRun.OSType == osWinNT)
        return MoveFileExA(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    return WritePrivateProfileStringA("Rename", target.c_str(), temp.c_str(),
                                      (WinDir + "wininit.ini").c_str()) != 0;
}

// Moves an existing target aside so the rollback can put it back; false when it cannot be moved
// (in use), as when it could not be deleted. A read-only file moves, and its backup keeps the
// attribute.
bool MoveAside(const std::string& target) {
    const std::string backup = GetTempFileIn(target);
    if (backup.empty())
        return false;
    if (!MoveFileExA(target.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(backup.c_str());
        return false;
    }
    InstallRun.ReplacedFiles.push_back({target, backup});
    return true;
}

} // namespace

void ExtractCurrentFile() {
    std::string dir;
    std::string name;
    bool logIt = false;
    const std::string member = MemberName();
    int operation = DecideFileAction(RarHeader.FileName, dir, name, logIt);
    const std::string finalPath = NormalDir(dir) + name;
    std::string target = finalPath;
    const int32_t index = FindFileIndex(member, true);
    bool toTemporary = false;

    // A file that this run wrote itself is simply written again: its first copy is no one's to
    // keep, and the rollback deletes the target.
    if (operation == RAR_EXTRACT && TargetExists(target) && !WrittenByThisRun(target) &&
        !MoveAside(target)) {
        std::string temp;
        if (index >= 0 && FileEntries[static_cast<size_t>(index)].ReplaceAtReboot)
            temp = GetTempFileIn(target);
        if (!temp.empty() && QueueReplacement(temp, target)) {
            InstallRun.PendingRenames.Add(temp);
            target = temp;
            InstallRun.RebootNeeded = true;
            toTemporary = true;
        } else {
            if (!temp.empty())
                DeleteFileA(temp.c_str());
            View().ShowProgress();
            ShowMsg(LockedFileText1 + target + LockedFileText2, mkWarning, true);
            operation = RAR_SKIP;
        }
    }
    if (operation == RAR_EXTRACT && !DirectoryExists(dir)) {
        // Folders are made with the ANSI calls, which take no longer paths; the library would
        // take the file, but it could not be put there.
        if (target.size() >= MAX_PATH)
            FatalError(ErrArchive, ReadErrorText + name);
        ForceDirectoriesLogged(dir, true);
    }

    std::vector<char> oemTarget;
    if (operation == RAR_EXTRACT && !ToOem(target, oemTarget))
        FatalError(ErrArchive, ReadErrorText + name);
    RarResult = RARProcessFile(RarHandle, operation, nullptr,
                               operation == RAR_EXTRACT ? oemTarget.data() : nullptr);
    KeepWindowAlive();
    if (RarResult != 0)
        FatalError(ErrArchive, ReadErrorText + (operation == RAR_EXTRACT ? name : std::string()));
    if (operation == RAR_EXTRACT) {
        if (logIt)
            InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkFile, finalPath));
        if (!toTemporary)
            InstallRun.InstalledFiles.Add(finalPath);
    }
}
