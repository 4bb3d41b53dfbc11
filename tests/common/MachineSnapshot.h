// A picture of the machine state that an installation run touches, to compare before and after:
// folder trees (every file's size, contents hash and attributes, every folder's attributes),
// registry subtrees (every key, value name, type and bytes) and the shared-file counts under
// SharedDLLs whose names begin with given paths. Two pictures compare equal when nothing in their
// scope differs; Differences lists what did, one readable line each.
//
//     TMachineScope scope;
//     scope.Folders = {dest, programsFolder + "My product"};
//     scope.Keys = {{HKEY_CURRENT_USER, "Software\\KestrumTests\\x"}};
//     scope.SharedPrefixes = {dest};
//     const TMachineSnapshot before = TakeSnapshot(scope);
//     ... the run ...
//     EXPECT_EQ(DifferencesText(before, TakeSnapshot(scope)), "");
//
// A folder or key that does not exist is part of the picture as missing, so one that a run made
// and left behind shows. Times are not compared: putting a file back does not bring its times
// back. The scope should name only what the test owns: other test processes write below the
// shared keys (SharedDLLs, the uninstall entries) and the shell folders at the same time.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline const char SharedDllsKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

struct TMachineScope {
    // Folder trees, full paths (a trailing backslash or not).
    std::vector<std::string> Folders;
    // Registry subtrees: a root and a key below it.
    std::vector<std::pair<HKEY, std::string>> Keys;
    // SharedDLLs values whose names begin with one of these (letter case ignored); an empty text
    // takes every value of the key.
    std::vector<std::string> SharedPrefixes;
};

// One thing of the machine. What describes it is compared as a whole.
struct TSnapshotItem {
    std::string Kind; // "folder", "file", "missing", "key", "value", "missing key", "shared count"
    std::string State;
    bool operator==(const TSnapshotItem&) const = default;
};

struct TMachineSnapshot {
    // By a name that says where it is: "C:\dest\a.txt", "HKCU\Software\x [Path]".
    std::map<std::string, TSnapshotItem> Items;
    bool operator==(const TMachineSnapshot&) const = default;
};

namespace machine_snapshot {

inline std::string RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (root == HKEY_USERS)
        return "HKU";
    char text[32];
    std::snprintf(text, sizeof text, "root %p", static_cast<void*>(root));
    return text;
}

inline std::string TypeName(DWORD type) {
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "type " + std::to_string(type);
    }
}

// The bytes in hex, and as text too when they are a string.
inline std::string DataText(DWORD type, const std::vector<unsigned char>& data) {
    std::string text = TypeName(type) + ", " + std::to_string(data.size()) + " bytes:";
    char hex[4];
    for (unsigned char b : data) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        text += hex;
    }
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty()) {
        std::string s(data.begin(), data.end());
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        text += " \"" + s + "\"";
    }
    return text;
}

inline std::string AttributesText(DWORD attributes) {
    char text[24];
    std::snprintf(text, sizeof text, "attributes 0x%lx", static_cast<unsigned long>(attributes));
    return text;
}

// FNV-1a over the file's bytes; "unreadable" when it does not open.
inline std::string ContentsText(const std::string& path, uint64_t& size) {
    size = 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "unreadable (error " + std::to_string(GetLastError()) + ")";
    uint64_t hash = 14695981039346656037ull;
    std::vector<unsigned char> buffer(1 << 16);
    DWORD got = 0;
    while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0) {
        size += got;
        for (DWORD i = 0; i < got; ++i) {
            hash ^= buffer[i];
            hash *= 1099511628211ull;
        }
    }
    CloseHandle(h);
    char text[64];
    std::snprintf(text, sizeof text, "%llu bytes, hash %016llx",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(hash));
    return text;
}

inline std::string WithoutSlash(std::string path) {
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

inline void AddFolder(TMachineSnapshot& s, const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> subDirs;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string full = dir + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            s.Items[full] = {"folder", AttributesText(data.dwFileAttributes)};
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                subDirs.push_back(full);
        } else {
            uint64_t size = 0;
            const std::string contents = ContentsText(full, size);
            s.Items[full] = {"file", contents + ", " + AttributesText(data.dwFileAttributes)};
        }
    } while (FindNextFileA(h, &data));
    FindClose(h);
    for (const std::string& sub : subDirs)
        AddFolder(s, sub);
}

inline void AddFolderTree(TMachineSnapshot& s, const std::string& folder) {
    const std::string dir = WithoutSlash(folder);
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        s.Items[dir] = {"missing", ""};
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        s.Items[dir] = {"file where a folder was expected", AttributesText(attributes)};
        return;
    }
    s.Items[dir] = {"folder", AttributesText(attributes)};
    AddFolder(s, dir);
}

// Every value of an open key, by name.
inline std::vector<std::pair<std::string, std::pair<DWORD, std::vector<unsigned char>>>>
ReadValues(HKEY key) {
    std::vector<std::pair<std::string, std::pair<DWORD, std::vector<unsigned char>>>> values;
    DWORD count = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    std::vector<char> name(maxName + 2);
    std::vector<unsigned char> data(maxData + 2);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LONG rc =
            RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // Grown meanwhile: read this one again with room for it.
            name.resize(name.size() * 2 + 256);
            data.resize(data.size() * 2 + 256);
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        values.push_back({std::string(name.data(), nameLen),
                          {type, std::vector<unsigned char>(data.begin(), data.begin() + size)}});
    }
    return values;
}

// The names of an open key's subkeys.
inline std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, nameLen);
    }
    return names;
}

inline void AddKey(TMachineSnapshot& s, HKEY root, const std::string& path,
                   const std::string& shown) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        s.Items[shown] = {"missing key", ""};
        return;
    }
    s.Items[shown] = {"key", ""};
    for (const auto& [name, value] : ReadValues(key))
        s.Items[shown + " [" + name + "]"] = {"value", DataText(value.first, value.second)};
    const std::vector<std::string> subKeys = SubKeyNames(key);
    RegCloseKey(key);
    for (const std::string& sub : subKeys)
        AddKey(s, root, path + "\\" + sub, shown + "\\" + sub);
}

inline bool BeginsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.c_str(),
                          static_cast<int>(prefix.size()), prefix.c_str(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// The counts under the prefixes, read once. Values are read by index: a value that another process
// deletes meanwhile moves the later ones down, and one of them is passed over.
inline std::map<std::string, std::string>
ReadSharedCounts(HKEY key, const std::vector<std::string>& prefixes) {
    std::map<std::string, std::string> counts;
    for (const auto& [name, value] : ReadValues(key))
        for (const std::string& prefix : prefixes)
            if (BeginsWithNoCase(name, prefix)) {
                counts[name] = DataText(value.first, value.second);
                break;
            }
    return counts;
}

inline void AddSharedCounts(TMachineSnapshot& s, const std::vector<std::string>& prefixes) {
    if (prefixes.empty())
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // Other tests change the key all the time: read until two readings agree.
    std::map<std::string, std::string> counts = ReadSharedCounts(key, prefixes);
    for (int reading = 0; reading < 100; ++reading) {
        std::map<std::string, std::string> again = ReadSharedCounts(key, prefixes);
        if (again == counts)
            break;
        counts = std::move(again);
    }
    RegCloseKey(key);
    for (const auto& [name, count] : counts)
        s.Items["SharedDLLs [" + name + "]"] = {"shared count", count};
}

} // namespace machine_snapshot

inline TMachineSnapshot TakeSnapshot(const TMachineScope& scope) {
    TMachineSnapshot s;
    for (const std::string& folder : scope.Folders)
        machine_snapshot::AddFolderTree(s, folder);
    for (const auto& [root, key] : scope.Keys)
        machine_snapshot::AddKey(s, root, key, machine_snapshot::RootName(root) + "\\" + key);
    machine_snapshot::AddSharedCounts(s, scope.SharedPrefixes);
    return s;
}

// One line per difference: what was there and is gone, what is new, what changed.
inline std::vector<std::string> Differences(const TMachineSnapshot& before,
                                            const TMachineSnapshot& after) {
    std::vector<std::string> lines;
    auto show = [](const TSnapshotItem& item) {
        return item.State.empty() ? item.Kind : item.Kind + " (" + item.State + ")";
    };
    auto a = before.Items.begin();
    auto b = after.Items.begin();
    while (a != before.Items.end() || b != after.Items.end()) {
        if (b == after.Items.end() || (a != before.Items.end() && a->first < b->first)) {
            lines.push_back("gone: " + a->first + ": " + show(a->second));
            ++a;
        } else if (a == before.Items.end() || b->first < a->first) {
            lines.push_back("new: " + b->first + ": " + show(b->second));
            ++b;
        } else {
            if (!(a->second == b->second))
                lines.push_back("changed: " + a->first + ": " + show(a->second) + " -> " +
                                show(b->second));
            ++a;
            ++b;
        }
    }
    return lines;
}

// The path of a shell special folder (a CSIDL code), without a trailing backslash; empty when
// there is none.
inline std::string SpecialFolderPath(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return "";
    return machine_snapshot::WithoutSlash(path);
}

// gtest prints a snapshot as its items.
inline void PrintTo(const TMachineSnapshot& s, std::ostream* os) {
    *os << s.Items.size() << " items";
    for (const auto& [name, item] : s.Items)
        *os << "\n  " << name << ": " << item.Kind << (item.State.empty() ? "" : " ") << item.State;
}

// The differences as one text, a line each; empty when there are none.
inline std::string DifferencesText(const TMachineSnapshot& before, const TMachineSnapshot& after) {
    std::string text;
    for (const std::string& line : Differences(before, after))
        text += line + "\n";
    return text;
}
