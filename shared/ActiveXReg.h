// Self-registration of in-process server libraries.
#pragma once

#include <cstdint>
#include <string>

// Modes: 0 register, 1 unregister.
// Result: 0 done, 1 the library does not load, 2 no entry point of that name, 3 the entry point
// failed, 6 the file does not exist. The current folder is the library's own while it is loaded
// and is set back before the call returns.
uint8_t RegisterOCX(const std::string& File, uint8_t Mode);
