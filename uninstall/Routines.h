// Small routines of the uninstaller: the start-up error boxes and the end of the program, fault
// entries, the release of the run state, the snapshot of shared-file names, registry and list
// look-ups, the command line, the rule that says which paths of a log may be touched at all and
// the one form in which they are touched.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Registry.h"

// Exit codes of the program.
enum TExitCode {
    ecDone = 0,       // removed, or the user declined
    ecParamCount = 1, // not exactly one argument
    ecOpenFailed = 2, // the log cannot be opened
    ecNotALog = 3,    // line 1 is not the header
    ecCorrupted = 4,  // a damaged log
};

// Thrown to end the program with an exit code before any window exists; the program block returns
// the code. Like the installer's end-of-program exception it derives from no std::exception.
class EUninstallExit {
public:
    explicit EUninstallExit(int code) : Code(code) {}
    int Code;
};

// A box with no owner window: the text, caption "Фатальная ошибка", the error icon, OK.
void ShowFatalError(const std::string& Msg);
// Ends the program with the code (throws EUninstallExit).
[[noreturn]] void Halt(int code);
// "Скрипт деинсталляции поврежден", then the end with code 4.
[[noreturn]] void LogCorrupted();

// Destroys the run state's lists; a list that was never made is skipped.
void FreeUninstallLists();

// Fault entry prefixes.
extern const char* const FaultFile;     // "Файл "
extern const char* const FaultDir;      // "Каталог "
extern const char* const FaultRegistry; // "Запись в реестре "
extern const char* const FaultOldValue; // "Ошибка восстановления прежнего значения записи ..."
extern const char* const FaultLink; // "Ошибка удаления ярлыка "
// Adds prefix + name to FaultList and sets HasFaults.
void AddFault(const std::string& prefix, const std::string& name);

// HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs".
extern const char* const SharedDLLsKey;
// Snapshot of the value names under the shared-files key, in the registry's order.
extern std::unique_ptr<TStringList> SharedNames;
void LoadSharedDLLs();
// Index of the first name whose resolved form (ResolvePath) equals path, a resolved path,
// ignoring case (locale-aware), among the names that still protect their file; -1 when none.
int SharedDLLIndex(const std::string& path);
// Whether another name of the snapshot than name (ignoring case) names file, a resolved path,
// and is still a value of counts, the open shared-files key.
bool CountedElsewhere(const std::string& name, const std::string& file, const TRegistry& counts);
// The name no longer protects file: its count went to zero and the file with it.
void ReleaseSharedName(const std::string& name, const std::string& file);
// The name the system gives an open key ("\REGISTRY\MACHINE\..."), whatever path opened it;
// empty when it gives none.
std::wstring KeyObjectName(HKEY key);
// Two such names of one key, compared as the registry compares key names (case ignored).
bool SameKeyName(const std::wstring& a, const std::wstring& b);
// Whether an item of list equals text, ignoring case; false for a list that was never made.
bool ListContains(const std::string& text, const TStringList* list);
// The open key's information can be read and it has no subkeys and no values.
bool KeyIsEmpty(const TRegistry& registry);

// The arguments of a command line by the standard rules of Windows programs: blanks and tabs
// separate, double quotes group (a quote inside quotes is written as two), 2n backslashes before
// a quote give n and the quote acts, 2n+1 give n and a literal quote; other backslashes are
// literal. The program's name comes first, taken up to the closing quote or the first blank.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A path of the log may be touched only when it is absolute ("X:\..." or "\\server\share\..."),
// is no device path ("\\.\", "\\?\"), holds no control character and no colon but the drive's
// (a stream: "x.dll::$DATA" is the file itself), and none of its parts is made of dots and blanks
// only ("." and ".." climb; Windows drops trailing dots and blanks, so "... " is ".." in disguise)
// or a device name ("CON", "nul.dat", "COM1"). Forward slashes count as separators and a run of
// separators as one, as the system reads them ("#WD\Sub" expands to a run of two); a trailing one
// is allowed.
bool IsSafePath(const std::string& path);
// The one form in which every test and every removal sees a path that IsSafePath allows: the
// file the system acts on. The system's full form (GetFullPathNameA: "/" and runs of separators
// become one "\", the last part loses its trailing dots and blanks, inner parts keep theirs, so
// "Data \x.dll" is a file of the folder "Data "); a full form that the system would read once
// more otherwise ("Data.\x.dll" of "Data..\x.dll") in its "\\?\" form, and a path too long for the
// ANSI routines as written. A path that exists takes its long form; only a part that holds "~",
// the mark of a generated short name, can differ in it: the system is asked then only, since each
// question searches every folder of the path.
std::string ResolvePath(const std::string& path);

// Whether two value names are one as the registry compares them: exactly, only the letters' case
// ignored (the system's ordinal comparison of their UTF-16 forms; the locale's comparison passes
// over control characters and the soft hyphen).
bool SameValueName(const std::string& a, const std::string& b);
