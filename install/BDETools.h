// Set-up of the Borland Database Engine: whether the installed engine works and is recent enough,
// where it lives, and its configuration and registration for a fresh engine.
#pragma once

#include <string>

// The engine's configuration, line by line: "@=" and a key path under HKEY_LOCAL_MACHINE opens
// that key; NAME=VALUE writes a text value into it.
extern const char* const BDEConfig[73];
// Added when the script's BDE value is 5 or more.
extern const char* const FoxProConfig[6];

// Starts the installed engine, opens and closes three cursors and stops it again. False when the
// engine does not start or any of the calls fails. The engine library is loaded only by its full
// path in the engine's folder (the first folder of "DLLPATH"), never through the library search:
// without an engine key naming a folder that holds it, the engine does not work and nothing is
// loaded. The library is unloaded afterwards, so that an outdated one can be removed.
bool BDEWorks();

// Whether the same engine library carries version information of at least IniBDEVersion; False
// when there is none.
bool BDEVersionOK();

// The engine's folder: the first folder of "DLLPATH" when it is a full path, the one in which
// BDEWorks looks for the engine library; otherwise (no engine key, the value missing, not text,
// empty or a relative folder) "<drive of Windows>\Program Files\Borland\Common Files\BDE".
std::string GetBDEDir();

// For an engine that is already configured, nothing: the install procedure counts its use.
// Otherwise writes BDEConfig (and FoxProConfig) with the folder macros expanded, then lets the two
// engine libraries in BDEDir register themselves. Every key created and every value written is
// recorded in InstallRun.WrittenRegValues before the change (a created key as an element with an
// empty value name), so the rollback puts the registry back, and each library that registered
// is recorded in InstallRun.RegisteredComponents, so the rollback unregisters it. A value that
// cannot be written, also into a key that could not be opened, is fatal error 7.
void RegisterBDE();
