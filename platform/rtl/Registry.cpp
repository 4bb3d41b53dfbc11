#include <windows.h>

#include "Registry.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

// The 32/64-bit view bits of an access mask, carried into every open of our own.
REGSAM ViewOf(REGSAM access) {
    return access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

// A leading "\" makes a path absolute; it is cut off here.
bool SplitRelative(const std::string& key, std::string& path) {
    const bool relative = key.empty() || key[0] != '\\';
    path = relative ? key : key.substr(1);
    return relative;
}

[[noreturn]] void ReadError(const std::string& name) {
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
}

[[noreturn]] void GetDataError(const std::string& name) {
    throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
}

// The value's type and bytes, the buffer grown while the system asks for more.
LONG QueryValue(HKEY key, const std::string& name, DWORD& type, std::vector<unsigned char>& bytes) {
    type = REG_NONE;
    bytes.clear();
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (;;) {
        bytes.resize(std::max<DWORD>(size, 1));
        DWORD got = size;
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, bytes.data(), &got);
        if (rc == ERROR_MORE_DATA && size < (1u << 30)) {
            size = std::max(got, size * 2 + 16);
            continue;
        }
        bytes.resize(rc == ERROR_SUCCESS ? got : 0);
        return rc;
    }
}

// Names of the subkeys or the values of a key, in the system's order.
std::vector<std::string> EnumNames(HKEY key, bool values) {
    std::vector<std::string> names;
    DWORD maxKeyLen = 0, maxValueLen = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxKeyLen, nullptr, nullptr,
                         &maxValueLen, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::vector<char> buffer(std::max<DWORD>((values ? maxValueLen : maxKeyLen) + 1, 256));
    for (DWORD index = 0;;) {
        DWORD len = static_cast<DWORD>(buffer.size());
        LONG rc = values ? RegEnumValueA(key, index, buffer.data(), &len, nullptr, nullptr, nullptr,
                                         nullptr)
                         : RegEnumKeyExA(key, index, buffer.data(), &len, nullptr, nullptr, nullptr,
                                         nullptr);
        if (rc == ERROR_MORE_DATA && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(buffer.data(), len);
        ++index;
    }
    return names;
}

// Deletes a key below parent after all of its subkeys.
bool DeleteTree(HKEY parent, const std::string& name, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view,
                      &key) == ERROR_SUCCESS) {
        for (const std::string& sub : EnumNames(key, false))
            DeleteTree(key, sub, view);
        RegCloseKey(key);
    }
    return RegDeleteKeyExA(parent, name.c_str(), view, 0) == ERROR_SUCCESS;
}

TRegDataType DataTypeToRegData(DWORD type) {
    switch (type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

struct RootName {
    HKEY Key;
    const char* Name;
    const char* Short;
};

const RootName rootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA", nullptr},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA", nullptr},
};

} // namespace

void TRegistry::SetRootKey(HKEY value) {
    if (value == FRootKey)
        return;
    FRootKey = value;
    CloseKey();
}

HKEY TRegistry::BaseKey(bool relative) const {
    return FCurrentKey == nullptr || !relative ? FRootKey : FCurrentKey;
}

void TRegistry::ChangeKey(HKEY key, const std::string& path) {
    CloseKey();
    FCurrentKey = key;
    FCurrentPath = path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path;
    const bool relative = SplitRelative(key, path);
    HKEY opened = nullptr;
    LONG rc;
    if (!canCreate || path.empty())
        rc = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, Access, &opened);
    else
        rc = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             Access, nullptr, &opened, nullptr);
    if (rc != ERROR_SUCCESS)
        return false;
    if (FCurrentKey != nullptr && relative && !FCurrentPath.empty())
        path = path.empty() ? FCurrentPath : FCurrentPath + "\\" + path;
    ChangeKey(opened, path);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    std::string path;
    const bool relative = SplitRelative(key, path);
    const REGSAM ladder[] = {
        KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, KEY_QUERY_VALUE};
    for (REGSAM rights : ladder) {
        rights |= ViewOf(Access);
        HKEY opened = nullptr;
        if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, rights, &opened) != ERROR_SUCCESS)
            continue;
        Access = rights;
        if (FCurrentKey != nullptr && relative && !FCurrentPath.empty())
            path = path.empty() ? FCurrentPath : FCurrentPath + "\\" + path;
        ChangeKey(opened, path);
        return true;
    }
    return false;
}

void TRegistry::CloseKey() {
    if (FCurrentKey == nullptr)
        return;
    if (!LazyWrite)
        RegFlushKey(FCurrentKey);
    RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
    std::string path;
    const bool relative = SplitRelative(key, path);
    HKEY created = nullptr;
    if (RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        Access, nullptr, &created, nullptr) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to create key %s", key.c_str()));
    RegCloseKey(created);
    return true;
}

bool TRegistry::KeyExists(const std::string& key) {
    std::string path;
    const bool relative = SplitRelative(key, path);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0,
                      STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS |
                          ViewOf(Access),
                      &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::string path;
    const bool relative = SplitRelative(key, path);
    // An empty path would name the base key itself.
    if (path.empty())
        return false;
    return DeleteTree(BaseKey(relative), path, ViewOf(Access));
}

bool TRegistry::ValueExists(const std::string& name) const {
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(const std::string& name) {
    return RegDeleteValueA(FCurrentKey, name.c_str()) == ERROR_SUCCESS;
}

void TRegistry::GetKeyNames(std::vector<std::string>& names) const {
    names = EnumNames(FCurrentKey, false);
}

void TRegistry::GetValueNames(std::vector<std::string>& names) const {
    names = EnumNames(FCurrentKey, true);
}

bool TRegistry::HasSubKeys() const {
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) const {
    info = TRegKeyInfo();
    return RegQueryInfoKeyA(FCurrentKey, nullptr, nullptr, nullptr, &info.NumSubKeys,
                            &info.MaxSubKeyLen, nullptr, &info.NumValues, &info.MaxValueLen,
                            &info.MaxDataLen, nullptr, &info.FileTime) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) const {
    info = TRegDataInfo();
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    info.RegData = DataTypeToRegData(type);
    info.DataSize = static_cast<int>(size);
    return true;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) const {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

std::string TRegistry::ReadString(const std::string& name) const {
    TRegDataInfo info;
    if (!GetDataInfo(name, info) || info.DataSize <= 0)
        return "";
    if (info.RegData != rdString && info.RegData != rdExpandString)
        ReadError(name);
    DWORD type;
    std::vector<unsigned char> bytes;
    if (QueryValue(FCurrentKey, name, type, bytes) != ERROR_SUCCESS)
        GetDataError(name);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        ReadError(name);
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        GetDataError(name);
    if (type != REG_DWORD)
        ReadError(name);
    int32_t value = 0;
    size = sizeof value;
    if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS)
        GetDataError(name);
    return value;
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) const {
    TRegDataInfo info;
    if (!GetDataInfo(name, info))
        return 0;
    if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > bufSize)
        ReadError(name);
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(info.DataSize);
    if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS)
        GetDataError(name);
    return static_cast<int>(size);
}

void TRegistry::PutData(const std::string& name, const void* buffer, DWORD size, DWORD type) {
    if (RegSetValueExA(FCurrentKey, name.c_str(), 0, type, static_cast<const BYTE*>(buffer),
                       size) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    PutData(name, &value, sizeof value, REG_DWORD);
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
    PutData(name, buffer, static_cast<DWORD>(bufSize), REG_BINARY);
}

bool TRegistry::ReadRaw(const std::string& name, DWORD& type,
                        std::vector<unsigned char>& bytes) const {
    const LONG rc = QueryValue(FCurrentKey, name, type, bytes);
    if (rc == ERROR_FILE_NOT_FOUND)
        return false;
    if (rc != ERROR_SUCCESS)
        GetDataError(name);
    return true;
}

void TRegistry::WriteRaw(const std::string& name, DWORD type,
                         const std::vector<unsigned char>& bytes) {
    PutData(name, bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()), type);
}

uint32_t RootKeyToNumber(HKEY key) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

HKEY RootKeyFromNumber(uint32_t number) {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(number)));
}

std::string RootKeyName(HKEY key) {
    for (const RootName& root : rootNames)
        if (root.Key == key)
            return root.Name;
    return "";
}

bool RootKeyByName(const std::string& name, HKEY& key) {
    for (const RootName& root : rootNames) {
        if (SameText(name, root.Name) || (root.Short != nullptr && SameText(name, root.Short))) {
            key = root.Key;
            return true;
        }
    }
    return false;
}
