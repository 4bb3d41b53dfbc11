#include <windows.h>

#include "BDETools.h"
#include "ActiveXReg.h"
#include "FileUtil.h"
#include "Globals.h"
#include "Registry.h"
#include "RemoveBDE.h"
#include "RunState.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tools.h"
#include "VersionInfo.h"

#include <cstdint>
#include <vector>

const char* const BDEConfig[73] = {
    "@=SOFTWARE\\Borland\\Database Engine",
    "DLLPATH=#BDE",
    "RESOURCE=0009",
    "CONFIGFILE01=#BDE\\IDAPI32.CFG",
    "UseCount=0",
    "SaveConfig=WIN32",
    "ViewMode=SPV",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT",
    "VERSION=4.0",
    "LOCAL SHARE=TRUE",
    "MINBUFSIZE=128",
    "MAXBUFSIZE=2048",
    "LANGDRIVER=cyrr",
    "MAXFILEHANDLES=48",
    "SYSFLAGS=0",
    "LOW MEMORY USAGE LIMIT=32",
    "AUTO ODBC=FALSE",
    "DEFAULT DRIVER=PARADOX",
    "MEMSIZE=16",
    "SHAREDMEMSIZE=2048",
    "SHAREDMEMLOCATION=",
    "DATA REPOSITORY=Borland Data Dictionary",
    "SQLQRYMODE=LOCAL",
    "MTS POOLING=FALSE",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\SYSTEM\\FORMATS\\DATE",
    "SEPARATOR=/",
    "MODE=0",
    "FOURDIGITYEAR=FALSE",
    "YEARBIASED=TRUE",
    "LEADINGZEROM=TRUE",
    "LEADINGZEROD=TRUE",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\SYSTEM\\FORMATS\\TIME",
    "TWELVEHOUR=FALSE",
    "AMSTRING=AM",
    "PMSTRING=PM",
    "SECONDS=TRUE",
    "MILSECONDS=FALSE",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\SYSTEM\\FORMATS\\NUMBER",
    "DECIMALSEPARATOR=.",
    "THOUSANDSEPARATOR=,",
    "DECIMALDIGITS=2",
    "LEADINGZERON=TRUE",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\PARADOX\\INIT",
    "VERSION=4.0",
    "TYPE=FILE",
    "LANGDRIVER=cyrr",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\PARADOX\\TABLE CREATE",
    "LEVEL=4",
    "BLOCK SIZE=2048",
    "FILL FACTOR=95",
    "STRICTINTEGRTY=TRUE",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\INIT",
    "VERSION=4.0",
    "TYPE=FILE",
    "LANGDRIVER=DB866RU0",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\DBASE\\TABLE CREATE",
    "LEVEL=5",
    "MDX BLOCK SIZE=1024",
    "MEMO FILE BLOCK SIZE=1024",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\MSACCESS\\INIT",
    "VERSION=1.0",
    "TYPE=SERVER",
    "DLL32=IDDAO32.DLL",
    "DRIVER FLAGS=",
    "TRACE MODE=0",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\MSACCESS\\DB OPEN",
    "DATABASE NAME=DRIVE:/PATH/DATABASE.MDB",
    "USER NAME=",
    "OPEN MODE=READ/WRITE",
    "LANGDRIVER=",
    "SYSTEM DATABASE=",
    "@=SOFTWARE\\Borland\\BLW32",
    "BLAPIPATH=#BDE",
};

const char* const FoxProConfig[6] = {
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\FOXPRO\\INIT",
    "VERSION=4.0",
    "TYPE=FILE",
    "LANGDRIVER=DBWINUS0",
    "@=SOFTWARE\\Borland\\Database Engine\\Settings\\DRIVERS\\FOXPRO\\TABLE CREATE",
    "LEVEL=25",
};

namespace {

const char EngineKey[] = "\\Software\\Borland\\Database Engine";
const char EngineLibraryName[] = "idapi32.dll";

// The engine's interface version that DbiInitFn is given.
constexpr uint16_t EngineInterfaceVersion = 500;

using DBIResult = uint16_t;
using hDBICur = void*;

// Any code that is not 0: the library or one of its entries is missing.
constexpr DBIResult NoEngine = 0xFFFF;

// The engine's API, bound at run time: DbiInitFn and DbiExit by name, the cursor calls by the
// ordinals the library exports them under. The library is loaded by its full path only, never
// through the search order, which would find a copy planted beside the program or in the current
// folder first; its own libraries then come from its folder too. No path: no engine.
class TEngine {
public:
    explicit TEngine(const std::string& library)
        : Library(library.empty()
                      ? nullptr
                      : LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~TEngine() {
        if (Library != nullptr)
            FreeLibrary(Library);
    }
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    DBIResult DbiInit() {
        using TInit = DBIResult(WINAPI*)(uint16_t version, void* env);
        auto init = Bind<TInit>("DbiInitFn");
        return init == nullptr ? NoEngine : init(EngineInterfaceVersion, nullptr);
    }
    DBIResult DbiExit() {
        using TExit = DBIResult(WINAPI*)();
        auto exit = Bind<TExit>("DbiExit");
        return exit == nullptr ? NoEngine : exit();
    }
    // The call of an ordinal that fills a cursor handle.
    DBIResult CursorCall(WORD ordinal, hDBICur* cursor) {
        using TCursorCall = DBIResult(WINAPI*)(hDBICur * cursor);
        auto call = Bind<TCursorCall>(MAKEINTRESOURCEA(ordinal));
        return call == nullptr ? NoEngine : call(cursor);
    }

private:
    template <class F> F Bind(const char* entry) {
        if (Library == nullptr)
            return nullptr;
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Library, entry)));
    }

    HMODULE Library;
};

// The cursor-opening calls and the call that closes a cursor.
constexpr WORD CursorOrdinals[3] = {82, 80, 37};
constexpr WORD CloseCursorOrdinal = 12;

std::string CurrentDir() {
    std::vector<char> buffer(GetCurrentDirectoryA(0, nullptr) + 1);
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::string(buffer.data(), n < buffer.size() ? n : 0);
}

// Writes configuration lines into HKEY_LOCAL_MACHINE, recording each change for the rollback.
class TConfigWriter {
public:
    TConfigWriter() {
        Registry.LazyWrite = false;
        Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    template <size_t N> void Write(const char* const (&lines)[N], bool expand) {
        for (const char* line : lines) {
            const std::string text = line;
            if (text.compare(0, 2, "@=") == 0) {
                OpenConfigKey(text.substr(2));
                continue;
            }
            const size_t eq = text.find('=');
            const std::string value = text.substr(eq + 1);
            WriteValue(text.substr(0, eq), expand ? ExpandPathNoSlash(value) : value);
        }
        Registry.CloseKey();
        Key.clear();
    }

private:
    void OpenConfigKey(const std::string& key) {
        Registry.CloseKey();
        Key = key;
        // Each missing level, outermost first: the rollback walks back and removes them emptied.
        KeyCreated = false;
        for (size_t end = 0; end != std::string::npos;) {
            end = key.find('\\', end + 1);
            const std::string level = key.substr(0, end);
            if (!KeyCreated && Registry.KeyExists("\\" + level))
                continue;
            KeyCreated = true;
            TWrittenRegValue created;
            created.Root = HKEY_LOCAL_MACHINE;
            created.Key = level;
            created.KeyCreated = true;
            InstallRun.WrittenRegValues.push_back(created);
        }
        KeyOpen = Registry.OpenKey("\\" + key, true);
    }

    void WriteValue(const std::string& name, const std::string& value) {
        const std::string where = Key + "\\" + name;
        if (!KeyOpen)
            FatalError(ErrValueWrite, where);
        TWrittenRegValue written;
        written.Root = HKEY_LOCAL_MACHINE;
        written.Key = Key;
        written.ValueName = name;
        written.KeyCreated = KeyCreated;
        try {
            written.Existed = Registry.ReadRaw(name, written.OldType, written.OldData);
            InstallRun.WrittenRegValues.push_back(written);
            Registry.WriteString(name, value);
        } catch (const ERegistryException&) {
            FatalError(ErrValueWrite, where);
        }
    }

    TRegistry Registry;
    std::string Key;
    bool KeyOpen = false;
    bool KeyCreated = false;
};

// The engine's folder as the engine key names it: the first folder of "DLLPATH" when it is a full
// path. Empty without the key, when the value is missing, not text or empty, and for a relative
// folder, which would be taken from whatever the current folder happens to be.
std::string ReadEngineDir() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(EngineKey))
        return "";
    std::string dir;
    try {
        dir = ExtractWord(1, registry.ReadString("DLLPATH"), ";");
    } catch (const ERegistryException&) {
        return "";
    }
    return IsAbsolutePath(dir) ? dir : "";
}

// The full path of the engine library in the engine's folder; empty when the engine key names no
// folder, or the folder holds no such file.
std::string EngineLibraryPath() {
    const std::string dir = ReadEngineDir();
    if (dir.empty())
        return "";
    const std::string library = IncludeTrailingBackslash(dir) + EngineLibraryName;
    return IsRegularFilePath(library) ? library : "";
}

} // namespace

bool BDEWorks() {
    TEngine engine(EngineLibraryPath());
    if (engine.DbiInit() != 0)
        return false;
    DBIResult code = 0;
    for (WORD ordinal : CursorOrdinals) {
        hDBICur cursor = nullptr;
        code = engine.CursorCall(ordinal, &cursor);
        if (code != 0)
            break;
        engine.CursorCall(CloseCursorOrdinal, &cursor);
    }
    engine.DbiExit();
    return code == 0;
}

bool BDEVersionOK() {
    const std::string library = EngineLibraryPath();
    if (library.empty())
        return false;
    TVersionInfo info(library);
    return info.Valid() && CompareVersions(IniBDEVersion, info.FileVersion()) <= 0;
}

std::string GetBDEDir() {
    const std::string dir = ReadEngineDir();
    if (!dir.empty())
        return dir;
    return ExtractFileDrive(GetWindowsDir()) + "\\Program Files\\Borland\\Common Files\\BDE";
}

void RegisterBDE() {
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // A configured engine keeps its configuration; its use is counted by the caller alone,
        // once per run.
        if (InstallRun.BDEMode != 0 && registry.OpenKeyReadOnly(EngineKey))
            return;
    }
    TConfigWriter writer;
    writer.Write(BDEConfig, true);
    if (IniBDE >= 5)
        writer.Write(FoxProConfig, false);

    const std::string remembered = CurrentDir();
    SetCurrentDirectoryA(BDEDir.c_str());
    struct Restore {
        const std::string& Dir;
        ~Restore() { SetCurrentDirectoryA(Dir.c_str()); }
    } restore{remembered};
    const std::string dir = IncludeTrailingBackslash(BDEDir);
    // Recorded as the package's components are, so that the rollback unregisters them while
    // their files are still there.
    for (const char* library : {EngineLibraryName, "idsql32.dll"})
        if (RegisterOCX(dir + library, rmRegister) == rrOK)
            InstallRun.RegisteredComponents.push_back({false, dir + library});
}
