// The uninstaller's run state, the log reader and the removal phases: the registry, shared files,
// files, folders, shortcuts and Start-menu folders.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Routines.h"

// ---- run state: one set per process, filled by ReadUninstallLog ----

extern std::string UninstallLogName; // the command line's argument: the log's path
extern std::string ProgramTitle;     // line 2 of the log
extern std::unique_ptr<TStringList> LoggedDirs;
extern std::unique_ptr<TStringList> LoggedFiles;
extern std::unique_ptr<TStringList> LoggedShellFolders;
extern std::unique_ptr<TStringList> LoggedShellLinks;
extern std::unique_ptr<TStringList> LoggedOCX;
extern std::unique_ptr<TStringList> LoggedTLB;
// Whole lines of the five registry kinds, in log order.
extern std::unique_ptr<TStringList> LoggedRegLines;
extern std::unique_ptr<TStringList> FaultList;
extern std::string UninstallEntryKey; // the last "RegEntry=" value
extern bool LogUsesBDE;
extern bool HasFaults;
// Folder of the running uninstaller, without a trailing backslash, once the log names its file.
extern std::string UninstallerDir;
extern std::string WinDir; // with a trailing backslash

// What the phases show: the phase text and the progress bar (the progress window, Label2 and
// PBar). Without a view the phases still keep the program's messages moving.
class TRemovalView {
public:
    virtual ~TRemovalView() = default;
    // The phase's text, the bar at 0 with count as its maximum; shown at once.
    virtual void ShowPhase(const std::string& text, int count) = 0;
    // The bar at the number of entries done so far.
    virtual void ShowProgress(int position) = 0;
};
extern TRemovalView* RemovalView;

// A fresh run state (the lists absent, the texts empty, the flags off); the program starts so.
void ResetUninstallState();

// ---- start-up ----

// Checks the command line and the log, fills the run state and asks the user to confirm. True:
// confirmed; false: declined. Every error shows its box and ends the program (EUninstallExit with
// codes 1 to 4).
bool ReadUninstallLog();
// The same for the given arguments (without the program's name).
bool ReadUninstallLog(const std::vector<std::string>& params);
// The checks and the reading alone, without the question.
void LoadUninstallLog(const std::vector<std::string>& params);
// The same without a box and without the end of the program: ecDone when the log was read,
// otherwise the code that the program would end with.
TExitCode CheckUninstallLog(const std::vector<std::string>& params);
// The confirmation box; true for Yes.
bool ConfirmRemoval();

// ---- removal phases, in the order the progress window runs them ----

void RestoreRegistry();
void RemoveLoggedFiles();
void RemoveLoggedDirs();
void RemoveShellLinks();
void RemoveShellFolders();

// Deletes the file of a resolved path (ResolvePath), or schedules the running uninstaller's own
// file for deletion at the next start of Windows; a help file's index (".GID") goes with it. A
// fault entry names the file as the log wrote it (logged).
void DeleteOrScheduleFile(const std::string& path, const std::string& logged);
bool IsWinNT();
// The running program's own file, resolved (ResolvePath).
std::string OwnExePath();
// Whether a resolved path names the running program's own file, in any letter case.
bool IsOwnFile(const std::string& path);
