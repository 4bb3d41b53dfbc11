// The wizard window and the run state of one installation; the file entry look-ups.
#pragma once

#include <windows.h>

#include "Classes.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Phases of the installation that have finished (bits of TfrmInstall::FDonePhases).
enum TInstallPhase : uint8_t {
    ipDirs = 1,
    ipOldFiles = 2,
    ipOldBDE = 4,
    ipFiles = 8,
    ipRegistry = 16,
    ipBDE = 32,
    ipShortcuts = 64,
    ipComponents = 128,
};

// What the run does with the database engine (bits of BDEMode).
enum TBDEModeFlag : uint8_t {
    bmFiles = 1,
    bmRegister = 2,
    bmCount = 4,
};

// A registry value written by this run, with what is needed to put the previous state back.
struct TWrittenRegValue {
    HKEY Root = nullptr;
    std::string Key;
    std::string ValueName;
    bool KeyCreated = false; // this run created the key
    bool Existed = false;    // the value existed before
    DWORD OldType = REG_NONE;
    std::vector<unsigned char> OldData;
};

// The plug-in's per-file condition: the member name in, a one-byte Boolean out.
using TCheckFileProc = unsigned char(WINAPI*)(const char* name);

// A file that this run replaced, kept under a backup name until the run completes.
struct TReplacedFile {
    std::string Target;
    std::string Backup;
};

// The installer's wizard window. Only the Process page's controls that the installation steps
// write exist so far.
class TfrmInstall : public TForm {
public:
    explicit TfrmInstall(TComponent* owner);

    void FormCreate(TObject* sender);
    void AskTimerTimer(TObject* sender);
    // The rollback's banner on the Process page.
    void ShowRollbackBanner();
    // The Process page for a member: its progress bar from 0 to maxKB, the overall bar one step
    // on, its destination name.
    void ShowMember(unsigned maxKB, const std::string& name);
    void AdvanceFileBar(int kilobytes);

    TLabel* Title;
    TLabel* CLabel;
    TLabel* FLabel;
    TProgressBar* FileBar;
    TLabel* Label1;
    TProgressBar* PBar;
    TPanel* AskDisk;
    TTimer* AskTimer;

    bool FCancelled = false;
    uint8_t FDonePhases = 0;
    std::string FSourceRoot;
    bool FRemovableSource = false;
    int32_t FBlinkStep = 1;
    int32_t FLastPage = 0;
    bool FFinished = false;
    int32_t FSetupIndex = 0;
    std::string FExeDir;
};

extern TfrmInstall* frmInstall;

// Undo lists and the run's other lists, created by FormCreate.
extern std::unique_ptr<TStringList> InstalledFiles;
extern std::unique_ptr<TStringList> CreatedDirs;
extern std::vector<TWrittenRegValue> WrittenRegValues;
extern std::unique_ptr<TStringList> CreatedShellLinks;
extern std::unique_ptr<TStringList> CreatedShellFolders;
extern std::unique_ptr<TStringList> PendingRenames;
extern std::unique_ptr<TStringList> UninstallLog;
extern std::unique_ptr<TStringList> InstallDatList;
// The folder of its own into which install.dat was unpacked, with a trailing backslash.
extern std::string InstallDatDir;
extern std::vector<TReplacedFile> ReplacedFiles;
extern std::vector<int32_t> SharedFileIndexes;
extern uint8_t BDEMode;
extern bool RebootNeeded;
extern TCheckFileProc CheckFileProc;
extern HMODULE InstallDllHandle;
extern uint8_t OSType;

// The RAR library's callbacks for the data archive: the next volume, and each block of data.
int WINAPI ChangeVolProc(char* volumePath, int mode);
int WINAPI ProcessDataProc(unsigned char* address, int size);

// Undoes what the undo lists hold; the lists stay as they are.
void RollbackInstallation(TfrmInstall* form);
// Deletes the files unpacked from install.dat and their folder.
void DeleteInstallDatFiles();
// Writes the uninstall log to the script's log path: through a temporary file beside it, so an
// old log stays when the writing fails; a failure is reported with a warning.
void SaveUninstallLog();
// A completed run no longer needs the copies of the files it replaced.
void DeleteReplacedBackups();

// Index of the first file entry whose packed (or target) name equals the file-name part of name,
// ignoring case; -1 when none does.
int32_t FindFileIndex(const std::string& name, bool byPackedName);
// False also for a name that no entry has.
bool IsFileSelected(const std::string& name);
// The expanded destination of the first entry of the class, or empty.
std::string FileClassToPath(const std::string& classText);
// Marks the files of the selected groups.
void SelectFilesOfGroups();
