#include "Globals.h"

std::string IniTitle;
std::string ArchivePassword;
std::string IniCopyright;
int32_t IniColor = 0;
int32_t IniDiskSize = 0;
bool IniNoLongNames = false;
bool IniRestartWindows = false;
bool IniReadmeView = false;
bool IniRunApp = false;
std::string IniLicence;
std::string IniLogFile;
int32_t IniBDE = 0;
std::string IniBDEVersion;
std::string BDEDir;
std::string IniRunFile;
std::string IniReadmeFile;
int32_t IniSkipDirDialog = 0;

StringListPtr DirPaths;
StringListPtr DirDescs;
StringListPtr DirVars;
StringListPtr DirNicknames;
std::vector<int32_t> DirMacros;
std::vector<bool> DirHidden;
std::vector<bool> DirLocked;

FilesData FileEntries;
TGroups GroupEntries;
TSetups SetupEntries;
bool IniCustomSetup = false;
StringListPtr FilesToRemove;
RegData RegEntries;
std::string IniUKey;
std::string IniUFile;
StringListPtr ShellLinkLines;
TRuns RunLibs;
StringListPtr OCXFiles;

std::string SourceDir;
std::string RunLibTempDir;
std::string WinDir;
std::string SysDir;
std::unique_ptr<TIniFile> ScriptIni;

std::string TitleLabelText() {
    return IniTitle.substr(0, 200);
}
