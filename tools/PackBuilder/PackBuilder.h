// The package builder: a source folder (script, licence, plug-in, uninstaller and the
// application's files) -> the installer's package folder: install.dat, the data volume set
// data.000, data.001 ..., install.exe and unrar.dll. Paths are ANSI (1251) texts.
#pragma once

#include "PackageNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct PackageOptions {
    std::string SourceDir;
    std::string OutputDir; // created if needed
    std::string InstallExe;
    std::string UnrarDll;
    std::string KestrumExe;  // used when the source folder has no Kestrum.exe
    uint64_t VolumeSize = 0; // the largest size of a data volume; 0: one volume
};

struct PackageResult {
    std::string InstallDat;                  // full path
    std::vector<std::string> InstallMembers; // member names of install.dat (ANSI), in order
    std::vector<std::string> DataVolumes;    // full paths: data.000, data.001, ...
    std::vector<std::string> DataMembers;    // member names of the data set (ANSI), in order
    uint64_t DataBytes = 0;                  // the application files' total size
    std::string InstallExe;                  // full paths of the copies
    std::string UnrarDll;
};

// The names inside the source folder: the script, the plug-in and the uninstaller go into
// install.dat under the names the installer looks for, the files folder into the data archive.
using ::PluginName;
using ::ScriptName;
using ::UninstallerName;
constexpr char FilesFolder[] = "files";

// Builds the package; throws Exception (SysUtils.h) with a 1251 message on any failure, after
// removing the data volumes and install.dat it had begun.
PackageResult BuildPackage(const PackageOptions& options);

// A Linux path "/x/y" as Wine's drive Z: sees it, "Z:\x\y"; other paths are returned as they are.
std::string UnixPathToWine(const std::string& path);

// The program's arguments (without the program name) over the defaults:
//   <source folder> <output folder> [--volume-size N] [--install-exe P] [--unrar-dll P]
//   [--kestrum-exe P]
// Throws Exception with the reason on a wrong command line.
PackageOptions ParseArguments(const std::vector<std::string>& args, const PackageOptions& defaults);

// The command line's description, for the program's usage message.
std::string UsageText();

} // namespace pack
