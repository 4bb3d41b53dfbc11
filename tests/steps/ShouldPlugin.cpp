// Should.Dll of a pack: "ShouldBe" answers the number that Should.txt in the pack's folder holds
// (1 without the file).
#include "PackFile.h"

extern "C" int32_t WINAPI ShouldBe(const char* packDir) {
    NoteCall("should", packDir);
    return static_cast<int32_t>(NumberInFile(std::string(packDir) + "Should.txt", 1));
}
