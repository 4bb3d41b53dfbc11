// File and folder routines and system folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

bool FileExists(const std::string& fileName);
// The whole file's bytes; EFOpenError when it does not open, EInOutError when it cannot be read.
std::string ReadFileBytes(const std::string& fileName);
bool DirectoryExists(const std::string& dir);
// Delete a file, or remove an empty folder, that the caller owns. The read-only attribute does not
// keep it: when the system refuses because of it, the attribute is cleared on that item alone and
// the removal tried once more; when that fails too, the attribute is put back. On failure the
// system's error of the last try is kept.
bool DeleteFileClearingReadOnly(const std::string& fileName);
bool RemoveDirClearingReadOnly(const std::string& dir);
// The same rule for another call on an existing file or folder (folder tells which), such as a
// copy or a move over it: act is the system call, given the item's path.
bool ActClearingReadOnly(const std::string& path, bool folder,
                         const std::function<bool(const char*)>& act);
// Folder form: an empty text stays empty, a text ending in "\" or ":" is kept, a single letter
// becomes "X:\", anything else gets "\" appended.
std::string NormalDir(const std::string& dir);
// Whether a path part names a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$):
// the system answers to such a name in any folder, whatever extension follows and whatever blanks
// end it, so it never names a file.
bool IsDeviceName(const std::string& part);
// The system's short (8.3) form of an existing path; empty when the system gives none.
std::string ShortPath(const std::string& path);
// The system's temporary folder, with a trailing backslash.
std::string GetTempDir();
// Windows and system folders, each with a trailing backslash.
std::string GetWindowsDir();
std::string GetSystemDir();
// Folder of the running program's file, with a trailing backslash.
std::string GetProgramDir();

// Last-write time of an existing file (not a folder) in local time, packed as a DOS date (high 16
// bits) and time (low 16 bits); -1 when there is no such file.
int32_t FileAge(const std::string& fileName);
