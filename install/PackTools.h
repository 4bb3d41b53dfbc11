// Archives through the RAR unpacking library: whole archives, install.dat, the data archive member
// by member, and the per-file install rule.
#pragma once

#include "unrar.h"

#include <string>

class TStringList;

extern RAROpenArchiveData RarOpenData;
extern RARHeaderData RarHeader;
extern HANDLE RarHandle;
extern int RarResult;
extern std::string DataArchiveName;

// Unpacks every member into destDir at its stored path, listing each in list when given. An
// archive that does not open, or a member that cannot be unpacked or whose stored path would
// leave destDir, is fatal error 2.
void ExtractArchive(const std::string& arcName, const std::string& destDir, TStringList* list);
// Unpacks install.dat into a new folder of its own in the temporary folder; tempDir := that folder
// with a trailing backslash.
void ExtractInstallData(std::string& tempDir);
void OpenDataArchive();
int ReadNextHeader();
void CloseDataArchive();

// The current member's stored name in the program's code page.
std::string MemberName();

// Decides for the member of that stored name (as the archive holds it, in the OEM code page):
// 2 extract to dir + name, 0 skip. logIt tells whether the file goes into the uninstall log.
int DecideFileAction(const std::string& stored, std::string& dir, std::string& name, bool& logIt);
// Installs or skips the member whose header was read last.
void ExtractCurrentFile();

// Whether a stored member path stays below the destination: no drive, no leading backslash, no
// ".." part.
bool IsSafeMemberPath(const std::string& path);
