// Where the test plug-ins and fixture DLLs are: the build's fixtures folder, in Windows form.
#pragma once

#include <string>

inline std::string FixturesDir() {
    std::string dir = KESTRUM_FIXTURES_DIR;
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    // Wine shows the build machine's root as drive Z:.
    if (!dir.empty() && dir[0] == '\\')
        dir = "Z:" + dir;
    if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    return dir;
}

inline std::string FixturePath(const std::string& name) {
    return FixturesDir() + name;
}
