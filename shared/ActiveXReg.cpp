#include "ActiveXReg.h"

#include <windows.h>
#include <oleauto.h>

#include "FileUtil.h"
#include "Registry.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "VersionInfo.h"

#include <vector>

const char* const RegServerEntries[2] = {"DllRegisterServer", "DllUnregisterServer"};

namespace {

std::string CurrentFolder() {
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0)
        return "";
    std::vector<char> buffer(size + 1);
    const DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return got > 0 && got < buffer.size() ? std::string(buffer.data(), got) : std::string();
}

// The full form of a path, taken from the current folder; the path itself when the system cannot.
std::string FullPath(const std::string& path) {
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::vector<char> buffer(size + 1);
    const DWORD got =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    return got > 0 && got < buffer.size() ? std::string(buffer.data(), got) : path;
}

std::wstring Wide(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// Sets the remembered current folder again when it goes out of scope.
class TFolderKeeper {
public:
    TFolderKeeper() : FFolder(CurrentFolder()) {}
    ~TFolderKeeper() { SetCurrentDirectoryA(FFolder.c_str()); }
    TFolderKeeper(const TFolderKeeper&) = delete;
    TFolderKeeper& operator=(const TFolderKeeper&) = delete;

private:
    std::string FFolder;
};

class TLibraryHolder {
public:
    explicit TLibraryHolder(HMODULE module) : FModule(module) {}
    ~TLibraryHolder() { FreeLibrary(FModule); }
    TLibraryHolder(const TLibraryHolder&) = delete;
    TLibraryHolder& operator=(const TLibraryHolder&) = delete;

private:
    HMODULE FModule;
};

// Hands the attributes back and releases the type library when it goes out of scope.
class TTypeLibHolder {
public:
    ~TTypeLibHolder() {
        if (Lib != nullptr) {
            if (Attr != nullptr)
                Lib->ReleaseTLibAttr(Attr);
            Lib->Release();
        }
    }

    ITypeLib* Lib = nullptr;
    TLIBATTR* Attr = nullptr;
};

using TUnRegisterTypeLib = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
using TRegServerEntry = HRESULT(STDAPICALLTYPE*)();

// The default value of a key, opened without creating it; false when the key does not open. A
// value that cannot be read counts as empty.
bool ReadDefaultValue(HKEY root, const std::string& key, std::string& value) {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key))
        return false;
    try {
        value = registry.ReadString("");
    } catch (...) {
        value.clear();
    }
    return true;
}

} // namespace

uint8_t RegisterOCX(const std::string& File, uint8_t Mode) {
    if (!FileExists(File))
        return rrNoFile;
    // By its full path, so that no library of the same name elsewhere on the search path is taken.
    const std::string path = FullPath(File);
    const TFolderKeeper keeper;
    // Many controls find the libraries they depend on through the current folder.
    SetCurrentDirectoryA(ExtractFilePath(path).c_str());
    // A library whose own imports are missing must fail quietly, without the system's box.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    const HMODULE module = LoadLibraryA(path.c_str());
    SetThreadErrorMode(oldMode, nullptr);
    if (module == nullptr)
        return rrLoadFail;
    // Freed before the folder is set back, also when the entry point throws.
    const TLibraryHolder holder(module);
    if (Mode > rmUnregister)
        return rrProcNotFound;
    const auto entry = reinterpret_cast<TRegServerEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, RegServerEntries[Mode])));
    if (entry == nullptr)
        return rrProcNotFound;
    return entry() == 0 ? rrOK : rrRegFail;
}

uint8_t RegisterTLB(const std::string& File, uint8_t Mode) {
    // A bare name is taken from the current folder. The full path also keeps LoadTypeLib from
    // registering the library by itself, which it does for a name without a full path.
    const std::string path = FullPath(File);
    if (!FileExists(path))
        return rrLoadFail;
    std::wstring widePath = Wide(path);
    TTypeLibHolder tlb;
    if (FAILED(LoadTypeLib(widePath.c_str(), &tlb.Lib)) || tlb.Lib == nullptr)
        return rrOleError;
    if (FAILED(tlb.Lib->GetLibAttr(&tlb.Attr)) || tlb.Attr == nullptr)
        return rrOleError;
    if (Mode == rmRegister) {
        BSTR helpFile = nullptr;
        if (FAILED(tlb.Lib->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile)))
            return rrOleError;
        std::wstring helpDir;
        if (helpFile != nullptr) {
            helpDir = helpFile;
            SysFreeString(helpFile);
            const size_t slash = helpDir.find_last_of(L"\\:");
            helpDir.resize(slash == std::wstring::npos ? 0 : slash + 1);
        }
        // No help folder is passed as none at all, not as an empty text.
        if (FAILED(RegisterTypeLib(tlb.Lib, widePath.data(),
                                   helpDir.empty() ? nullptr : helpDir.data())))
            return rrOleError;
        return rrOK;
    }
    // Looked up at run time: older systems' automation libraries lack it. The library is the one
    // already loaded, never loaded again.
    const HMODULE oleAut = GetModuleHandleA("OLEAUT32.DLL");
    const auto unregister = oleAut == nullptr
                                ? nullptr
                                : reinterpret_cast<TUnRegisterTypeLib>(reinterpret_cast<void*>(
                                      GetProcAddress(oleAut, "UnRegisterTypeLib")));
    if (unregister == nullptr)
        return rrNoUnregister;
    const TLIBATTR& attr = *tlb.Attr;
    if (FAILED(
            unregister(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind)))
        return rrOleError;
    return rrOK;
}

std::string VersionRequirement(const std::string& versionSpec) {
    if (versionSpec.empty() || versionSpec[0] == 'd')
        return "";
    return versionSpec;
}

bool ComponentRegistered(const std::string& Line, bool CheckVersion,
                         const TServerOutdated& IsOutdated) {
    const std::string file = ExtractWord(2, Line, ",");
    const std::string progId = ExtractWord(3, Line, ",");
    if (progId.empty())
        return false;
    std::string clsid;
    if (!ReadDefaultValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + progId + "\\CLSID", clsid) ||
        clsid.empty())
        return false;
    // The machine's own classes: the merged HKEY_CLASSES_ROOT would let a user's keys name the
    // server that the installer then loads and registers.
    std::string server;
    if (!ReadDefaultValue(HKEY_LOCAL_MACHINE,
                          "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", server))
        return false;
    if (server.empty() || !FileExists(server))
        return false;
    if (!CheckVersion)
        return true;
    if (RegisterOCX(server, rmRegister) != rrOK)
        return false;
    const TVersionInfo info(server);
    if (!info.Valid())
        return true;
    return IsOutdated && IsOutdated(file, info.FileVersion());
}
