// A stand-in for the database engine's API library. What it does is chosen by the test through
// values of HKCU\Software\KestrumTests\BDEStandIn\<process id> (so test processes running side by
// side do not meet), and what it was asked is appended there to the text value "Calls":
//   "InitResult"     DWORD  the code DbiInitFn returns (0: the engine starts)
//   "FailOrdinal"    DWORD  the cursor call (82, 80 or 37) that returns code 0x2801
//   "RegisterResult" DWORD  what DllRegisterServer and DllUnregisterServer return
// Registered, a copy names itself as a real engine library does: DllRegisterServer writes the key
// HKCR\KestrumTests.BDEStandIn.<file name> with the copy's full name as its default value, and
// DllUnregisterServer removes it; with a "RegisterResult" other than 0 both touch nothing. The key
// is machine-wide: the tests of the engine run one at a time, and a copy loaded by another process
// (the uninstaller) removes what the test process registered.
// Calls: "init <version>", "<ordinal>" for a cursor call, "close <handle>", "exit",
// "register <module> in <current folder>", "unregister <module> in <current folder>", each
// followed by ";". Each copy that the process loads appends its full name and ";" to the text
// value "Loaded", so a test sees which copy was loaded, also one that was let go again.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

HMODULE Self = nullptr;

std::string ControlKey() {
    return "Software\\KestrumTests\\BDEStandIn\\" + std::to_string(GetCurrentProcessId());
}

DWORD Setting(const char* name, DWORD fallback) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, ControlKey().c_str(), name, RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return fallback;
    return value;
}

// Adds text and ";" to a text value of the control key.
void Append(const char* value, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ControlKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    std::string list;
    char buffer[8192];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size > 0)
        list.assign(buffer, size - 1);
    list += text + ";";
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                   static_cast<DWORD>(list.size() + 1));
    RegCloseKey(key);
}

void Trace(const std::string& call) {
    Append("Calls", call);
}

std::string ModuleName() {
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(Self, name, sizeof name);
    return std::string(name, n);
}

// The key a registered copy writes: named by the copy's file name.
std::string RegistrationKey() {
    const std::string name = ModuleName();
    return "KestrumTests.BDEStandIn." + name.substr(name.find_last_of('\\') + 1);
}

std::string CurrentDir() {
    char dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir, n < sizeof dir ? n : 0);
}

uint16_t CursorCall(unsigned ordinal, void** cursor) {
    Trace(std::to_string(ordinal));
    if (Setting("FailOrdinal", 0) == ordinal)
        return 0x2801;
    *cursor = reinterpret_cast<void*>(static_cast<uintptr_t>(ordinal));
    return 0;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        Self = instance;
        Append("Loaded", ModuleName());
    }
    return TRUE;
}

uint16_t WINAPI DbiInitFn(uint16_t version, void* env) {
    Trace("init " + std::to_string(version) + (env ? " env" : ""));
    return static_cast<uint16_t>(Setting("InitResult", 0));
}

uint16_t WINAPI DbiExit() {
    Trace("exit");
    return 0;
}

uint16_t WINAPI CursorCall82(void** cursor) {
    return CursorCall(82, cursor);
}

uint16_t WINAPI CursorCall80(void** cursor) {
    return CursorCall(80, cursor);
}

uint16_t WINAPI CursorCall37(void** cursor) {
    return CursorCall(37, cursor);
}

uint16_t WINAPI CloseCursor12(void** cursor) {
    Trace("close " + std::to_string(reinterpret_cast<uintptr_t>(*cursor)));
    *cursor = nullptr;
    return 0;
}

HRESULT WINAPI DllRegisterServer() {
    Trace("register " + ModuleName() + " in " + CurrentDir());
    const auto result = static_cast<HRESULT>(Setting("RegisterResult", 0));
    if (result != 0)
        return result;
    const std::string name = ModuleName();
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, RegistrationKey().c_str(), nullptr, REG_SZ,
                           name.c_str(), static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

HRESULT WINAPI DllUnregisterServer() {
    Trace("unregister " + ModuleName() + " in " + CurrentDir());
    const auto result = static_cast<HRESULT>(Setting("RegisterResult", 0));
    if (result != 0)
        return result;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, RegistrationKey().c_str());
    return S_OK;
}

} // extern "C"
