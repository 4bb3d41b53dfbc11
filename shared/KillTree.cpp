#include <windows.h>

#include "KillTree.h"

#include <cstddef>

std::string ChainParent(const std::string& dir) {
    // Ends of the words; a run of backslashes is one separator, a trailing one adds no word.
    size_t lastEnd = std::string::npos, previousEnd = std::string::npos;
    for (size_t i = 0; i < dir.size(); ++i) {
        if (dir[i] == '\\')
            continue;
        while (i < dir.size() && dir[i] != '\\')
            ++i;
        previousEnd = lastEnd;
        lastEnd = i;
    }
    return previousEnd == std::string::npos ? std::string() : dir.substr(0, previousEnd);
}

void RemoveDirChain(const std::string& Dir) {
    std::string dir = Dir;
    // Each step ends with a shorter path, so the chain ends at the latest with an empty one.
    while (!dir.empty() && RemoveDirectoryA(dir.c_str()))
        dir = ChainParent(dir);
}
