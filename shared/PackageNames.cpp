#include "PackageNames.h"

#include "CType.h"

std::string DataArchivePassword(const std::string& title) {
    const std::string reversed(title.rbegin(), title.rend());
    SetCodePages(1251, 866);
    return ConvertString(reversed);
}
