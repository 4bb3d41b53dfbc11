// A small OLE control server: its self-registration entry points write and remove the ProgID,
// CLSID and InprocServer32 keys as a real control's do. The tests choose its behaviour through
// the process's environment:
//   KESTRUM_OCX_RESULT  when set, both entry points return this number and touch nothing;
//   KESTRUM_OCX_UNREGISTER_RESULT
//                       when set, DllUnregisterServer fails half-way: it removes the class's
//                       CLSID key only and returns this number;
//   KESTRUM_OCX_LOG     when set, each entry point appends "<entry name>|<current folder>" and
//                       CRLF to this file.
#include <windows.h>
#include <olectl.h>

#include <cstdlib>
#include <string>

#include "OleControlIds.h"

namespace {

HINSTANCE Self = nullptr;

std::string Environment(const char* name) {
    char buffer[1024];
    const DWORD got = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return got > 0 && got < sizeof buffer ? std::string(buffer, got) : std::string();
}

void Log(const char* entry) {
    const std::string logFile = Environment("KESTRUM_OCX_LOG");
    if (logFile.empty())
        return;
    char folder[MAX_PATH * 2] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string line = std::string(entry) + "|" + folder + "\r\n";
    HANDLE h = CreateFileA(logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

// True with the chosen result when the test asked for one.
bool ChosenResult(HRESULT& result, const char* variable = "KESTRUM_OCX_RESULT") {
    const std::string chosen = Environment(variable);
    if (chosen.empty())
        return false;
    result = static_cast<HRESULT>(std::strtol(chosen.c_str(), nullptr, 10));
    return true;
}

bool SetDefault(const std::string& key, const std::string& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc =
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Self = instance;
#ifdef KESTRUM_FAIL_INIT
    // A library whose initialisation fails, so that it does not load.
    if (reason == DLL_PROCESS_ATTACH)
        return FALSE;
#endif
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    Log("DllRegisterServer");
    HRESULT chosen = S_OK;
    if (ChosenResult(chosen))
        return chosen;
    char path[MAX_PATH * 2] = "";
    GetModuleFileNameA(Self, path, sizeof path);
    const std::string clsidKey = std::string("CLSID\\") + KestrumProbeClsid;
    const bool ok = SetDefault(KestrumProbeProgId, "Kestrum test control") &&
                    SetDefault(std::string(KestrumProbeProgId) + "\\CLSID", KestrumProbeClsid) &&
                    SetDefault(clsidKey, "Kestrum test control") &&
                    SetDefault(clsidKey + "\\ProgID", KestrumProbeProgId) &&
                    SetDefault(clsidKey + "\\InprocServer32", path);
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    Log("DllUnregisterServer");
    HRESULT chosen = S_OK;
    if (ChosenResult(chosen))
        return chosen;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + KestrumProbeClsid).c_str());
    if (ChosenResult(chosen, "KESTRUM_OCX_UNREGISTER_RESULT"))
        return chosen;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, KestrumProbeProgId);
    return S_OK;
}
