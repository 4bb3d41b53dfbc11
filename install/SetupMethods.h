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

// Walks the data archive member by member, installing or skipping each.
void UnpackAllFiles();
