// The machine's keys (HKEY_LOCAL_MACHINE) of this process turned, for one test, to a key of its
// own below HKEY_CURRENT_USER: what the process reads and writes there goes to that key, so a test
// can start from keys that are missing on the machine (SharedDLLs, for one) while other test
// processes go on using the machine's. The system's classes (HKEY_CLASSES_ROOT) stay the machine's.
// Put back, and the key removed, when the object goes.
//
//     TOwnMachineRegistry machine("Software\\KestrumTests\\my test machine");
//     ASSERT_TRUE(machine.Active());
#pragma once

#include <windows.h>

#include <string>

class TOwnMachineRegistry {
public:
    explicit TOwnMachineRegistry(std::string key) : Key(std::move(key)) {
        RegDeleteTreeA(HKEY_CURRENT_USER, Key.c_str());
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr) != ERROR_SUCCESS)
            return;
        // The system keeps its own copy of the handle.
        Overridden = RegOverridePredefKey(HKEY_LOCAL_MACHINE, h) == ERROR_SUCCESS;
        RegCloseKey(h);
    }
    ~TOwnMachineRegistry() {
        if (Overridden)
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, Key.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, Key.c_str());
    }
    TOwnMachineRegistry(const TOwnMachineRegistry&) = delete;
    TOwnMachineRegistry& operator=(const TOwnMachineRegistry&) = delete;

    bool Active() const { return Overridden; }

private:
    std::string Key;
    bool Overridden = false;
};
