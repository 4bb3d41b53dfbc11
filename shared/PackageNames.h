// What the package builder makes and the installer opens: the names of a package's files, the rule
// for the script's licence name and the rule that gives the data archive its password.
#pragma once

#include <string>

// Beside the installer.
constexpr char InstallDatName[] = "install.dat";
// The first volume of the data archive; the next ones are data.001, data.002, ...
constexpr char DataVolumeName[] = "data.000";
// Inside install.dat.
constexpr char ScriptName[] = "Install.Ini";
constexpr char PluginName[] = "Install.Dll";
constexpr char UninstallerName[] = "Kestrum.exe";

// Whether the script's licence name names a file of the unpacked folder itself: not blank, no
// path parts ('\', '/', ':', a name of dots only as "..") and no device (CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9, also with an extension, as "CON.txt"). The installer
// shows only such a licence, and the package builder packs only such a one.
bool IsLicenceName(const std::string& name);

// The data archive's password for a script's [Main] Title: the title reversed, then turned from
// code page 1251 into 866. Empty for an empty title.
std::string DataArchivePassword(const std::string& title);
