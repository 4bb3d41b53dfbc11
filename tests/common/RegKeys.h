// Registry look-ups and clean-ups that the tests share.
#pragma once

#include <windows.h>

#include "Registry.h"

#include <string>

namespace regkeys {

inline bool KeyExists(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// The key with everything below it taken away.
inline void DeleteTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

// A text value as the installer's registry class reads it; "<none>" when the key or the value is
// missing.
inline std::string ReadText(HKEY root, const std::string& key, const std::string& name) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly("\\" + key) || !registry.ValueExists(name))
        return "<none>";
    return registry.ReadString(name);
}

} // namespace regkeys
