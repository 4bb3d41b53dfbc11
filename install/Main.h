// The run's callbacks for the unpacking library, the rollback, the uninstall log's saving and the
// file entry look-ups. Nothing here needs the wizard window: the run reaches it through its view.
#pragma once

#include <windows.h>

#include "RunState.h"

#include <cstdint>
#include <string>

// The RAR library's callbacks for the data archive: the next volume, and each block of data.
int WINAPI ChangeVolProc(char* volumePath, int mode);
int WINAPI ProcessDataProc(unsigned char* address, int size);

// Undoes what the undo lists hold; the lists stay as they are. A replaced file that cannot be put
// back at once (it is in use) is put back at the next start of Windows; the older components that
// the run unregistered are registered again once their files are back.
void RollbackInstallation();
// Deletes the files unpacked from install.dat and their folder, the plug-in among them (it is
// unloaded first).
void DeleteInstallDatFiles();
// Writes the uninstall log to the script's log path: through a temporary file beside it, so an
// old log stays when the writing fails; a failure is reported with a warning.
void SaveUninstallLog();
// A completed run no longer needs the copies of the files it replaced.
void DeleteReplacedBackups();

// Index of the first file entry whose packed (or target) name equals the file-name part of name,
// ignoring case; -1 when none does.
int32_t FindFileIndex(const std::string& name, bool byPackedName);
// While the unpacking runs, FindFileIndex looks names up in an index of the file entries, made
// once: the entries must not change meanwhile.
void BuildFileIndex();
void DropFileIndex();
// False also for a name that no entry has.
bool IsFileSelected(const std::string& name);
// The expanded destination of the first entry of the class, or empty.
std::string FileClassToPath(const std::string& classText);
// Marks the files of the selected groups.
void SelectFilesOfGroups();

class TfrmInstall;
// The installation: the sixteen steps in order, on the wizard window's Process page. A cancel
// seen between steps, like any fatal error, rolls the run back and ends the program (throws
// EAbortProgram); a completed run saves the uninstall log.
void RunInstallation(TfrmInstall& form);
// Raises the use counts of the shared files this run installed, each recorded for the rollback
// and logged when a count was written; a count that cannot be read or written is skipped. The
// counts' key, when the run makes it, is recorded as it is made.
void CountSharedFiles();
// Raises the database engine's use count when its key exists; recorded and logged. A count that
// cannot be written is fatal error 7.
void CountBDEUse();
