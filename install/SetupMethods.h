// Installation steps.
#pragma once

#include <windows.h>

#include <string>

// The root named by the first backslash word of text; nullptr for an unknown name.
HKEY RootKeyFromName(const std::string& text);
