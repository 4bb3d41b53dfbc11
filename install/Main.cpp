#include <windows.h>

#include "Main.h"

#include "Ask.h"
#include "AskFloppy.h"
#include "FileUtil.h"
#include "Forms.h"
#include "ActiveXReg.h"
#include "BDETools.h"
#include "Globals.h"
#include "LogFormat.h"
#include "RemoveBDE.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "Registry.h"
#include "SysUtils.h"
#include "Tools.h"
#include "WideText.h"
#include "unrar.h"

#include <unordered_map>
#include <vector>

// The library's buffer for the volume path.
constexpr size_t VolumePathBuffer = 260;

int WINAPI ChangeVolProc(char* volumePath, int mode) {
    int answer = 0;
    Guard([&] {
        if (mode == RAR_VOL_ASK) {
            View().ShowProgress();
            View().BringToFront();
            const TCursor saved = Screen.GetCursor();
            Screen.SetCursor(crDefault);
            const bool cancel = InstallRun.FRemovableSource
                                    ? AskNextFloppy()
                                    : !AskNextVolume(volumePath, VolumePathBuffer);
            // A cancel asked for earlier stays: going on with the next volume does not undo it.
            if (cancel)
                InstallRun.FCancelled = true;
            Screen.SetCursor(saved);
        }
        KeepWindowAlive();
        answer = InstallRun.FCancelled ? 0 : 1;
    });
    return answer;
}

int WINAPI ProcessDataProc(unsigned char*, int size) {
    int answer = 0;
    Guard([&] {
        View().AdvanceFileBar(size / 1024);
        KeepWindowAlive();
        answer = InstallRun.FCancelled ? 0 : 1;
    });
    return answer;
}

namespace {

template <class F> void ForEach(const TStringList& list, F f) {
    for (const std::string& item : list.Items)
        f(item);
}

template <class F> void ForEachBackwards(const TStringList& list, F f) {
    for (auto it = list.Items.rbegin(); it != list.Items.rend(); ++it)
        f(*it);
}

// Puts one written value back to its exact previous state.
void RestoreRegValue(const TWrittenRegValue& value) {
    try {
        TRegistry registry;
        registry.SetRootKey(value.Root);
        if (!registry.OpenKey("\\" + value.Key, false))
            return;
        if (value.Existed) {
            registry.WriteRaw(value.ValueName, value.OldType, value.OldData);
            return;
        }
        if (registry.ValueExists(value.ValueName))
            registry.DeleteValue(value.ValueName);
        if (!value.KeyCreated)
            return;
        std::vector<std::string> names;
        registry.GetValueNames(names);
        const bool empty = names.empty() && !registry.HasSubKeys();
        registry.CloseKey();
        if (empty)
            registry.DeleteKey("\\" + value.Key);
    } catch (const Exception&) {
        // The rollback goes on with the next item.
    }
}

} // namespace

void RollbackInstallation() {
    View().ShowRollbackBanner();
    // The old engine stays removed, and the new one that may have been set up in its place goes
    // with the rest of the run.
    if (InstallRun.FDonePhases & ipOldBDE) {
        Screen.SetCursor(crDefault);
        // Owned by the wizard window, not the application's.
        MessageBoxW(View().OwnerWindow(),
                    ToWide("Обновление версии библиотеки BDE для работы с базами данных "
                           "завершено не до конца. Желательно полностью закончить установку "
                           "программы, чтобы обеспечить полную функциональность этой "
                           "библиотеки.")
                        .c_str(),
                    ToWide("Внимание!").c_str(), MB_OK | MB_ICONSTOP);
        Screen.SetCursor(crHourGlass);
    }
    // Unregistered while their files are still there to say what they registered.
    for (auto it = InstallRun.RegisteredComponents.rbegin();
         it != InstallRun.RegisteredComponents.rend(); ++it)
        Register(*it, rmUnregister);
    // What the run wrote is its own: read-only copies go too.
    ForEach(InstallRun.InstalledFiles, [](const std::string& f) { DeleteFileClearingReadOnly(f); });
    for (auto it = InstallRun.ReplacedFiles.rbegin(); it != InstallRun.ReplacedFiles.rend(); ++it)
        if (!ActClearingReadOnly(it->Target, false, [&](const char* target) {
                return MoveFileExA(it->Backup.c_str(), target, MOVEFILE_REPLACE_EXISTING) != 0;
            }))
            // Still in use: the old file comes back at the next start of Windows.
            MoveFileExA(it->Backup.c_str(), it->Target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT);
    ForEach(InstallRun.PendingRenames, [](const std::string& f) { DeleteFileClearingReadOnly(f); });
    // The older components serve the programs that were there before; their files are back.
    for (auto it = InstallRun.UnregisteredComponents.rbegin();
         it != InstallRun.UnregisteredComponents.rend(); ++it)
        Register(*it, rmRegister);
    ForEachBackwards(InstallRun.CreatedDirs,
                     [](const std::string& d) { RemoveDirClearingReadOnly(d); });
    ForEach(InstallRun.CreatedShellLinks, [](const std::string& f) { DeleteFileA(f.c_str()); });
    ForEachBackwards(InstallRun.CreatedShellFolders,
                     [](const std::string& d) { RemoveDirectoryA(d.c_str()); });
    for (auto it = InstallRun.WrittenRegValues.rbegin(); it != InstallRun.WrittenRegValues.rend();
         ++it)
        RestoreRegValue(*it);
    DeleteInstallDatFiles();
}

void DeleteInstallDatFiles() {
    // The plug-in came from these files: a loaded library's file cannot be deleted on Windows.
    // Nothing asks it anything once they are being taken away.
    if (InstallRun.InstallDllHandle) {
        InstallRun.CheckFileProc = nullptr;
        FreeLibrary(InstallRun.InstallDllHandle);
        InstallRun.InstallDllHandle = nullptr;
    }
    ForEach(InstallRun.InstallDatList, [](const std::string& f) {
        if (FileExists(f))
            DeleteFileA(f.c_str());
    });
    if (!InstallRun.InstallDatDir.empty())
        ClearAndRemoveFolder(ExcludeTrailingBackslash(InstallRun.InstallDatDir));
}

void SaveUninstallLog() {
    const std::string name = IniLogFile;
    if (IsBlank(name))
        return;
    const std::string temp = GetTempFileIn(name);
    bool saved = !temp.empty();
    if (saved) {
        try {
            InstallRun.UninstallLog.SaveToFile(temp);
        } catch (const Exception&) {
            saved = false;
        }
    }
    if (saved)
        saved = MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!saved) {
        if (!temp.empty())
            DeleteFileA(temp.c_str());
        ShowMsg("Не удалось записать журнал удаления программы " + name, mkWarning, true);
    }
}

void DeleteReplacedBackups() {
    for (const TReplacedFile& file : InstallRun.ReplacedFiles)
        if (!DeleteFileClearingReadOnly(file.Backup))
            // Still in use: gone at the next start of Windows.
            MoveFileExA(file.Backup.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    InstallRun.ReplacedFiles.clear();
}

namespace {

// The file entries by name, made for the unpacking of a data archive: for each case-folded name
// the entries that have it, in list order.
struct TFileIndex {
    std::unordered_map<std::string, std::vector<int32_t>> ByPackedName;
    std::unordered_map<std::string, std::vector<int32_t>> ByTargetName;
    bool Built = false;
};

TFileIndex FileIndex;

std::string FoldedName(const std::string& name) {
    return AnsiUpperCase(name);
}

int32_t ScanFileEntries(const std::string& fileName, bool byPackedName) {
    for (size_t i = 0; i < FileEntries.size(); ++i) {
        const TFileEntry& entry = FileEntries[i];
        if (AnsiSameText(fileName, byPackedName ? entry.ArcName : entry.TargetName))
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

void BuildFileIndex() {
    DropFileIndex();
    for (size_t i = 0; i < FileEntries.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        FileIndex.ByPackedName[FoldedName(FileEntries[i].ArcName)].push_back(index);
        FileIndex.ByTargetName[FoldedName(FileEntries[i].TargetName)].push_back(index);
    }
    FileIndex.Built = true;
}

void DropFileIndex() {
    FileIndex = TFileIndex{};
}

int32_t FindFileIndex(const std::string& name, bool byPackedName) {
    const std::string fileName = ExtractFileName(name);
    if (!FileIndex.Built)
        return ScanFileEntries(fileName, byPackedName);
    const auto& map = byPackedName ? FileIndex.ByPackedName : FileIndex.ByTargetName;
    const auto found = map.find(FoldedName(fileName));
    if (found == map.end())
        return -1;
    // The first entry that the comparison itself calls equal.
    for (int32_t index : found->second) {
        const TFileEntry& entry = FileEntries[static_cast<size_t>(index)];
        if (AnsiSameText(fileName, byPackedName ? entry.ArcName : entry.TargetName))
            return index;
    }
    return -1;
}

bool IsFileSelected(const std::string& name) {
    int32_t index = FindFileIndex(name, true);
    return index >= 0 && FileEntries[static_cast<size_t>(index)].Selected;
}

std::string FileClassToPath(const std::string& classText) {
    int32_t fileClass = 0;
    if (!TryStrToInt(classText, fileClass))
        fileClass = 0;
    for (const TFileEntry& entry : FileEntries)
        if (entry.FileClass == fileClass)
            return ExpandMacros(entry.TargetDir) + entry.TargetName;
    return "";
}

void SelectFilesOfGroups() {
    for (TFileEntry& file : FileEntries) {
        file.Selected = false;
        for (const TGroup& group : GroupEntries)
            if (group.Selected && IntInArray(file.FileClass, group.FileClasses)) {
                file.Selected = true;
                break;
            }
    }
}

namespace {

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char BDEKey[] = "Software\\Borland\\Database Engine";

// Records the value's present state for the rollback, then writes it. A failed read or write
// leaves no record and raises the registry's error.
void WriteRecorded(TRegistry& registry, const std::string& key, const std::string& name, DWORD type,
                   const std::vector<unsigned char>& data) {
    TWrittenRegValue undo;
    undo.Root = HKEY_LOCAL_MACHINE;
    undo.Key = key;
    undo.ValueName = name;
    undo.Existed = registry.ReadRaw(name, undo.OldType, undo.OldData);
    InstallRun.WrittenRegValues.push_back(undo);
    try {
        registry.WriteRaw(name, type, data);
    } catch (const Exception&) {
        InstallRun.WrittenRegValues.pop_back();
        throw;
    }
}

std::vector<unsigned char> DwordBytes(uint32_t value) {
    std::vector<unsigned char> bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

} // namespace

void CountSharedFiles() {
    if (InstallRun.SharedFileIndexes.empty())
        return;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        const bool existed = registry.KeyExists(std::string("\\") + SharedDllsKey);
        if (!registry.OpenKey(std::string("\\") + SharedDllsKey, true))
            return;
        // Recorded at once: the rollback takes a key it made away, also when no count was written.
        if (!existed) {
            TWrittenRegValue made;
            made.Root = HKEY_LOCAL_MACHINE;
            made.Key = SharedDllsKey;
            made.KeyCreated = true;
            InstallRun.WrittenRegValues.push_back(made);
        }
    } catch (const Exception&) {
        return;
    }
    for (int32_t k : InstallRun.SharedFileIndexes) {
        const TFileEntry& entry = FileEntries[static_cast<size_t>(k)];
        const std::string name = entry.TargetDir + entry.TargetName;
        // A count that cannot be read or written is skipped; the others are still counted.
        try {
            DWORD type = REG_NONE;
            std::vector<unsigned char> old;
            int64_t count = 1;
            if (registry.ReadRaw(name, type, old)) {
                uint32_t n = 0;
                if ((type == REG_DWORD || type == REG_BINARY) && old.size() == 4) {
                    memcpy(&n, old.data(), 4);
                    count = static_cast<int64_t>(static_cast<int32_t>(n)) + 1;
                } else
                    count = -1;
            } else
                type = REG_BINARY; // a new count is 4 bytes of binary data
            if (count <= 0)
                continue;
            WriteRecorded(registry, SharedDllsKey, name, type == REG_DWORD ? REG_DWORD : REG_BINARY,
                          DwordBytes(static_cast<uint32_t>(count)));
        } catch (const Exception&) {
            continue;
        }
        InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkRegSharedIncrement, name));
    }
}

void CountBDEUse() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(std::string("\\") + BDEKey, false))
        return;
    int32_t n = 0;
    try {
        if (!TryStrToInt(registry.ReadString("UseCount"), n))
            n = 0;
    } catch (const Exception&) {
        n = 0; // a count that cannot be read counts as none
    }
    const std::string value = IntToStr(static_cast<int64_t>(n) + 1);
    std::vector<unsigned char> data(value.begin(), value.end());
    data.push_back(0);
    try {
        WriteRecorded(registry, BDEKey, "UseCount", REG_SZ, data);
    } catch (const Exception&) {
        FatalError(ErrValueWrite, std::string(BDEKey) + "\\UseCount");
    }
    InstallRun.UninstallLog.Add(LogFormat::Line(LogFormat::lkUseBDE, ""));
}

namespace {

// The components that the package replaces are unregistered first, so that their old servers'
// keys do not outlive them.
void UnregisterOutdatedComponents() {
    for (const std::string& line : OCXFiles->Items) {
        const std::string file = ExpandPathNoSlash(ExtractWord(2, line, ","));
        const int32_t index = FindFileIndex(file, false);
        if (index < 0 || !FileEntries[static_cast<size_t>(index)].Selected)
            continue;
        // Asked only for a file about to be installed: the call registers the installed server.
        if (!ComponentRegistered(line, true))
            continue;
        const TRegisteredComponent component{ExtractWord(1, line, ",") != "OCX", file};
        // One that failed half-way is registered again too; without a file at the path nothing
        // was unregistered.
        if (FileExists(file))
            InstallRun.UnregisteredComponents.push_back(component);
        Register(component, rmUnregister);
    }
}

} // namespace

void RunInstallation(TfrmInstall&) {
    Screen.SetCursor(crHourGlass);
    View().ShowStep(rsSelection);
    SelectFilesOfGroups();

    View().ShowStep(rsPreparation);
    InstallRun.UninstallLog.Clear();
    InstallRun.UninstallLog.Add(LogFormat::Header);
    InstallRun.UninstallLog.Add(TitleLabelText());

    View().ShowStep(rsRunLibs);
    RunLibraries();

    View().ShowStep(rsCopying);
    KeepWindowAlive();
    ExpandScriptMacros();
    RemoveOldFiles();

    View().ShowStep(rsBDEDecision);
    InstallRun.BDEMode = 0;
    if (IniBDE == 1)
        InstallRun.BDEMode = bmCount;
    else if (IniBDE >= 2) {
        InstallRun.BDEMode = bmFiles | bmRegister | bmCount;
        if (BDEWorks()) {
            if (BDEVersionOK())
                InstallRun.BDEMode = bmFiles | bmCount;
            else {
                UninstallBDE(true);
                InstallRun.FDonePhases |= ipOldBDE;
            }
        }
    }

    View().ShowStep(rsFolders);
    CreateDirectories();
    View().ShowStep(rsOutdatedComponents);
    UnregisterOutdatedComponents();
    View().ShowStep(rsUnpacking);
    UnpackAllFiles();

    CheckCancelled();
    View().ShowStep(rsSharedCounts);
    InstallRun.FDonePhases |= ipFiles;
    CountSharedFiles();

    CheckCancelled();
    View().ShowStep(rsRegistry);
    WriteRegistry();
    InstallRun.FDonePhases |= ipRegistry;
    if (InstallRun.BDEMode & bmRegister) {
        RegisterBDE();
        InstallRun.FDonePhases |= ipBDE;
    }
    if (InstallRun.BDEMode & bmCount)
        CountBDEUse();

    CheckCancelled();
    View().ShowStep(rsUninstaller);
    View().ShowStepBar(0, ShellLinkLines ? ShellLinkLines->Count() : 0);
    KeepWindowAlive();
    PlaceUninstaller();
    CheckCancelled();
    View().ShowStep(rsUninstallEntry);
    WriteUninstallEntry();
    View().ShowStep(rsShortcuts);
    CreateShortcuts();

    CheckCancelled();
    View().ShowStep(rsComponents);
    RegisterComponents();

    CheckCancelled();
    View().ShowStep(rsConfigFiles);
    ExpandConfigFiles();

    View().ShowStep(rsSaveLog);
    SaveUninstallLog();
    DeleteReplacedBackups();
    Screen.SetCursor(crDefault);
}
