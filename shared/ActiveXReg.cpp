#include <windows.h>

#include "ActiveXReg.h"
#include "FileUtil.h"
#include "SysUtils.h"

#include <vector>

namespace {

const char* const RegServerEntries[2] = {"DllRegisterServer", "DllUnregisterServer"};

std::string CurrentDir() {
    std::vector<char> buffer(GetCurrentDirectoryA(0, nullptr) + 1);
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::string(buffer.data(), n < buffer.size() ? n : 0);
}

} // namespace

uint8_t RegisterOCX(const std::string& File, uint8_t Mode) {
    if (!FileExists(File))
        return 6;
    const std::string remembered = CurrentDir();
    SetCurrentDirectoryA(ExtractFilePath(File).c_str());
    struct Restore {
        const std::string& Dir;
        ~Restore() { SetCurrentDirectoryA(Dir.c_str()); }
    } restore{remembered};
    HMODULE library = LoadLibraryA(File.c_str());
    if (library == nullptr)
        return 1;
    struct Free {
        HMODULE Library;
        ~Free() { FreeLibrary(Library); }
    } free{library};
    using TEntry = HRESULT(WINAPI*)();
    auto entry = reinterpret_cast<TEntry>(
        reinterpret_cast<void*>(GetProcAddress(library, RegServerEntries[Mode ? 1 : 0])));
    if (entry == nullptr)
        return 2;
    return entry() == 0 ? 0 : 3;
}
