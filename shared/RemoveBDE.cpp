#include <windows.h>

#include "RemoveBDE.h"
#include "ActiveXReg.h"
#include "FileUtil.h"
#include "KillTree.h"
#include "Registry.h"
#include "StrUtils.h"
#include "SysUtils.h"

#include <algorithm>
#include <vector>

bool RemoveSQLLinks = false;

const char* const BDECoreFiles[14] = {
    "idapi32.dll",  "idr20009.dll", "iddbas32.dll", "idpdx32.dll", "idasci32.dll",
    "idodbc32.dll", "iddao32.dll",  "idda3532.dll", "iddr32.dll",  "idbat32.dll",
    "idqbe32.dll",  "idsql32.dll",  "idprov32.dll", "dbclient.dll"};

const char* const SQLLinkFiles[19] = {
    "sqlora32.dll", "sqlora8.dll",  "sqlint32.dll", "sqlinf32.dll", "sqlinf9.dll",
    "sqldb232.dll", "sqldb2v5.dll", "sqlmss32.dll", "sqlsyb32.dll", "sqlssc32.dll",
    "sql_db2.cnf",  "sql_dbv5.cnf", "sql_inf.cnf",  "sql_int.cnf",  "sql_mss.cnf",
    "sql_ora.cnf",  "sql_ora8.cnf", "sql_ssc.cnf",  "sql_syb.cnf"};

const char* const BDEToolFiles[28] = {
    "bdeadmin.exe", "datapump.exe",  "bde32.cnt",    "bdeadmin.cnt", "datapump.cnt",
    "localsql.cnt", "sqllnk32.cnt",  "bde32.hlp",    "bdeadmin.hlp", "datapump.hlp",
    "localsql.hlp", "sqllnk32.hlp",  "sqllnk32.toc", "bde32.gid",    "bdeadmin.gid",
    "datapump.gid", "localsql.gid",  "sqllnk32.gid", "disp.pak",     "bdedeploy.txt",
    "bdeinst.txt",  "bdereadme.txt", "readlink.txt", "BDEADMIN.FTG", "LOCALSQL.FTG",
    "BDEADMIN.FTS", "LOCALSQL.FTS",  "LICENSE.TXT"};

const char* const BDELangFiles[16] = {"blw32.dll",    "charset.cvb", "ceeurope.btl", "europe.btl",
                                      "fareast.btl",  "japan.btl",   "other.btl",    "usa.btl",
                                      "ceeurope.bll", "europe.bll",  "fareast.bll",  "japan.bll",
                                      "other.bll",    "usa.bll",     "charset.bll",  "bantam.dll"};

namespace {

const char EngineKey[] = "\\Software\\Borland\\Database Engine";
const char LangKey[] = "\\Software\\Borland\\BLW32";
const char BorlandKey[] = "\\Software\\Borland";
const char SharedKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool IsAbsolutePath(const std::string& path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return true;
    return path.size() >= 5 && path[0] == '\\' && path[1] == '\\' && path[2] != '.' &&
           path[2] != '?' && path[2] != '\\';
}

namespace {

std::string CurrentDir() {
    std::vector<char> buffer(GetCurrentDirectoryA(0, nullptr) + 1);
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::string(buffer.data(), n < buffer.size() ? n : 0);
}

// The text of a value of the open key; empty when it cannot be read.
std::string ReadText(TRegistry& registry, const std::string& name) {
    try {
        return registry.ReadString(name);
    } catch (const Exception&) {
        return "";
    }
}

// Reads the values of a key that exists, then deletes the key with all its subkeys.
void TakeKey(TRegistry& registry, const char* key, const char* name1, std::string& value1,
             const char* name2 = nullptr, std::string* value2 = nullptr) {
    if (!registry.KeyExists(key))
        return;
    if (registry.OpenKey(key, false)) {
        value1 = ReadText(registry, name1);
        if (name2 != nullptr)
            *value2 = ReadText(registry, name2);
        registry.CloseKey();
    }
    registry.DeleteKey(key);
}

// The words of a value split at ";", each in folder form; a value of separators only is one
// entry, the whole text.
std::vector<std::string> SplitList(const std::string& value, bool folders) {
    std::vector<std::string> list;
    if (value.empty())
        return list;
    const int n = WordCount(value, ";");
    if (n == 0)
        list.push_back(value);
    for (int i = 1; i <= n; ++i)
        list.push_back(ExtractWord(i, value, ";"));
    if (folders)
        for (std::string& dir : list)
            dir = NormalDir(dir);
    return list;
}

bool IsEngineFolder(const std::string& dir) {
    return IsAbsolutePath(dir) && DirectoryExists(dir);
}

class TRemoval {
public:
    TRemoval() {
        Registry.LazyWrite = false;
        Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    void Run() {
        std::string dllPath, configFiles, langPath;
        TakeKey(Registry, EngineKey, "DLLPATH", dllPath, "CONFIGFILE01", &configFiles);
        TakeKey(Registry, LangKey, "BLAPIPATH", langPath);
        if (Registry.OpenKey(BorlandKey, false)) {
            const bool hasSubKeys = Registry.HasSubKeys();
            Registry.CloseKey();
            if (!hasSubKeys)
                Registry.DeleteKey(BorlandKey);
        }
        SharedOpen = Registry.OpenKey(SharedKey, false);

        std::vector<std::string> engineDirs = SplitList(dllPath, true);
        for (const std::string& dir : engineDirs) {
            if (!IsEngineFolder(dir))
                continue;
            Unregister(dir);
            DeleteFiles(dir, BDECoreFiles);
            if (RemoveSQLLinks)
                DeleteFiles(dir, SQLLinkFiles);
            DeleteFiles(dir, BDEToolFiles);
        }
        std::vector<std::string> langDirs = SplitList(langPath, true);
        for (const std::string& dir : langDirs)
            if (IsEngineFolder(dir))
                DeleteFiles(dir, BDELangFiles);
        for (const std::string& file : SplitList(configFiles, false))
            DeleteCounted(file);

        // Backwards over a sorted list, a folder comes before any folder that is a leading part
        // of its name, so each chain finds its folders emptied from below.
        for (std::vector<std::string>* list : {&langDirs, &engineDirs}) {
            std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
                return AnsiCompareText(a, b) < 0;
            });
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                if (IsEngineFolder(*it))
                    RemoveDirChain(*it);
        }

        DeleteCounted(GetSystemDir() + "bdeadmin.cpl");
        Registry.CloseKey();
    }

private:
    // The engine libraries unregister themselves with their own folder as the current one.
    static void Unregister(const std::string& dir) {
        const std::string remembered = CurrentDir();
        SetCurrentDirectoryA(dir.c_str());
        struct Restore {
            const std::string& Dir;
            ~Restore() { SetCurrentDirectoryA(Dir.c_str()); }
        } restore{remembered};
        RegisterOCX(dir + "idsql32.dll", rmUnregister);
        RegisterOCX(dir + "idapi32.dll", rmUnregister);
    }

    template <size_t N> void DeleteFiles(const std::string& dir, const char* const (&names)[N]) {
        for (const char* name : names)
            DeleteCounted(dir + name);
    }

    // The file and its shared-file count.
    void DeleteCounted(const std::string& path) {
        if (IsRegularFilePath(path))
            DeleteFileA(path.c_str());
        if (SharedOpen && Registry.ValueExists(path))
            Registry.DeleteValue(path);
    }

    TRegistry Registry;
    bool SharedOpen = false;
};

// Without Force: whether the engine is no longer counted by any other program.
bool EngineUnused() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(EngineKey, false))
        return true;
    int32_t count = 0;
    try {
        if (!TryStrToInt(registry.ReadString("UseCount"), count))
            return true;
    } catch (const Exception&) {
        return true;
    }
    return static_cast<int64_t>(count) - 1 <= 0;
}

} // namespace

bool IsRegularFilePath(const std::string& path) {
    if (!IsAbsolutePath(path))
        return false;
    // Opened without any access to its data: a device or a folder shows itself here.
    HANDLE h = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    CloseHandle(h);
    return regular;
}

void UninstallBDE(bool Force) {
    if (!Force && !EngineUnused())
        return;
    try {
        TRemoval removal;
        removal.Run();
    } catch (const Exception&) {
        // Every failure is silent.
    }
}
