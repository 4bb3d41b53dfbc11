// Registry look-ups and clean-ups that the tests share.
#pragma once

#include <windows.h>

#include <sddl.h>

#include "Registry.h"

#include <string>

namespace regkeys {

// Gives a key a list of rights for everyone, in the system's text form.
inline bool SetKeyRights(HKEY root, const std::string& key, const char* sddl) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, WRITE_DAC, &h) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool done =
        ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr);
    if (done)
        done = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    LocalFree(sd);
    RegCloseKey(h);
    return done;
}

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
