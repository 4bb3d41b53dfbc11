// What a log may change on the machine, worked out from the log's text alone and from the machine
// as it stands before the removal, and the judgement of a removal against it. It is written apart
// from the uninstaller and uses none of its code, nor the log format's reader: the line kinds, the
// rule for paths, the way Windows resolves a path, the registry lines and the shared counts are
// read here again from their description, so that a fault of the uninstaller cannot hide in a
// helper both share.
//
// The permitted set is an upper bound: what the log names, after the rules, may go or change; all
// else must stay exactly as it was. Where two readings of a line are defensible (the root word of
// a key line, lenient or strict hex pairs) both are permitted.
#pragma once

#include <windows.h>

#include "../common/MachineSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace removal_oracle {

inline const char LogHeader[] = "Uninstall information storage. Version 2.";
inline const char UninstallKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// ---- text ----

// Upper case by the system's locale (Cyrillic too), as the file system and the registry compare.
inline std::string Upper(std::string s) {
    if (!s.empty())
        CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

inline bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

inline bool EndsWithText(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

// A text in UTF-16 as the ANSI interfaces turn it.
inline std::wstring Wide(const std::string& s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), wide.data(), n);
    return wide;
}

// Two value names are one as the registry compares them: code unit by code unit, only the
// letters' case ignored.
inline bool SameValueName(const std::string& a, const std::string& b) {
    const std::wstring x = Wide(a), y = Wide(b);
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// A text as the system keeps it after the ANSI interfaces have turned it into UTF-16: bytes the
// code page does not map come back changed.
inline std::string AsSystemSees(const std::string& s) {
    if (s.empty())
        return s;
    const std::wstring wide = Wide(s);
    const int n = static_cast<int>(wide.size());
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string back(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), n, back.data(), m, nullptr, nullptr);
    return back;
}

// ---- the reader ----

enum TKind {
    kDir,
    kFile,
    kShellFolder,
    kShellLink,
    kOCX,
    kTLB,
    kRegEntry,
    kRegOpenKey,
    kRegCreateKey,
    kRegOldValue,
    kRegWriteValue,
    kRegShared,
    kUseBDE,
    kInfo,
    kError,
    kUnknown,
};

struct TEntry {
    TKind Kind = kUnknown;
    std::string Value; // behind the keyword, whole
};

struct TLogRead {
    bool Accepted = false; // the reader takes the log: the removal runs
    bool UsesEngine = false;
    std::vector<TEntry> Entries;
};

// The lines of a text file: each ends at CR LF, a lone CR or a lone LF; a last line without an
// end counts too.
inline std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(start, end - start));
        if (end == text.size())
            break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

inline bool AsciiSameStart(const std::string& line, const char* keyword) {
    const size_t n = std::char_traits<char>::length(keyword);
    if (line.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = line[i], b = keyword[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

// The first kind whose keyword begins the line, in the reader's order; "UseBDE" only as the whole
// line.
inline TEntry ReadEntry(const std::string& line) {
    static const std::pair<TKind, const char*> kinds[] = {
        {kDir, "Dir="},
        {kFile, "File="},
        {kShellFolder, "ShellFolder="},
        {kShellLink, "ShellLink="},
        {kOCX, "OCX="},
        {kTLB, "TLB="},
        {kRegEntry, "RegEntry="},
        {kRegOpenKey, "RegOpenKey="},
        {kRegCreateKey, "RegCreateKey="},
        {kRegOldValue, "RegOldValue="},
        {kRegWriteValue, "RegWriteValue="},
        {kRegShared, "RegSharedIncrement="},
        {kUseBDE, "UseBDE"},
        {kInfo, "Info="},
        {kError, "Error"},
    };
    for (const auto& [kind, keyword] : kinds) {
        if (kind == kUseBDE) {
            if (line.size() == 6 && AsciiSameStart(line, keyword))
                return {kUseBDE, ""};
        } else if (AsciiSameStart(line, keyword)) {
            return {kind, line.substr(std::char_traits<char>::length(keyword))};
        }
    }
    return {kUnknown, line};
}

inline TLogRead ReadLog(const std::string& text) {
    TLogRead log;
    const std::vector<std::string> lines = TextLines(text);
    // The header exactly; a title; at least one entry.
    if (lines.size() < 3 || lines[0] != LogHeader)
        return log;
    for (size_t i = 2; i < lines.size(); ++i) {
        const TEntry entry = ReadEntry(lines[i]);
        if (entry.Kind == kUnknown)
            return TLogRead{};
        if (entry.Kind == kUseBDE)
            log.UsesEngine = true;
        log.Entries.push_back(entry);
    }
    log.Accepted = true;
    return log;
}

// ---- paths ----

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

inline bool OnlyDotsAndBlanks(const std::string& part) {
    return part.find_first_not_of(". ") == std::string::npos;
}

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$, CONOUT$, with any extension: Windows gives
// the device, wherever the part stands.
inline bool IsDeviceName(const std::string& part) {
    std::string stem = Upper(part.substr(0, part.find('.')));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.pop_back();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// What the parts of paths name on the disk, asked once per part: a long name, or nothing there.
using TPartNames = std::map<std::string, std::optional<std::string>>;

// The form in which a full path exists: every part that exists by its long name (a short 8.3 name
// gives the long one), the rest as written. Each part is looked for by its "\\?\" form, which the
// system takes as written ("Data " is not "Data"), and taken only when an entry bears its name.
inline std::string LongForm(const std::string& path, TPartNames& names) {
    std::string done = path.substr(0, 3); // "X:\"
    bool exists = true;
    size_t at = 3;
    while (at < path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        // No name on a disk is that long.
        if (part.size() > MAX_PATH)
            exists = false;
        if (exists) {
            const std::string asked = Upper(done + part);
            auto known = names.find(asked);
            if (known == names.end()) {
                WIN32_FIND_DATAA data;
                const HANDLE h = FindFirstFileA(("\\\\?\\" + done + part).c_str(), &data);
                std::optional<std::string> found;
                if (h != INVALID_HANDLE_VALUE) {
                    if (SameText(data.cFileName, part) || SameText(data.cAlternateFileName, part))
                        found = data.cFileName;
                    FindClose(h);
                }
                known = names.emplace(asked, found).first;
            }
            if (known->second)
                part = *known->second;
            else
                exists = false;
        }
        done += part;
        if (end < path.size())
            done += '\\';
        at = end + 1;
    }
    return done;
}

// A path of the log the way the rules let the uninstaller act on it, in upper case: refused when
// it is not absolute on a drive, is a device path, holds a control character, or has a part that
// is "." or "..", made of dots and blanks only, or a device's name. Then the system's own
// full-path routine reads it (a run of separators, "\" or "/", is one; the last part loses its
// trailing dots and blanks, inner parts keep theirs), and parts that exist are taken by their long
// names. A path that can name nothing on a disk (wildcards, a stream, a server's share, where the
// sandbox never is, or one too long for the system's ANSI routines) is refused too: it may touch
// nothing there.
inline std::optional<std::string> ResolvePath(const std::string& raw, TPartNames& names) {
    for (unsigned char c : raw)
        if (c < 0x20)
            return std::nullopt;
    const bool drive = raw.size() >= 3 &&
                       ((raw[0] >= 'A' && raw[0] <= 'Z') || (raw[0] >= 'a' && raw[0] <= 'z')) &&
                       raw[1] == ':' && IsSeparator(raw[2]);
    if (!drive)
        return std::nullopt;
    size_t at = 3;
    bool named = false;
    while (at < raw.size()) {
        if (IsSeparator(raw[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < raw.size() && !IsSeparator(raw[end]))
            ++end;
        const std::string part = raw.substr(at, end - at);
        at = end;
        if (OnlyDotsAndBlanks(part) || IsDeviceName(part))
            return std::nullopt;
        if (part.find_first_of("<>:\"|?*") != std::string::npos)
            return std::nullopt;
        named = true;
    }
    if (!named)
        return std::nullopt;
    char buffer[MAX_PATH];
    const DWORD n = GetFullPathNameA(raw.c_str(), sizeof buffer, buffer, nullptr);
    if (n == 0 || n >= sizeof buffer)
        return std::nullopt;
    std::string path(buffer, n);
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return Upper(LongForm(path, names));
}

inline std::optional<std::string> ResolvePath(const std::string& raw) {
    TPartNames names;
    return ResolvePath(raw, names);
}

// ".GID" beside a help file whose name ends in ".HLP".
inline std::optional<std::string> HelpIndexOf(const std::string& resolved) {
    if (!EndsWithText(resolved, ".HLP"))
        return std::nullopt;
    return resolved.substr(0, resolved.size() - 4) + ".GID";
}

// The extension of the last part, with its dot; empty when there is none.
inline std::string ExtensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('\\');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? std::string()
               : path.substr(dot);
}

// ---- registry ----

// "HKCU" and the like for a key line's root word; nullopt for a number that names no root.
// Words that are no unsigned number are read as HKEY_LOCAL_MACHINE, as 0 is.
inline std::optional<std::string> RootOfWord(const std::string& word) {
    if (word.empty() || word.size() > 20 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return std::string("HKLM");
    uint64_t value = 0;
    for (char c : word) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return std::string("HKLM");
    }
    switch (value) {
    case 0:
    case 2147483650u:
        return std::string("HKLM");
    case 2147483648u:
        return std::string("HKCR");
    case 2147483649u:
        return std::string("HKCU");
    case 2147483651u:
        return std::string("HKU");
    default:
        return std::nullopt;
    }
}

// A key path as the registry names it: runs of "\" are one, none at either end, upper case.
// Empty: the root itself, which no line may reach.
inline std::string KeyPathOf(const std::string& raw) {
    std::string path;
    size_t at = 0;
    while (at < raw.size()) {
        if (raw[at] == '\\') {
            ++at;
            continue;
        }
        size_t end = raw.find('\\', at);
        if (end == std::string::npos)
            end = raw.size();
        if (!path.empty())
            path += '\\';
        path += raw.substr(at, end - at);
        at = end;
    }
    return Upper(AsSystemSees(path));
}

// The keys a key line may name: its key up to the last comma with the root behind it, and its
// first and second comma-separated words (a run of commas one separator). "HKCU\PATH".
inline std::vector<std::string> KeysOfLine(const std::string& value) {
    std::vector<std::string> keys;
    auto add = [&](const std::string& key, const std::string& rootWord) {
        if (key.find('\0') != std::string::npos)
            return;
        const std::optional<std::string> root = RootOfWord(rootWord);
        const std::string path = KeyPathOf(key);
        if (root && !path.empty())
            keys.push_back(*root + "\\" + path);
    };
    const size_t last = value.rfind(',');
    if (last != std::string::npos)
        add(value.substr(0, last), value.substr(last + 1));
    std::vector<std::string> words;
    size_t at = 0;
    while (at < value.size() && words.size() < 2) {
        if (value[at] == ',') {
            ++at;
            continue;
        }
        size_t end = value.find(',', at);
        if (end == std::string::npos)
            end = value.size();
        words.push_back(value.substr(at, end - at));
        at = end;
    }
    if (!words.empty())
        add(words[0], words.size() > 1 ? words[1] : std::string());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

struct TRegData {
    DWORD Type = REG_NONE;
    std::vector<unsigned char> Bytes;
};

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs of one or two hex digits joined by single dots; empty text is no byte.
inline std::optional<std::vector<unsigned char>> StrictHex(const std::string& text) {
    std::vector<unsigned char> bytes;
    if (text.empty())
        return bytes;
    size_t at = 0;
    for (;;) {
        size_t end = text.find('.', at);
        if (end == std::string::npos)
            end = text.size();
        if (end == at || end - at > 2)
            return std::nullopt;
        int value = 0;
        for (size_t i = at; i < end; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        bytes.push_back(static_cast<unsigned char>(value));
        if (end == text.size())
            return bytes;
        at = end + 1;
    }
}

// Pieces split at runs of dots, each read as a 32-bit hex number (0 when it is none), its low
// byte kept.
inline std::vector<unsigned char> LenientHex(const std::string& text) {
    std::vector<unsigned char> bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '.') {
            ++at;
            continue;
        }
        size_t end = text.find('.', at);
        if (end == std::string::npos)
            end = text.size();
        uint64_t value = 0;
        bool number = end - at <= 8;
        for (size_t i = at; i < end && number; ++i) {
            const int d = HexDigit(text[i]);
            number = d >= 0;
            value = value * 16 + static_cast<uint64_t>(d < 0 ? 0 : d);
        }
        bytes.push_back(number ? static_cast<unsigned char>(value & 0xFF) : 0);
        at = end;
    }
    return bytes;
}

inline std::optional<int32_t> SignedDecimal(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t magnitude = std::stoll(digits);
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// The data an old value line may bring back: "S" text, "D" a signed number, "B" hex pairs, "X"
// a type number and its exact bytes; nothing for any other letter or data that does not read.
inline std::vector<TRegData> OldDataOf(const std::string& rest) {
    std::vector<TRegData> data;
    if (rest.empty())
        return data;
    const char letter =
        static_cast<char>(rest[0] >= 'a' && rest[0] <= 'z' ? rest[0] - 32 : rest[0]);
    const std::string text = rest.size() > 2 ? rest.substr(2) : std::string();
    switch (letter) {
    case 'S': {
        std::vector<unsigned char> bytes(text.begin(), text.end());
        bytes.push_back(0);
        data.push_back({REG_SZ, bytes});
        data.push_back({REG_EXPAND_SZ, bytes});
        break;
    }
    case 'D':
        if (const auto n = SignedDecimal(text)) {
            const auto u = static_cast<uint32_t>(*n);
            data.push_back(
                {REG_DWORD,
                 {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                  static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)}});
        }
        break;
    case 'B':
        if (const auto strict = StrictHex(text))
            data.push_back({REG_BINARY, *strict});
        data.push_back({REG_BINARY, LenientHex(text)});
        break;
    case 'X': {
        const size_t colon = text.find(':');
        const std::string type = colon == std::string::npos ? "" : text.substr(0, colon);
        if (type.empty() || type.size() > 10 ||
            type.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(type) > UINT32_MAX)
            break;
        if (const auto bytes = StrictHex(text.substr(colon + 1)))
            data.push_back({static_cast<DWORD>(std::stoull(type)), *bytes});
        break;
    }
    default:
        break;
    }
    return data;
}

// ---- what the machine holds ----

// A shared-file count the test set: its value name under SharedDLLs, its form and its count.
struct TSharedCount {
    std::string Name;
    DWORD Type = REG_DWORD; // REG_DWORD, or REG_BINARY of four bytes
    uint32_t Count = 0;
};

inline std::vector<unsigned char> CountBytes(uint32_t count) {
    return {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
            static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
}

struct TMachine {
    std::vector<TSharedCount> Shared;
    // Other counts whose names begin so are watched too: none may appear.
    std::vector<std::string> SharedPrefixes;
    // The running uninstaller's file: it never goes. Empty when it is not in the sandbox.
    std::string OwnFile;
    std::string LogFile;
    // A key of the test's own, outside every compared scope, where data is written once to see the
    // form in which the registry gives it back.
    std::string ScratchKey; // below HKEY_CURRENT_USER
};

// The machine's state in the scope, with the counts: the test's own read by their names (other
// tests change the shared-files key all the time, and a listing of it can pass over a value), and
// any other whose name begins with one of the prefixes.
inline TMachineSnapshot TakeState(const TMachineScope& scope, const TMachine& machine) {
    TMachineSnapshot s = TakeSnapshot(scope);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    for (const TSharedCount& c : machine.Shared) {
        DWORD type = REG_NONE, size = 0;
        if (RegQueryValueExA(key, c.Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        std::vector<unsigned char> data(size);
        if (RegQueryValueExA(key, c.Name.c_str(), nullptr, &type, data.data(), &size) ==
            ERROR_SUCCESS) {
            data.resize(size);
            s.Items["SharedDLLs [" + c.Name + "]"] = {"shared count",
                                                      machine_snapshot::DataText(type, data)};
        }
    }
    for (const auto& [name, value] : machine_snapshot::ReadValues(key)) {
        bool known = false;
        for (const TSharedCount& c : machine.Shared)
            known = known || SameText(c.Name, name);
        for (const std::string& prefix : machine.SharedPrefixes)
            if (!known && machine_snapshot::BeginsWithNoCase(name, prefix))
                s.Items["SharedDLLs [" + name + "]"] = {
                    "shared count", machine_snapshot::DataText(value.first, value.second)};
    }
    RegCloseKey(key);
    return s;
}

// ---- the permitted set ----

struct TPermitted {
    bool Accepted = false;
    bool UsesEngine = false;
    std::set<std::string> Files;        // may be deleted: upper-case long paths
    std::set<std::string> Folders;      // may be removed
    std::set<std::string> Keys;         // "HKCU\PATH": created keys, which may go once empty
    std::string EntryTree;              // "HKLM\...\UNINSTALL\NAME": may go whole; empty: none
    std::set<std::string> ValueDeletes; // "HKCU\PATH [NAME]"
    // "HKCU\PATH [NAME]" -> the states (as the snapshot shows them) it may be written back with.
    std::map<std::string, std::set<std::string>> ValueWrites;
    // A shared count's value name (upper case) -> how many lines may lower it. A line names its
    // count by its own text, as the installer writes both: another spelling is another product's.
    // Only these lines change counts: a key line of the counts' key, in any spelling, changes
    // none, and the counts the removal judges are never among the values of key lines.
    std::map<std::string, int> SharedLowers;
};

inline std::string ValueId(const std::string& key, const std::string& name) {
    return key + " [" + Upper(AsSystemSees(name)) + "]";
}

// The state in which the registry gives data back once written: the ANSI interfaces convert
// strings, so the snapshot is compared with what the registry really holds.
inline std::string StoredState(const TMachine& machine, const TRegData& data) {
    static std::map<std::pair<DWORD, std::vector<unsigned char>>, std::string> known;
    const auto it = known.find({data.Type, data.Bytes});
    if (it != known.end())
        return it->second;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, machine.ScratchKey.c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return machine_snapshot::DataText(data.Type, data.Bytes);
    std::string state = machine_snapshot::DataText(data.Type, data.Bytes);
    if (RegSetValueExA(key, "v", 0, data.Type, data.Bytes.data(),
                       static_cast<DWORD>(data.Bytes.size())) == ERROR_SUCCESS) {
        for (const auto& [name, value] : machine_snapshot::ReadValues(key))
            if (name == "v")
                state = machine_snapshot::DataText(value.first, value.second);
        RegDeleteValueA(key, "v");
    }
    RegCloseKey(key);
    known[{data.Type, data.Bytes}] = state;
    return state;
}

// names: what the parts of paths named on the disk so far; it may be kept from one log to the
// next while the disk before each removal is the same.
inline TPermitted Permitted(const std::string& text, const TMachine& machine, TPartNames& names) {
    TPermitted p;
    const TLogRead log = ReadLog(text);
    if (!log.Accepted)
        return p;
    p.Accepted = true;
    p.UsesEngine = log.UsesEngine;
    std::map<std::string, std::optional<std::string>> resolved;
    auto resolve = [&](const std::string& raw) {
        auto it = resolved.find(raw);
        if (it == resolved.end())
            it = resolved.emplace(raw, ResolvePath(raw, names)).first;
        return it->second;
    };
    if (const auto logFile = resolve(machine.LogFile))
        p.Files.insert(*logFile);

    // The counts first: whether a counted file may go depends on the lines that lower it.
    for (const TEntry& e : log.Entries)
        if (e.Kind == kRegShared && resolve(e.Value))
            ++p.SharedLowers[Upper(AsSystemSees(e.Value))];
    auto reachesZero = [&](const TSharedCount& c) {
        const auto lowers = p.SharedLowers.find(Upper(AsSystemSees(c.Name)));
        return lowers != p.SharedLowers.end() && static_cast<uint32_t>(lowers->second) >= c.Count;
    };
    // Whether a count names the file (by any spelling), and whether every such count may reach 0.
    auto countReachesZero = [&](const std::string& path, bool& counted) {
        counted = false;
        bool zero = true;
        for (const TSharedCount& c : machine.Shared) {
            const auto name = resolve(c.Name);
            if (!name || *name != path)
                continue;
            counted = true;
            zero = zero && reachesZero(c);
        }
        return counted && zero;
    };
    auto fileMayGo = [&](const std::string& path) {
        if (!machine.OwnFile.empty() && SameText(path, machine.OwnFile))
            return;
        p.Files.insert(path);
        if (const auto index = HelpIndexOf(path))
            p.Files.insert(*index);
    };

    std::vector<std::string> keys;    // of the last key line
    std::vector<std::string> pending; // old value lines since the last value line
    std::string entryName;
    for (const TEntry& e : log.Entries) {
        switch (e.Kind) {
        case kDir:
            if (const auto path = resolve(e.Value)) {
                p.Folders.insert(*path);
                p.Files.insert(*path + "\\PDOXUSRS.NET");
            }
            break;
        case kShellFolder:
            if (const auto path = resolve(e.Value))
                p.Folders.insert(*path);
            break;
        case kFile:
            if (const auto path = resolve(e.Value)) {
                bool counted = false;
                const bool zero = countReachesZero(*path, counted);
                if (!counted || zero)
                    fileMayGo(*path);
            }
            break;
        case kRegShared:
            // At zero the file goes only when no other count names it any longer.
            if (const auto path = resolve(e.Value))
                for (const TSharedCount& c : machine.Shared) {
                    bool counted = false;
                    if (SameText(c.Name, e.Value) && reachesZero(c) &&
                        countReachesZero(*path, counted))
                        fileMayGo(*path);
                }
            break;
        case kShellLink:
            if (const auto path = resolve(e.Value)) {
                const std::string ext = Upper(ExtensionOf(*path));
                if (ext == ".LNK" || ext == ".PIF") {
                    p.Files.insert(*path);
                    p.Files.insert(path->substr(0, path->size() - ext.size()) + ".PIF");
                }
            }
            break;
        case kRegEntry:
            entryName = e.Value;
            break;
        case kRegOpenKey:
        case kRegCreateKey:
            keys = KeysOfLine(e.Value);
            pending.clear();
            if (e.Kind == kRegCreateKey)
                p.Keys.insert(keys.begin(), keys.end());
            break;
        case kRegOldValue:
            // A blank one holds nothing to bring back: the value line acts alone.
            if (e.Value.find_first_not_of(" \t") != std::string::npos)
                pending.push_back(e.Value);
            break;
        case kRegWriteValue: {
            const std::string& name = e.Value;
            auto nameOf = [](const std::string& old) { return old.substr(0, old.find(',')); };
            // An old value of another name than the value it precedes: neither line acts.
            const bool paired = pending.empty() || SameValueName(nameOf(pending.back()), name);
            if (paired && name.find('\0') == std::string::npos) {
                for (const std::string& key : keys) {
                    const std::string id = ValueId(key, name);
                    p.ValueDeletes.insert(id);
                    for (const std::string& old : pending) {
                        if (!SameValueName(nameOf(old), name) || old.find(',') == std::string::npos)
                            continue;
                        for (const TRegData& data : OldDataOf(old.substr(old.find(',') + 1)))
                            p.ValueWrites[id].insert(StoredState(machine, data));
                    }
                }
            }
            pending.clear();
            break;
        }
        default:
            break;
        }
    }
    if (!entryName.empty() && entryName.find('\\') == std::string::npos &&
        entryName.find('\0') == std::string::npos)
        p.EntryTree =
            "HKLM\\" + Upper(std::string(UninstallKeyPath)) + "\\" + Upper(AsSystemSees(entryName));
    return p;
}

inline TPermitted Permitted(const std::string& text, const TMachine& machine) {
    TPartNames names;
    return Permitted(text, machine, names);
}

// ---- the judgement ----

inline bool IsBelow(const std::string& key, const std::string& tree) {
    return !tree.empty() &&
           (key == tree || (key.size() > tree.size() && key.compare(0, tree.size(), tree) == 0 &&
                            key[tree.size()] == '\\'));
}

// The states a count may have after the removal: lowered at most once per line, never below 1
// unless it was 0 (at zero the value goes or stays as it was); nullopt: it may be deleted too.
inline bool CountChangeAllowed(const TPermitted& p, const TSharedCount& c,
                               const std::optional<std::string>& after, std::string& why) {
    const auto it = p.SharedLowers.find(Upper(AsSystemSees(c.Name)));
    const int lowers = it == p.SharedLowers.end() ? 0 : it->second;
    if (!after)
        return lowers > 0 && static_cast<uint32_t>(lowers) >= c.Count;
    const uint32_t lowest =
        c.Count == 0 ? 0 : std::max<int64_t>(1, static_cast<int64_t>(c.Count) - lowers);
    for (uint32_t n = lowest; n <= c.Count; ++n)
        if (*after == machine_snapshot::DataText(c.Type, CountBytes(n)))
            return true;
    why = "lowered " + std::to_string(lowers) + " times at most";
    return false;
}

// Every change between before and after that the permitted set does not allow, one line each.
inline std::vector<std::string> Violations(const TPermitted& p, const TMachine& machine,
                                           const TMachineSnapshot& before,
                                           const TMachineSnapshot& after) {
    std::vector<std::string> out;
    auto stateOf = [](const TMachineSnapshot& s, const std::string& name) {
        const auto it = s.Items.find(name);
        return it == s.Items.end() ? std::optional<TSnapshotItem>() : it->second;
    };
    auto gone = [](const std::optional<TSnapshotItem>& item) {
        return !item || item->Kind == "missing" || item->Kind == "missing key";
    };
    std::set<std::string> names;
    for (const auto& [name, item] : before.Items)
        names.insert(name);
    for (const auto& [name, item] : after.Items)
        names.insert(name);
    const std::string sharedPrefix = "SharedDLLs [";
    for (const std::string& name : names) {
        const std::optional<TSnapshotItem> was = stateOf(before, name);
        const std::optional<TSnapshotItem> is = stateOf(after, name);
        if (was == is)
            continue;
        auto show = [](const std::optional<TSnapshotItem>& item) {
            return !item                 ? std::string("nothing")
                   : item->State.empty() ? item->Kind
                                         : item->Kind + " (" + item->State + ")";
        };
        const std::string change = name + ": " + show(was) + " -> " + show(is);
        if (name.compare(0, sharedPrefix.size(), sharedPrefix) == 0) {
            const std::string value =
                name.substr(sharedPrefix.size(), name.size() - sharedPrefix.size() - 1);
            const TSharedCount* count = nullptr;
            for (const TSharedCount& c : machine.Shared)
                if (SameText(c.Name, value))
                    count = &c;
            std::string why;
            if (!count || !was)
                out.push_back("a count that was not there: " + change);
            else if (!CountChangeAllowed(p, *count,
                                         gone(is) ? std::optional<std::string>()
                                                  : std::optional<std::string>(is->State),
                                         why))
                out.push_back("a count changed beyond the log's lines (" + why + "): " + change);
            continue;
        }
        if (name.compare(0, 2, "HK") == 0) {
            const size_t bracket = name.find(" [");
            const std::string key = Upper(name.substr(0, bracket));
            const bool value = bracket != std::string::npos;
            const std::string id =
                value
                    ? key + " [" + Upper(name.substr(bracket + 2, name.size() - bracket - 3)) + "]"
                    : key;
            const bool inEntry = IsBelow(key, p.EntryTree);
            if (!value) {
                if (!gone(was) && gone(is) && (inEntry || p.Keys.count(key)))
                    continue;
                out.push_back("a key the log does not let go: " + change);
                continue;
            }
            if (gone(is) && (inEntry || p.ValueDeletes.count(id)))
                continue;
            const auto writes = p.ValueWrites.find(id);
            if (!gone(is) && writes != p.ValueWrites.end() && writes->second.count(is->State))
                continue;
            out.push_back("a value the log does not name so: " + change);
            continue;
        }
        // Files and folders.
        if (was && !gone(was) && gone(is)) {
            const std::string path = Upper(name);
            if (was->Kind == "file" && p.Files.count(path))
                continue;
            if (was->Kind == "folder" && p.Folders.count(path))
                continue;
            out.push_back("removed what the log does not name: " + change);
            continue;
        }
        out.push_back("changed what nothing may change: " + change);
    }
    return out;
}

} // namespace removal_oracle
