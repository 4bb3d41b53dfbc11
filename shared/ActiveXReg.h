// Registration of OLE components, built into both programs: self-registering in-process servers
// (kind "OCX") through their own entry points, type libraries (kind "TLB") through the system's
// OLE automation library. Nothing here shows a message: every outcome is a result code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Modes of RegisterOCX and RegisterTLB.
enum TRegMode : uint8_t { rmRegister = 0, rmUnregister = 1 };

// The self-registration export of each mode.
extern const char* const RegServerEntries[2];

// Result codes of RegisterOCX and RegisterTLB; the uninstall log names 1, 2, 3 and 5.
enum TRegResult : uint8_t {
    rrOK = 0,
    // RegisterOCX: the library does not load. RegisterTLB: the file does not exist.
    rrLoadFail = 1,
    // RegisterOCX: the library has no export of the mode's name.
    rrProcNotFound = 2,
    // RegisterOCX: the entry point returned anything but 0 (S_FALSE too).
    rrRegFail = 3,
    // RegisterTLB, mode 1: the loaded OLE automation library has no "UnRegisterTypeLib".
    rrNoUnregister = 4,
    // RegisterTLB: loading the type library, reading its attributes or documentation,
    // registering or unregistering it failed.
    rrOleError = 5,
    // RegisterOCX: the file does not exist.
    rrNoFile = 6,
};

// Calls the library's DllRegisterServer (mode 0) or DllUnregisterServer (mode 1). The library is
// loaded by its full path, with the current folder set to its own folder while it is loaded, runs
// and is freed; the folder is set back before the return, also when the entry point throws (the
// exception then passes on).
uint8_t RegisterOCX(const std::string& File, uint8_t Mode);

// Registers (mode 0) or unregisters (mode 1) the type library in File; a name without a folder is
// looked for in the current folder. No OLE failure leaves as an exception.
uint8_t RegisterTLB(const std::string& File, uint8_t Mode);

// The dotted version that a file entry's version rule requires: the rule itself, read whole as the
// per-file rule reads it; empty (no requirement) for a date rule ("d...") or an empty rule.
std::string VersionRequirement(const std::string& versionSpec);

// The installer's judgement of a registered server: true when the script requires a newer version
// of file (an [OCX] line's word 2) than serverVersion; false when it requires none.
using TServerOutdated =
    std::function<bool(const std::string& file, const std::string& serverVersion)>;

// For one [OCX] line ("OCX,file,ProgID"): whether its ProgID leads through
// HKEY_LOCAL_MACHINE\Software\Classes (never a user's own classes) to an in-process server file
// that exists. With CheckVersion the server is also registered again, and the answer is true only
// when that succeeded and the server carries no version information or IsOutdated says it is older.
bool ComponentRegistered(const std::string& Line, bool CheckVersion,
                         const TServerOutdated& IsOutdated);
