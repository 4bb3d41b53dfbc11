// Registry object with the class library's rules: a root key, one open key at a time, paths
// relative to the open key unless they begin with "\", typed reads and writes that raise
// ERegistryException. Every text is a std::string of Windows-1251 bytes; the A functions of the
// registry are used.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegKeyInfo {
    DWORD NumSubKeys = 0;
    DWORD MaxSubKeyLen = 0;
    DWORD NumValues = 0;
    DWORD MaxValueLen = 0;
    DWORD MaxDataLen = 0;
    FILETIME FileTime{};
};

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry {
public:
    TRegistry() = default;
    explicit TRegistry(REGSAM access) : Access(access) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // A different root closes the open key; the same root changes nothing.
    void SetRootKey(HKEY value);
    // The open key (nullptr when none) and its path from the root, without a leading "\".
    HKEY CurrentKey() const { return FCurrentKey; }
    const std::string& CurrentPath() const { return FCurrentPath; }

    // "\..." is taken from the root, anything else from the open key when one is open. On success
    // the key becomes the open key (the previous one is closed); on failure nothing changes.
    bool OpenKey(const std::string& key, bool canCreate);
    // Opens with KEY_READ (falling back to fewer rights); on success Access holds the rights used.
    bool OpenKeyReadOnly(const std::string& key);
    // Flushes first unless LazyWrite.
    void CloseKey();

    // Creates the key with any missing parents; raises "Failed to create key %s".
    bool CreateKey(const std::string& key);
    bool KeyExists(const std::string& key);
    // Deletes the key with all its subkeys.
    bool DeleteKey(const std::string& key);

    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    // Names of the open key's subkeys / values; the list is cleared first.
    void GetKeyNames(std::vector<std::string>& names) const;
    void GetValueNames(std::vector<std::string>& names) const;
    bool HasSubKeys() const;
    bool GetKeyInfo(TRegKeyInfo& info) const;
    bool GetDataInfo(const std::string& name, TRegDataInfo& info) const;
    // rdUnknown / -1 when the value is missing.
    TRegDataType GetDataType(const std::string& name) const;
    int GetDataSize(const std::string& name) const;

    // A missing or empty value gives "". Raise "Invalid data type for '%s'" for another type than
    // REG_SZ / REG_EXPAND_SZ, "Failed to get data for '%s'" when the query fails.
    std::string ReadString(const std::string& name) const;
    // REG_DWORD only; a missing value raises "Failed to get data for '%s'".
    int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const;
    // Bytes read; 0 when missing. REG_BINARY and the types without a data type of their own are
    // read; another type or data larger than bufSize raises "Invalid data type for '%s'".
    int ReadBinaryData(const std::string& name, void* buffer, int bufSize) const;

    // Raise "Failed to set data for '%s'".
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

    // Type and bytes exactly as the A functions give them; false when the value is missing, other
    // failures raise "Failed to get data for '%s'".
    bool ReadRaw(const std::string& name, DWORD& type, std::vector<unsigned char>& bytes) const;
    // Raises "Failed to set data for '%s'".
    void WriteRaw(const std::string& name, DWORD type, const std::vector<unsigned char>& bytes);

    REGSAM Access = KEY_ALL_ACCESS;
    bool LazyWrite = true;

private:
    HKEY BaseKey(bool relative) const;
    void ChangeKey(HKEY key, const std::string& path);
    void PutData(const std::string& name, const void* buffer, DWORD size, DWORD type);

    HKEY FRootKey = HKEY_CURRENT_USER;
    HKEY FCurrentKey = nullptr;
    std::string FCurrentPath;
};

// A root key as its unsigned 32-bit number (HKEY_LOCAL_MACHINE is 2147483650) and back; the
// number is sign-extended so a predefined key comes back as the same handle in a 64-bit build.
uint32_t RootKeyToNumber(HKEY key);
HKEY RootKeyFromNumber(uint32_t number);
// "HKEY_LOCAL_MACHINE" ...; "" for a key that is not predefined.
std::string RootKeyName(HKEY key);
// The full names and the short forms (HKCR, HKCU, HKLM, HKU, HKCC), without regard to case.
bool RootKeyByName(const std::string& name, HKEY& key);
