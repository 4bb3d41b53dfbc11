#include <windows.h>

#include "Tools.h"

#include "Dialogs.h"
#include "FileUtil.h"
#include "Forms.h"
#include "Globals.h"
#include "Registry.h"
#include "StrUtils.h"
#include "SysUtils.h"

int32_t VersionParts = 4;
bool MacroExpansionOn = true;

void ParseIntList(const std::string& text, TDynIntegerArray& list) {
    int count = WordCount(text, ",");
    list.assign(static_cast<size_t>(count), 0);
    for (int k = 1; k <= count; ++k)
        list[static_cast<size_t>(k - 1)] = StrToInt(ExtractWord(k, text, ","));
}

bool IntInArray(int32_t value, const TDynIntegerArray& list) {
    return IndexInArray(value, list) >= 0;
}

int32_t IndexInArray(int32_t value, const TDynIntegerArray& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value)
            return static_cast<int32_t>(i);
    return -1;
}

namespace {

struct MessageKind {
    bool dialog;         // the message dialog rather than the system box
    bool alwaysShown;    // shown even when not interactive
    int32_t quietResult; // the answer when not shown
    const char* caption; // system box caption
    UINT flags;          // system box style
    TMsgDlgType dialogType;
    TMsgDlgButtons buttons;
};

MessageKind KindOf(uint8_t kind) {
    switch (kind) {
    case 0:
        return {false,
                false,
                1,
                "Подтверждение удаления",
                MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                mtCustom,
                {}};
    case 1:
        return {false,    false, 4, "Внутренняя блокировка данных", MB_RETRYCANCEL | MB_ICONSTOP,
                mtCustom, {}};
    case 2:
        return {true, true, -1, "", 0, mtError, {mbOK}};
    case 3:
        return {false, false, -1, "Недопустимая операция", MB_OK | MB_ICONSTOP, mtCustom, {}};
    case 4:
        return {false, false, -1, "Ошибка пользователя", MB_OK | MB_ICONSTOP, mtCustom, {}};
    case 5:
        return {true, false, 6, "", 0, mtConfirmation, {mbYes, mbNo, mbCancel}};
    case 6:
        return {true, true, -1, "", 0, mtInformation, {mbOK}};
    case 7:
        return {true, false, 6, "", 0, mtConfirmation, {mbYes, mbNo}};
    case 8:
        return {true, true, -1, "", 0, mtWarning, {mbOK}};
    default:
        return {false, false, 6, "", MB_YESNOCANCEL, mtCustom, {}};
    }
}

} // namespace

int32_t ShowMsg(const std::string& message, uint8_t kind, bool interactive) {
    const MessageKind k = KindOf(kind);
    if (!interactive && !k.alwaysShown)
        return k.quietResult;
    std::string text = message;
    if (kind == 0)
        text = "Вы действительно хотите удалить " + message;
    else if (kind == 1)
        text = "Повторить операцию?";

    TCursor saved = Screen.GetCursor();
    Screen.SetCursor(crDefault);
    int32_t result = k.dialog ? MessageDlg(text, k.dialogType, k.buttons, 0)
                              : Application.MsgBox(text, k.caption, k.flags);
    Screen.SetCursor(saved);
    return result;
}

int32_t CompareVersions(const std::string& a, const std::string& b) {
    for (int32_t i = 1; i <= VersionParts; ++i) {
        int64_t x = StrToIntDef(ExtractWord(i, a, "."), 0);
        int64_t y = StrToIntDef(ExtractWord(i, b, "."), 0);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

namespace {

struct RootName {
    const char* name;
    HKEY root;
};

const RootName OpenRegPathRoots[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCU", HKEY_CURRENT_USER},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

} // namespace

bool OpenRegPath(const std::string& path, TRegistry& registry, std::string& valueName) {
    const std::string first = ExtractWord(1, path, "\\");
    for (const RootName& r : OpenRegPathRoots)
        if (SameText(first, r.name)) {
            registry.SetRootKey(r.root);
            break;
        }
    valueName = ExtractWord(WordCount(path, "\\"), path, "\\");
    // The key runs from after the first backslash up to the backslash before the value name.
    size_t slash = path.find('\\');
    int64_t position = slash == std::string::npos ? 0 : static_cast<int64_t>(slash) + 1;
    int64_t length =
        static_cast<int64_t>(path.size()) - static_cast<int64_t>(valueName.size()) - position - 1;
    std::string key = length > 0
                          ? path.substr(static_cast<size_t>(position), static_cast<size_t>(length))
                          : std::string();
    return registry.OpenKey(key, false);
}

std::string GetTempFileIn(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    char buffer[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "Ins", 0, buffer) == 0)
        return "";
    return buffer;
}

std::string FillEmptyFields(const std::string& line, const std::string& filler, char delimiter) {
    std::string result;
    for (size_t i = 0; i < line.size(); ++i) {
        result += line[i];
        if (line[i] == delimiter && (i + 1 == line.size() || line[i + 1] == delimiter))
            result += filler;
    }
    return result;
}

bool IsBlank(const std::string& value) {
    return value.find_first_not_of(" \t") == std::string::npos;
}

uint8_t WinVersionCode(DWORD platformId, DWORD minorVersion) {
    switch (platformId) {
    case VER_PLATFORM_WIN32s:
        return osWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
        return minorVersion == 0 ? osWin95 : minorVersion == 10 ? osWin98 : osOther;
    case VER_PLATFORM_WIN32_NT:
        return osWinNT;
    default:
        return osOther;
    }
}

uint8_t GetWinVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return osOther;
#pragma GCC diagnostic pop
    return WinVersionCode(info.dwPlatformId, info.dwMinorVersion);
}

void ReplaceMacroAt(std::string& s, size_t pos, size_t len, const std::string& value) {
    s = s.substr(0, pos) + value + s.substr(pos + len);
}

namespace {

const std::string Unresolved = "::";

std::string DirPath(size_t index) {
    return DirPaths && index < static_cast<size_t>(DirPaths->Count())
               ? DirPaths->Get(static_cast<int>(index))
               : std::string();
}

bool DirIsHidden(size_t index) {
    return index < DirHidden.size() && DirHidden[index];
}

// Short form of the first folder that is not hidden, without a trailing backslash.
std::string ProgramDirValue() {
    if (!DirPaths)
        return Unresolved;
    for (size_t i = 0; i < static_cast<size_t>(DirPaths->Count()); ++i) {
        if (DirIsHidden(i))
            continue;
        const std::string folder = ExcludeTrailingBackslash(DirPath(i));
        const std::string shortForm = ShortPath(folder);
        return shortForm.empty() ? folder : shortForm;
    }
    return Unresolved;
}

std::string RegistryValue(const std::string& path) {
    try {
        TRegistry registry;
        std::string valueName;
        if (!OpenRegPath(path, registry, valueName))
            return Unresolved;
        std::string value = registry.ReadString(valueName);
        registry.CloseKey();
        return value;
    } catch (...) {
        return Unresolved;
    }
}

std::string NicknameValue(const std::string& nickname) {
    if (DirNicknames)
        for (int i = 0; i < DirNicknames->Count(); ++i)
            if (AnsiSameText(DirNicknames->Get(i), nickname))
                return DirPath(static_cast<size_t>(i));
    return Unresolved;
}

template <class Value> void ReplaceFixed(std::string& s, const std::string& macro, Value value) {
    size_t p = s.find(macro);
    if (p != std::string::npos)
        ReplaceMacroAt(s, p, macro.size(), value());
}

// "#[" ... "]" and "#(" ... ")": the first opening and the first closing bracket after it.
template <class Value>
void ReplaceBracketed(std::string& s, const std::string& open, char close, Value value) {
    size_t p = s.find(open);
    if (p == std::string::npos)
        return;
    size_t q = s.find(close, p + open.size());
    if (q == std::string::npos)
        return;
    s = s.substr(0, p) + value(s.substr(p + open.size(), q - p - open.size())) + s.substr(q + 1);
}

// "#" and digits: the folder of that number (else of that index) with a trailing backslash; the
// character after the digits is dropped.
std::string ExpandNumbers(const std::string& s) {
    std::string r;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '#') {
            r += s[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9')
            ++end;
        int32_t number = 0;
        if (end == i + 1 || !TryStrToInt(s.substr(i + 1, end - i - 1), number)) {
            r += s[i++];
            continue;
        }
        int64_t index = number;
        for (size_t k = 0; k < DirMacros.size(); ++k)
            if (DirMacros[k] == number) {
                index = static_cast<int64_t>(k);
                break;
            }
        if (DirPaths && index >= 0 && index < DirPaths->Count())
            r += NormalDir(DirPaths->Get(static_cast<int>(index)));
        else
            r += Unresolved;
        i = end < s.size() ? end + 1 : end;
    }
    return r;
}

} // namespace

std::string ExpandMacros(const std::string& value) {
    if (!MacroExpansionOn)
        return value;
    std::string s = value;
    ReplaceFixed(s, "#PD", ProgramDirValue);
    ReplaceFixed(s, "#PF", [] { return WinDir.substr(0, 3) + "Program Files"; });
    ReplaceFixed(s, "#WS", [] { return SysDir; });
    ReplaceFixed(s, "#WD", [] { return WinDir; });
    ReplaceFixed(s, "#BDE", [] { return ExcludeTrailingBackslash(BDEDir); });
    ReplaceBracketed(s, "#[", ']', RegistryValue);
    ReplaceBracketed(s, "#(", ')', NicknameValue);
    return ExpandNumbers(s);
}

std::string ExpandPathNoSlash(const std::string& value) {
    return ExcludeTrailingBackslash(ExpandMacros(value));
}
