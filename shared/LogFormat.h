// The uninstall log: the installer writes it, the uninstaller reads it. Every line kind, its
// writer and its reader live here, so the two programs cannot drift apart.
//
// A log is a text of 1251 lines, each ending in CR LF: the header, the product title, then one
// entry per line, a keyword followed directly by its value (or the bare "UseBDE").
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace LogFormat {

constexpr char Header[] = "Uninstall information storage. Version 2.";

// Entry kinds, in the order the reader tries them.
enum TLogKind {
    lkDir,
    lkFile,
    lkShellFolder,
    lkShellLink,
    lkOCX,
    lkTLB,
    lkRegEntry,
    lkRegOpenKey,
    lkRegCreateKey,
    lkRegOldValue,
    lkRegWriteValue,
    lkRegSharedIncrement,
    lkUseBDE,
    lkInfo,
    lkError,
    lkUnknown, // none of the above: a damaged log
};

// The keyword of a kind, "Dir=", "RegOldValue=", ..., "UseBDE"; empty for lkUnknown.
const char* Keyword(TLogKind kind);

// ---- writing ----

// keyword + value, for the kinds whose value is one text (folders, files, links, components, the
// uninstall entry's key name, the value name of RegWriteValue, the shared file's path).
std::string Line(TLogKind kind, const std::string& value);
// "RegOpenKey=" or "RegCreateKey=" + key + "," + the root as an unsigned 32-bit number.
std::string KeyLine(TLogKind kind, const std::string& key, HKEY root);
// "RegOldValue=" + name + "," + the previous data: "S" text, "D" signed number, "B" bytes as
// upper-case hex pairs joined by "."; data that would break the line and other types (expandable
// strings too) are "X" with the registry type number and the exact bytes
// ("RegOldValue=name,X,7:41.00.00").
std::string OldValueLine(const std::string& name, DWORD type,
                         const std::vector<unsigned char>& data);
// "Error (OCX=" + path + "), code " + word, or the same with "TLB=". Empty for results that
// write no line (0 is success, 4 and 6 are not logged).
std::string RegistrationErrorLine(bool typeLibrary, const std::string& path, int result);

// Whether name may be the uninstall entry's key name of a "RegEntry=" line: one key below the
// uninstall key, so not empty, no backslash, no control character. The installer makes no entry
// under any other name, and the uninstaller deletes none.
bool IsSafeKeyName(const std::string& name);

// The root as the log writes it: 2147483650 for HKEY_LOCAL_MACHINE, 0 for none.
uint32_t RootNumber(HKEY root);
// The root of a number that the log holds; nullptr for one that names no root.
HKEY RootOfNumber(uint32_t number);

// ---- reading ----

// The lines of a log's text: each ends at CR LF, a lone CR or a lone LF; a last line without an
// end counts too.
std::vector<std::string> SplitLines(const std::string& text);

struct TLogLine {
    TLogKind Kind = lkUnknown;
    std::string Value; // the text after the keyword, whole
};

// The kind of an entry line: the first kind whose keyword begins the line, ASCII letters compared
// without regard to case; "UseBDE" only as the whole line.
TLogLine ParseLine(const std::string& line);

struct TKeyLine {
    std::string Key;
    uint32_t Root = 0;
};
// The value of a RegOpenKey / RegCreateKey line: the key up to the last comma, then the root's
// number. False when the root is not an unsigned number.
bool ParseKeyLine(const std::string& value, TKeyLine& out);

struct TOldValue {
    std::string Name;
    DWORD Type = REG_NONE; // REG_SZ for "S" (an expandable string comes back plain)
    std::vector<unsigned char> Data;
};
// The value of a RegOldValue line, split at its first comma so that an empty name survives.
// False for a type letter or data that does not parse.
bool ParseOldValue(const std::string& value, TOldValue& out);

} // namespace LogFormat
