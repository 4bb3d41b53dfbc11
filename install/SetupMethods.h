// Installation steps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The root named by the first backslash word of text; nullptr for an unknown name.
HKEY RootKeyFromName(const std::string& text);

// Fatal error codes.
enum TFatalCode : uint8_t {
    ErrSilent = 0,      // no message: the user's cancel
    ErrCreateDir = 1,   // the folder that could not be made
    ErrArchive = 2,     // the argument is the whole text
    ErrPackMissing = 3, // the pack archive's path
    ErrPackFailed = 4,  // the pack archive's path
    ErrKeyCreate = 5,   // the key
    ErrKeyOpen = 6,     // the key
    ErrValueWrite = 7,  // the key, "\" and the value name
    ErrNoScript = 8,    // install.dat is missing
};

// Shows the message of the code (unless the user has cancelled), rolls the run back, frees the
// script and ends the program: throws EAbortProgram, never returns.
[[noreturn]] void FatalError(uint8_t code, const std::string& arg);
// A cancel requested meanwhile ends the run the same way, silently.
void CheckCancelled();
// The message text of a fatal error code.
std::string FatalErrorText(uint8_t code, const std::string& arg);

// Whether the folder that contains path exists.
bool ParentDirExists(const std::string& path);
// Creates every missing level of path, shortest first, each recorded for the rollback and, with
// log, as a "Dir=" line. A level that cannot be made is fatal error 1.
void ForceDirectoriesLogged(const std::string& path, bool log);
// Creates the installation folders (and the BDE folder's missing levels when the BDE files are
// installed).
void CreateDirectories();
// Whether every level of path exists or could be made; leaves the disk as it was.
bool CanCreatePath(const std::string& path);

// Deletes everything in dir (read-only files too, a link to a folder but never what it points to)
// and then dir itself; failures are passed over.
void ClearAndRemoveFolder(const std::string& dir);

// Walks the data archive member by member, installing or skipping each.
void UnpackAllFiles();

struct TRunEntry;

// Waits for the process of a pack's program to end and judges it by the exit code range of its
// entry: true when the pack failed, also when the wait failed (the program may still run).
bool PackProgramFailed(HANDLE process, const TRunEntry& entry);

// Runs the script's RunLib packs in order, each unpacked into a new folder of its own inside the
// run's temporary folder (RunLibTempDir names it while the pack runs). A missing pack is fatal
// error 3; a program that cannot be started or exits outside its range, or a library that does
// not load, lacks "Install" or answers False, is fatal error 4.
void RunLibraries();

// Expands the folder macros of the installation folders, the file entries' destination folders
// (put into folder form) and the files to remove.
void ExpandScriptMacros();
// Deletes the existing files of [RemoveFiles] (read-only ones too); adds ipOldFiles.
void RemoveOldFiles();
// One line of a configuration file with its folder macros expanded.
std::string ExpandLine(const std::string& Line);

// Writes the [Registry] values, each logged and recorded for the rollback before the registry
// changes. A key that cannot be opened or created, or a value that cannot be written, is fatal
// error 6, 5 or 7.
void WriteRegistry();

// The path of a shell special folder (CSIDL code) in folder form. A missing all-users folder gives
// the current user's folder of the same kind; empty when there is neither.
std::string ShellFolderPath(int Folder);
// Whether the special folder's path followed by Sub is an existing folder.
bool ShellFolderExists(int Folder, const std::string& Sub);
// Creates the special folder's path followed by Sub, every level it made recorded for the
// rollback; returns that path, or empty when there is no such special folder or nothing could
// be made.
std::string CreateShellFolder(int Folder, const std::string& Sub);
// Writes the shortcut Name + ".lnk" into the special folder's Sub folder through the shell's link
// object and records it; returns its path. Blank Args, WorkDir or IconFile are left unset. Empty
// when there is no such special folder or the link could not be made or saved: then nothing is
// recorded.
std::string CreateShellLink(int Folder, const std::string& Sub, const std::string& Target,
                            const std::string& Args, const std::string& Name,
                            const std::string& WorkDir, const std::string& IconFile, int IconIndex);

// The installer's version rule for ComponentRegistered: true when the file's entry asks for a
// version and the registered server is older.
bool ServerOlderThanScript(const std::string& file, const std::string& serverVersion);
bool ComponentRegistered(const std::string& Line, bool CheckVersion);

// Turns the start-up file classes into paths, expands the uninstaller's path and puts the
// uninstaller unpacked from install.dat there when none is installed or it is newer, its progress
// on the step's bar. A copy that fails is a fatal error naming the file; the rollback puts back
// the uninstaller it replaced, or deletes the one it placed where there was none. A copy that
// failed without touching the old uninstaller leaves no backup of it.
void PlaceUninstaller();
// The key of the Windows uninstall entry for a key name.
std::string UninstallEntryKey(const std::string& keyName);
// Expands the log path (a log there that belongs to another uninstall entry makes it a new name
// beside it) and writes the uninstall entry, recorded for the rollback, when the uninstaller
// exists, the key name is not blank and the log path is not blank. A value that cannot be written
// is fatal error 7.
void WriteUninstallEntry();
// Creates the Start-menu folders and shortcuts of [ShellLinks], each logged; adds ipShortcuts.
void CreateShortcuts();
// Registers the [OCX] components that this run wrote and that are not registered yet, each
// recorded for the rollback, which unregisters it; adds ipComponents.
void RegisterComponents();
struct TRegisteredComponent;
// Registers (rmRegister) or unregisters (rmUnregister) a component by its kind: the result code
// of RegisterTLB or RegisterOCX.
uint8_t Register(const TRegisteredComponent& component, uint8_t mode);
// Expands the folder macros inside the configuration files that this run wrote, or in the copies
// that replace them at the next start of Windows. A file that cannot be saved is a fatal error
// naming it.
void ExpandConfigFiles();

// Restarts Windows: on the NT family with the shutdown privilege of the process's own token
// enabled first. Nothing is reported when the privilege or the restart is refused.
void RebootWindows();
