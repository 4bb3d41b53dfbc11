#include <windows.h>

#include "Main.h"

#include "Globals.h"
#include "SysUtils.h"
#include "Tools.h"

TfrmInstall* frmInstall = nullptr;

std::unique_ptr<TStringList> InstalledFiles;
std::unique_ptr<TStringList> CreatedDirs;
std::vector<TWrittenRegValue> WrittenRegValues;
std::unique_ptr<TStringList> CreatedShellLinks;
std::unique_ptr<TStringList> CreatedShellFolders;
std::unique_ptr<TStringList> PendingRenames;
std::unique_ptr<TStringList> UninstallLog;
std::unique_ptr<TStringList> InstallDatList;
std::vector<int32_t> SharedFileIndexes;
uint8_t BDEMode = 0;
bool RebootNeeded = false;
TCheckFileProc CheckFileProc = nullptr;
HMODULE InstallDllHandle = nullptr;
uint8_t OSType = 0;

namespace {

std::string ProgramFileName() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// A unique name in the temporary folder, used later as a folder.
std::string MakeRunLibTempDir() {
    char tempPath[256];
    DWORD n = GetTempPathA(sizeof tempPath, tempPath);
    if (n == 0 || n >= sizeof tempPath)
        return "";
    char name[MAX_PATH];
    if (GetTempFileNameA(tempPath, "Setup", 0, name) == 0)
        return "";
    DeleteFileA(name);
    return name;
}

} // namespace

void TfrmInstall::FormCreate() {
    OSType = GetWinVersion();
    FBlinkStep = 1;
    FFinished = false;
    RunLibTempDir = MakeRunLibTempDir();
    FCancelled = false;
    const std::string drive = ExtractFileDrive(ProgramFileName());
    FSourceRoot = drive.size() == 2 ? drive : IncludeTrailingBackslash(drive);
    FRemovableSource =
        GetDriveTypeA(IncludeTrailingBackslash(FSourceRoot).c_str()) == DRIVE_REMOVABLE;
    FDonePhases = 0;
    InstalledFiles = std::make_unique<TStringList>();
    CreatedDirs = std::make_unique<TStringList>();
    WrittenRegValues.clear();
    CreatedShellLinks = std::make_unique<TStringList>();
    CreatedShellFolders = std::make_unique<TStringList>();
    PendingRenames = std::make_unique<TStringList>();
    UninstallLog = std::make_unique<TStringList>();
    InstallDatList = std::make_unique<TStringList>();
}

int32_t FindFileIndex(const std::string& name, bool byPackedName) {
    const std::string fileName = ExtractFileName(name);
    for (size_t i = 0; i < FileEntries.size(); ++i) {
        const TFileEntry& entry = FileEntries[i];
        if (AnsiSameText(fileName, byPackedName ? entry.ArcName : entry.TargetName))
            return static_cast<int32_t>(i);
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
