// What the database engine's tests share: the machine-wide keys under HKLM\Software\Borland,
// held by one test process at a time and put back afterwards, and the stand-in engine library.
#pragma once

#include <windows.h>

#include "../common/MachineSnapshot.h"
#include "../common/RegKeys.h"
#include "../common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bde {

constexpr char BorlandKey[] = "Software\\Borland";
constexpr char EngineKey[] = "Software\\Borland\\Database Engine";
constexpr char LangKey[] = "Software\\Borland\\BLW32";
constexpr char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A registry key with everything below it.
struct TKeyTree {
    bool Exists = false;
    std::map<std::string, std::pair<DWORD, std::vector<unsigned char>>> Values;
    std::map<std::string, TKeyTree> SubKeys;
    bool operator==(const TKeyTree&) const = default;
};

inline TKeyTree ReadTree(HKEY root, const std::string& path) {
    TKeyTree tree;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return tree;
    tree.Exists = true;
    for (auto& [name, value] : machine_snapshot::ReadValues(key))
        tree.Values[name] = std::move(value);
    const std::vector<std::string> subKeys = machine_snapshot::SubKeyNames(key);
    RegCloseKey(key);
    for (const std::string& sub : subKeys)
        tree.SubKeys[sub] = ReadTree(root, path + "\\" + sub);
    return tree;
}

inline void WriteTree(HKEY root, const std::string& path, const TKeyTree& tree) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    for (const auto& [name, value] : tree.Values)
        RegSetValueExA(key, name.c_str(), 0, value.first, value.second.data(),
                       static_cast<DWORD>(value.second.size()));
    RegCloseKey(key);
    for (const auto& [name, sub] : tree.SubKeys)
        WriteTree(root, path + "\\" + name, sub);
}

using regkeys::DeleteTree;

// Text values and keys, as the tests set them up.
inline void SetText(const std::string& key, const std::string& name, const std::string& value,
                    HKEY root = HKEY_LOCAL_MACHINE) {
    RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                    static_cast<DWORD>(value.size() + 1));
}

inline void SetDword(const std::string& key, const std::string& name, DWORD value,
                     HKEY root = HKEY_LOCAL_MACHINE) {
    RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_DWORD, &value, sizeof value);
}

inline bool ValueExists(const std::string& key, const std::string& name,
                        HKEY root = HKEY_LOCAL_MACHINE) {
    return RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// The text of a value; "<none>" when it is missing or not text.
inline std::string GetText(const std::string& key, const std::string& name,
                           HKEY root = HKEY_LOCAL_MACHINE) {
    char buffer[4096];
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "<none>";
    return std::string(buffer, size ? size - 1 : 0);
}

inline bool KeyExists(const std::string& key, HKEY root = HKEY_LOCAL_MACHINE) {
    return regkeys::KeyExists(root, key);
}

inline std::string StandInPath(const std::string& name) {
    std::string dir = BDE_STANDIN_DIR;
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    if (!dir.empty() && dir[0] == '\\')
        dir = "Z:" + dir;
    return dir + "\\" + name;
}

// The stand-in engine's control key of this process.
inline std::string StandInKey() {
    return "Software\\KestrumTests\\BDEStandIn\\" + std::to_string(GetCurrentProcessId());
}
inline std::string StandInCalls() {
    const std::string calls = GetText(StandInKey(), "Calls", HKEY_CURRENT_USER);
    return calls == "<none>" ? "" : calls;
}
// The full names of the stand-in's copies this process loaded, each followed by ";".
inline std::string StandInLoaded() {
    const std::string loaded = GetText(StandInKey(), "Loaded", HKEY_CURRENT_USER);
    return loaded == "<none>" ? "" : loaded;
}

// The keys that the stand-in's copies write when they register, one per library name, in the
// machine's and the user's classes.
inline std::vector<std::pair<HKEY, std::string>> StandInRegistrationKeys() {
    std::vector<std::pair<HKEY, std::string>> keys;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (const char* library : {"idapi32.dll", "idsql32.dll"})
            keys.push_back(
                {root, std::string("Software\\Classes\\KestrumTests.BDEStandIn.") + library});
    return keys;
}

inline std::string CurrentDir() {
    char dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir, n);
}

inline bool FileThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool DirThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Holds the machine's engine keys for one test: other test processes that touch them wait, and
// what was there before is put back at the end. The stand-in starts with no settings and no
// registration.
class TBDEMachine {
public:
    TBDEMachine() {
        Lock = CreateMutexA(nullptr, FALSE, "KestrumTests.BDERegistry");
        // Generous: another test of the engine's keys may run meanwhile on a busy machine.
        const DWORD waited = WaitForSingleObject(Lock, 300000);
        EXPECT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        Saved = ReadTree(HKEY_LOCAL_MACHINE, BorlandKey);
        DeleteTree(HKEY_LOCAL_MACHINE, BorlandKey);
        DeleteTree(HKEY_CURRENT_USER, StandInKey());
        DeleteRegistrations();
        DirBefore = CurrentDir();
    }
    ~TBDEMachine() {
        SetCurrentDirectoryA(DirBefore.c_str());
        DeleteTree(HKEY_LOCAL_MACHINE, BorlandKey);
        if (Saved.Exists)
            WriteTree(HKEY_LOCAL_MACHINE, BorlandKey, Saved);
        DeleteTree(HKEY_CURRENT_USER, StandInKey());
        DeleteRegistrations();
        for (const std::string& name : SharedValues)
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        ReleaseMutex(Lock);
        CloseHandle(Lock);
    }
    TBDEMachine(const TBDEMachine&) = delete;
    TBDEMachine& operator=(const TBDEMachine&) = delete;

    // A shared-file count named by path, removed at the end if still there.
    void SetShared(const std::string& path, DWORD count) {
        SharedValues.push_back(path);
        SetDword(SharedKey, path, count);
    }

    std::string DirBefore;

private:
    static void DeleteRegistrations() {
        for (const auto& [root, key] : StandInRegistrationKeys())
            DeleteTree(root, key);
    }

    HANDLE Lock = nullptr;
    TKeyTree Saved;
    std::vector<std::string> SharedValues;
};

} // namespace bde
