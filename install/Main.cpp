#include <windows.h>

#include "Main.h"

#include "Ask.h"
#include "AskFloppy.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
#include "Registry.h"
#include "SysUtils.h"
#include "Tools.h"
#include "unrar.h"

TfrmInstall* frmInstall = nullptr;

std::unique_ptr<TStringList> InstalledFiles;
std::unique_ptr<TStringList> CreatedDirs;
std::vector<TWrittenRegValue> WrittenRegValues;
std::unique_ptr<TStringList> CreatedShellLinks;
std::unique_ptr<TStringList> CreatedShellFolders;
std::unique_ptr<TStringList> PendingRenames;
std::unique_ptr<TStringList> UninstallLog;
std::unique_ptr<TStringList> InstallDatList;
std::string InstallDatDir;
std::vector<TReplacedFile> ReplacedFiles;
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

TfrmInstall::TfrmInstall(TComponent* owner) : TForm(owner) {
    Caption = "Установка программы ";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 536;
    ClientHeight = 345;
    Title = new TLabel(this);
    Title->Parent = this;
    Title->SetBounds(0, 0, 536, 33);
    Title->Caption = "Title";
    Title->Alignment = taCenter;
    Title->Layout = tlCenter;
    Title->WordWrap = true;
    Title->Font.Color = clBlue;
    Title->Font.Height = -15;
    Title->Font.Style = {fsBold, fsItalic};
    // The Process page lies below the title, the copyright line and the spacer.
    const int page = 52;
    CLabel = new TLabel(this);
    CLabel->Parent = this;
    CLabel->SetBounds(4, page + 4, 103, 13);
    CLabel->Caption = "Копирование файла";
    CLabel->Visible = false;
    FLabel = new TLabel(this);
    FLabel->Parent = this;
    FLabel->SetBounds(112, page + 4, 420, 13);
    FLabel->Visible = false;
    FileBar = new TProgressBar(this);
    FileBar->Parent = this;
    FileBar->SetBounds(4, page + 20, 529, 15);
    FileBar->Max = 100;
    FileBar->Visible = false;
    Label1 = new TLabel(this);
    Label1->Parent = this;
    Label1->SetBounds(4, page + 46, 100, 13);
    Label1->Caption = "Всего завершено:";
    Label1->Visible = false;
    PBar = new TProgressBar(this);
    PBar->Parent = this;
    PBar->SetBounds(4, page + 62, 529, 15);
    PBar->Visible = false;
    AskDisk = new TPanel(this);
    AskDisk->Parent = this;
    AskDisk->SetBounds(4, page + 96, 530, 154);
    AskDisk->BevelInner = bvRaised;
    AskDisk->BevelOuter = bvLowered;
    AskDisk->Font.Height = -16;
    AskDisk->Font.Style = {fsBold};
    AskDisk->Visible = false;
    AskTimer = new TTimer(this);
    AskTimer->Enabled = false;
    AskTimer->Interval = 100;
    AskTimer->OnTimer = Method(this, &TfrmInstall::AskTimerTimer);
    OnCreate = Method(this, &TfrmInstall::FormCreate);
}

void TfrmInstall::FormCreate(TObject*) {
    OSType = GetWinVersion();
    FLabel->Left = CLabel->Left + CLabel->Width + 5;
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
    ReplacedFiles.clear();
}

void TfrmInstall::ShowRollbackBanner() {
    FLabel->Visible = false;
    CLabel->Visible = false;
    PBar->Visible = false;
    FileBar->Visible = false;
    AskDisk->Caption = "Отмена сделанных изменений...";
    AskDisk->Visible = true;
    AskTimer->Enabled = true;
    AskDisk->Repaint();
}

void TfrmInstall::ShowMember(unsigned maxKB, const std::string& name) {
    FileBar->Position = 0;
    FileBar->Max = static_cast<int>(maxKB);
    FileBar->Repaint();
    PBar->Position = PBar->Position + 1;
    PBar->Repaint();
    FLabel->Caption = name;
    FLabel->Repaint();
}

void TfrmInstall::AdvanceFileBar(int kilobytes) {
    FileBar->Position = FileBar->Position + kilobytes;
}

// The library's buffer for the volume path.
constexpr size_t VolumePathBuffer = 260;

int WINAPI ChangeVolProc(char* volumePath, int mode) {
    int answer = 0;
    Guard([&] {
        if (mode == RAR_VOL_ASK) {
            frmInstall->BringToFront();
            const TCursor saved = Screen.GetCursor();
            Screen.SetCursor(crDefault);
            if (frmInstall->FRemovableSource)
                frmInstall->FCancelled = AskNextFloppy();
            else
                frmInstall->FCancelled = !AskNextVolume(volumePath, VolumePathBuffer);
            Screen.SetCursor(saved);
        }
        Application.ProcessMessages();
        answer = frmInstall->FCancelled ? 0 : 1;
    });
    return answer;
}

int WINAPI ProcessDataProc(unsigned char*, int size) {
    int answer = 0;
    Guard([&] {
        frmInstall->AdvanceFileBar(size / 1024);
        Application.ProcessMessages();
        answer = frmInstall->FCancelled ? 0 : 1;
    });
    return answer;
}

void TfrmInstall::AskTimerTimer(TObject*) {
    static const TColor colours[] = {clBlack,  clMaroon, clGreen, clOlive,   clNavy,
                                     clPurple, clTeal,   clGray,  clSilver,  clRed,
                                     clLime,   clYellow, clBlue,  clFuchsia, clAqua};
    AskDisk->Font.Color = colours[(FBlinkStep - 1) % 15];
    AskDisk->Repaint();
    FBlinkStep = FBlinkStep >= 15 ? 1 : FBlinkStep + 1;
}

namespace {

template <class F> void ForEach(const std::unique_ptr<TStringList>& list, F f) {
    if (list)
        for (const std::string& item : list->Items)
            f(item);
}

template <class F> void ForEachBackwards(const std::unique_ptr<TStringList>& list, F f) {
    if (list)
        for (auto it = list->Items.rbegin(); it != list->Items.rend(); ++it)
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

void RemoveFolderTree(const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolderTree(dir + name + "\\");
            else
                DeleteFileA((dir + name).c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

} // namespace

void RollbackInstallation(TfrmInstall* form) {
    if (form) {
        form->ShowRollbackBanner();
        if ((form->FDonePhases & ipOldBDE) && !(form->FDonePhases & ipBDE)) {
            Screen.SetCursor(crDefault);
            Application.MsgBox(
                "Обновление версии библиотеки BDE для работы с базами данных "
                "завершено не до конца. Желательно полностью закончить установку "
                "программы, чтобы обеспечить полную функциональность этой библиотеки.",
                "Внимание!", MB_OK | MB_ICONSTOP);
            Screen.SetCursor(crHourGlass);
        }
    }
    ForEach(InstalledFiles, [](const std::string& f) { DeleteFileA(f.c_str()); });
    for (auto it = ReplacedFiles.rbegin(); it != ReplacedFiles.rend(); ++it)
        MoveFileExA(it->Backup.c_str(), it->Target.c_str(), MOVEFILE_REPLACE_EXISTING);
    ForEach(PendingRenames, [](const std::string& f) { DeleteFileA(f.c_str()); });
    ForEachBackwards(CreatedDirs, [](const std::string& d) { RemoveDirectoryA(d.c_str()); });
    ForEach(CreatedShellLinks, [](const std::string& f) { DeleteFileA(f.c_str()); });
    ForEachBackwards(CreatedShellFolders,
                     [](const std::string& d) { RemoveDirectoryA(d.c_str()); });
    for (auto it = WrittenRegValues.rbegin(); it != WrittenRegValues.rend(); ++it)
        RestoreRegValue(*it);
    DeleteInstallDatFiles();
}

void DeleteInstallDatFiles() {
    ForEach(InstallDatList, [](const std::string& f) {
        if (FileExists(f))
            DeleteFileA(f.c_str());
    });
    if (!InstallDatDir.empty())
        RemoveFolderTree(InstallDatDir);
}

void SaveUninstallLog() {
    const std::string name = IniLogFile;
    if (IsBlank(name))
        return;
    const std::string temp = GetTempFileIn(name);
    bool saved = !temp.empty();
    if (saved) {
        try {
            UninstallLog->SaveToFile(temp);
        } catch (const Exception&) {
            saved = false;
        }
    }
    if (saved)
        saved = MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!saved) {
        if (!temp.empty())
            DeleteFileA(temp.c_str());
        ShowMsg("Не удалось записать журнал удаления программы " + name, 8, true);
    }
}

void DeleteReplacedBackups() {
    for (const TReplacedFile& file : ReplacedFiles)
        if (!DeleteFileA(file.Backup.c_str()))
            // Still in use: gone at the next start of Windows.
            MoveFileExA(file.Backup.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    ReplacedFiles.clear();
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
