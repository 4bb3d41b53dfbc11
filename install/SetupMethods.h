// Installation steps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The root named by the first backslash word of text; nullptr for an unknown name.
HKEY RootKeyFromName(const std::string& text);

// Shows the message of the code (unless the user has cancelled), rolls the run back, frees the
// script and ends the program: throws EAbortProgram, never returns.
// 1 folder, 2 archive (the argument is the whole text), 3 missing pack, 4 pack failed,
// 5 key not created, 6 key not opened, 7 value not written, 8 no installation script.
[[noreturn]] void FatalError(uint8_t code, const std::string& arg);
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

// Walks the data archive member by member, installing or skipping each.
void UnpackAllFiles();

// The uninstall log's line for the previous data of a value: "S", "D" or "B" with the data as
// text, or, for data that would break the line and for other types, "X" with the registry type
// number and the exact bytes ("RegOldValue=name,X,7:41.00.00").
std::string RegOldValueLine(const std::string& name, DWORD type,
                            const std::vector<unsigned char>& data);
