// The installation script reader.
#pragma once

#include <cstdint>
#include <string>

// The section that ReadScriptString and ReadScriptInt read from.
extern std::string CurSection;

// Reads the script into the script data; false (after its message) when the script is rejected,
// and then no script data is left.
bool LoadScript(const std::string& fileName);
void FreeScript();
std::string ReadScriptString(const std::string& key, const std::string& def);
int32_t ReadScriptInt(const std::string& key, int32_t def);
// Turns every folder variable into a folder: from the registry value it names, else its default.
void ResolveDirVars();
