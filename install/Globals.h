// The installation script's data, loaded once by the script reader, and the installer's folders.
#pragma once

#include <windows.h>

#include "Classes.h"
#include "IniFiles.h"
#include "Tools.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every short text field holds at most this many characters.
constexpr size_t ShortTextMax = 255;

// One file of the data archive.
struct TFileEntry {
    std::string ArcName;
    std::string TargetDir;
    std::string TargetName;
    std::string VersionSpec;
    bool Uninstall = false;
    bool IsConfigFile = false;
    bool ReplaceAtReboot = false;
    int32_t CpuReq = 0;
    int32_t OsReq = 0;
    int32_t FileClass = 0;
    int32_t GroupIndex = 0;
    bool Selected = false;
};

// Install modes of a group: what happens to a file that is already on disk.
enum TInstallMode : uint8_t {
    imAlways = 0, // no mode named: installed
    imUpdate = 1,
    imFreshen = 2,
    imBDE = 3,
    imAskOverwrite = 4,
    imAskUpdate = 5,
    imAskFreshen = 6,
    imNew = 7,
};

// A group's remembered answer to the overwrite question.
enum TOverwriteAnswer : uint8_t {
    oaNoToAll = 0,
    oaYesToAll = 1,
    oaAsk = 2,
};

// One component group.
struct TGroup {
    std::string Name;
    bool Required = false;
    bool AllOrNothing = false;
    bool SharedFiles = false;
    TDynIntegerArray FileClasses;
    uint8_t InstallMode = imAlways;
    int32_t ID = 0;
    uint8_t OverwriteAnswer = oaAsk;
    bool Selected = false;
};

// One setup type.
struct TSetup {
    std::string Name;
    std::string Comment;
    TDynIntegerArray GroupIDs;
};

// One registry value to write.
struct TRegEntry {
    HKEY Root = nullptr;
    std::string Key;
    std::string ValueName;
    std::string Value;
    std::string ValueType; // at most 2 characters
};

// One RunLib pack.
struct TRunEntry {
    std::string Pack;
    std::string Arg; // kept, not used
    int32_t ExitMin = 0;
    int32_t ExitMax = 0;
    bool IsExe = false;
    std::string Target;
};

using FilesData = std::vector<TFileEntry>;
using TGroups = std::vector<TGroup>;
using TSetups = std::vector<TSetup>;
using RegData = std::vector<TRegEntry>;
using TRuns = std::vector<TRunEntry>;
using StringListPtr = std::unique_ptr<TStringList>;

extern std::string IniTitle;
// The title as the wizard's title label shows it, and as the uninstall log and the uninstall
// entry name the product: the script's title cut to its first 200 characters.
std::string TitleLabelText();
extern std::string ArchivePassword;
extern std::string IniCopyright;
extern int32_t IniColor;
extern int32_t IniDiskSize;
extern bool IniNoLongNames;
extern bool IniRestartWindows;
extern bool IniReadmeView;
extern bool IniRunApp;
extern std::string IniLicence;
extern std::string IniLogFile;
extern int32_t IniBDE;
extern std::string IniBDEVersion;
extern std::string BDEDir;
extern std::string IniRunFile;
extern std::string IniReadmeFile;
extern int32_t IniSkipDirDialog;

// Folder lists: one entry per [AskDirs] folder, folder n at index n - 1. Absent until read.
extern StringListPtr DirPaths;
extern StringListPtr DirDescs;
extern StringListPtr DirVars;
extern StringListPtr DirNicknames;
extern std::vector<int32_t> DirMacros;
extern std::vector<bool> DirHidden;
extern std::vector<bool> DirLocked;

extern FilesData FileEntries;
extern TGroups GroupEntries;
extern TSetups SetupEntries;
extern bool IniCustomSetup;
extern StringListPtr FilesToRemove;
extern RegData RegEntries;
extern std::string IniUKey;
extern std::string IniUFile;
extern StringListPtr ShellLinkLines;
extern TRuns RunLibs;
extern StringListPtr OCXFiles;

extern std::string SourceDir;
extern std::string RunLibTempDir;
extern std::string WinDir;
extern std::string SysDir;
// The open script, only while the reader runs.
extern std::unique_ptr<TIniFile> ScriptIni;
