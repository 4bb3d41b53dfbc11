// The installer's small shared routines: integer lists, messages by kind, versions, registry paths,
// temporary files, delimited lines, the Windows version code and the folder macros.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class TRegistry;

using TDynIntegerArray = std::vector<int32_t>;

// Number of dotted parts that CompareVersions compares.
extern int32_t VersionParts;
// While off, ExpandMacros returns its input unchanged.
extern bool MacroExpansionOn;

// One element per comma word, each converted strictly; raises EConvertError for a word that is not
// an integer.
void ParseIntList(const std::string& text, TDynIntegerArray& list);
bool IntInArray(int32_t value, const TDynIntegerArray& list);
int32_t IndexInArray(int32_t value, const TDynIntegerArray& list);

// Message kinds of ShowMsg.
enum TMsgKind : uint8_t {
    mkConfirmDelete = 0, // OK / Cancel, "Вы действительно хотите удалить " + the message
    mkDataLocked = 1, // Retry / Cancel
    mkError = 2,
    mkBadOperation = 3,
    mkUserError = 4,
    mkYesNoCancel = 5,
    mkInformation = 6,
    mkYesNo = 7,
    mkWarning = 8,
};

// Shows the message of a kind (0..8, others) and returns the button pressed (1 OK, 2 Cancel,
// 4 Retry, 6 Yes, 7 No), or the kind's fixed answer when not interactive (-1: nothing shown).
int32_t ShowMsg(const std::string& message, uint8_t kind, bool interactive);

// Sign tells which dotted version is higher; the first four parts count, a part that is not a
// number counts as 0.
int32_t CompareVersions(const std::string& a, const std::string& b);

// Sets the registry object's root from the path's first word (when it names one), opens the key
// without creating it and hands back the value name (the last word).
bool OpenRegPath(const std::string& path, TRegistry& registry, std::string& valueName);

// Creates an empty file with a new name in the folder of path; empty when the system cannot.
std::string GetTempFileIn(const std::string& path);

// Inserts filler after each delimiter that ends the line or is followed by another delimiter.
std::string FillEmptyFields(const std::string& line, const std::string& filler, char delimiter);

bool IsBlank(const std::string& value);

// OS type codes.
constexpr uint8_t osWin32s = 0, osWin95 = 1, osWin98 = 2, osWinNT = 3, osOther = 4;
// The code for what the system reports: its platform identifier and minor version.
uint8_t WinVersionCode(DWORD platformId, DWORD minorVersion);
uint8_t GetWinVersion();

// Folder macros.
std::string ExpandMacros(const std::string& value);
// ExpandMacros, then one trailing backslash dropped.
std::string ExpandPathNoSlash(const std::string& value);
// Replaces the len characters at 0-based position pos of s by value.
void ReplaceMacroAt(std::string& s, size_t pos, size_t len, const std::string& value);
