#include "PackageNames.h"

#include "CType.h"
#include "FileUtil.h"

bool IsLicenceName(const std::string& name) {
    if (name.find_first_not_of(" \t") == std::string::npos ||
        name.find_first_of("\\/:") != std::string::npos ||
        name.find_first_not_of('.') == std::string::npos)
        return false;
    return !IsDeviceName(name);
}

std::string DataArchivePassword(const std::string& title) {
    const std::string reversed(title.rbegin(), title.rend());
    SetCodePages(1251, 866);
    return ConvertString(reversed);
}
