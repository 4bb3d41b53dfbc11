#include "SetupMethods.h"

#include "StrUtils.h"
#include "SysUtils.h"

HKEY RootKeyFromName(const std::string& text) {
    struct Row {
        const char* name;
        HKEY root;
    };
    static const Row rows[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCU", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", HKEY_USERS},
        {"HKU", HKEY_USERS},
    };
    const std::string first = ExtractWord(1, text, "\\");
    for (const Row& row : rows)
        if (SameText(first, row.name))
            return row.root;
    return nullptr;
}
