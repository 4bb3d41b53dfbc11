// A pack's library: "Install" answers the 32-bit number that Answer.txt in the pack's folder holds
// (0 without the file), of which the installer reads the lowest byte.
#include "PackFile.h"

extern "C" int32_t WINAPI Install(const char* packDir) {
    NoteCall("install", packDir);
    return static_cast<int32_t>(NumberInFile(std::string(packDir) + "\\Answer.txt", 0));
}
