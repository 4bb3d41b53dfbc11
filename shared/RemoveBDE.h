// Removal of an installed Borland Database Engine: its registry keys, the engine, language-driver
// and tool files in the folders that the registry names, their shared-file counts, the engine's
// configuration files, the emptied folders and the administrator's control-panel applet.
// Nothing here shows a message; every failure is silent.
#pragma once

#include <cstddef>
#include <string>

// When set, UninstallBDE also deletes the SQL Links drivers. Only the uninstaller sets it.
extern bool RemoveSQLLinks;

// File names of the engine's folders, in the order they are deleted.
extern const char* const BDECoreFiles[14];
extern const char* const SQLLinkFiles[19];
extern const char* const BDEToolFiles[28];
extern const char* const BDELangFiles[16];

// Removes the engine. Without Force the engine goes only when it is not counted, or its use count
// is at most 1 or not a number; the count is never written back.
//
// Only absolute paths of regular files are deleted: a relative or device path in the engine's
// values, or one naming a folder, is left alone, since the values are not ours to trust.
void UninstallBDE(bool Force);

// Whether path is a full path: "X:\..." or "\\server\share..."; the device namespaces "\\.\" and
// "\\?\" are not paths of files.
bool IsAbsolutePath(const std::string& path);

// Whether path is absolute ("X:\..." or "\\server\share\...") and names an existing regular file
// on a disk (no folder, device or "\\.\" / "\\?\" name).
bool IsRegularFilePath(const std::string& path);
