#include "ReadINI.h"

#include "PackageNames.h"
#include "FileUtil.h"
#include "Globals.h"
#include "Registry.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tools.h"

#include <algorithm>

std::string CurSection;

std::string ReadScriptString(const std::string& key, const std::string& def) {
    return ScriptIni->ReadString(CurSection, key, def);
}

int32_t ReadScriptInt(const std::string& key, int32_t def) {
    return ScriptIni->ReadInteger(CurSection, key, def);
}

namespace {

std::string Short(const std::string& s) {
    return s.substr(0, ShortTextMax);
}

std::string Word(const std::string& value, int n) {
    return ExtractWord(n, value, ",");
}

std::string Numbered(const char* key, int n) {
    return key + IntToStr(n);
}

std::string Text(const char* key, int n) {
    return ReadScriptString(Numbered(key, n), "");
}

int32_t Number(const char* key, int n, int32_t def = 0) {
    return ReadScriptInt(Numbered(key, n), def);
}

int32_t WordNumber(const std::string& value, int n) {
    return StrToIntDef(Word(value, n), 0);
}

// Lines of the script being read: no section can hold more entries.
size_t ScriptLines = 0;

size_t CountLines(const std::string& fileName) {
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    size_t lines = 0;
    bool open = false; // a line without its line break yet
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] == '\n' || buffer[i] == '\r') {
                // CR LF is one line break.
                if (!(buffer[i] == '\n' && i > 0 && buffer[i - 1] == '\r'))
                    ++lines;
                open = false;
            } else {
                open = true;
            }
        }
    CloseHandle(file);
    return lines + (open ? 1 : 0);
}

// Section counts below zero mean no entries; a count that the script cannot hold rejects it.
size_t Count() {
    const int32_t count = ReadScriptInt("Count", 0);
    if (count <= 0)
        return 0;
    if (static_cast<size_t>(count) > ScriptLines)
        throw EConvertError("Недопустимое число записей в разделе [" + CurSection +
                            "] файла директив: " + IntToStr(count));
    return static_cast<size_t>(count);
}

void ReadMain() {
    CurSection = "Main";
    IniTitle = ReadScriptString("Title", "");
    ArchivePassword = DataArchivePassword(IniTitle);
    IniBDE = ReadScriptInt("BDE", 0);
    IniBDEVersion = ReadScriptString("BDEVersion", "");
    IniDiskSize = ReadScriptInt("DiskSize", 0);
    IniRunApp = ReadScriptInt("RunApp", 0) == 1;
    IniRunFile = ReadScriptString("RunFile", "");
    IniNoLongNames = ReadScriptInt("NoLongNames", 0) == 1;
    IniReadmeView = ReadScriptInt("ReadmeView", 0) == 1;
    IniReadmeFile = ReadScriptString("ReadmeFile", "");
    IniRestartWindows = ReadScriptInt("RestartWindows", 0) == 1;
    IniCopyright = ReadScriptString("Copyright", "");
    IniColor = ReadScriptInt("Color", 0);
    IniLicence = ReadScriptString("Licence", "");
    IniLogFile = ReadScriptString("LogFile", "#WD\\install.log");
    IniUFile = ReadScriptString("UFile", "");
    IniUKey = ReadScriptString("UKey", "");
}

void ReadAskDirs() {
    CurSection = "AskDirs";
    IniSkipDirDialog = ReadScriptInt("SkipDirDialog", 0);
    const size_t count = Count();
    DirPaths = std::make_unique<TStringList>();
    DirDescs = std::make_unique<TStringList>();
    DirVars = std::make_unique<TStringList>();
    DirNicknames = std::make_unique<TStringList>();
    DirMacros.assign(count, 0);
    DirHidden.assign(count, false);
    DirLocked.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(i) + 1;
        DirPaths->Add(Text("Dir", n));
        DirDescs->Add(Text("Desc", n));
        DirMacros[i] = Number("Macro", n);
        DirLocked[i] = Number("Lock", n) != 0;
        DirVars->Add(Text("Var", n));
        DirHidden[i] = Number("Hidden", n) != 0;
        DirNicknames->Add(Text("Nickname", n));
    }
}

void ReadRegistry() {
    CurSection = "Registry";
    RegEntries.assign(Count(), TRegEntry{});
    for (size_t i = 0; i < RegEntries.size(); ++i) {
        const std::string value = Text("Key", static_cast<int>(i) + 1);
        TRegEntry& entry = RegEntries[i];
        entry.Root = RootKeyFromName(value);
        // The key path: after the first backslash, up to the first comma.
        size_t slash = value.find('\\');
        size_t begin = slash == std::string::npos ? 0 : slash + 1;
        size_t comma = value.find(',');
        entry.Key = comma != std::string::npos && comma > begin
                        ? Short(value.substr(begin, comma - begin))
                        : std::string();
        entry.ValueType = Word(value, 2).substr(0, 2);
        entry.ValueName = Short(Word(value, 3));
        entry.Value = Short(Word(value, 4));
    }
}

void ReadRemoveFiles() {
    FilesToRemove = std::make_unique<TStringList>();
    CurSection = "RemoveFiles";
    const size_t count = Count();
    for (size_t n = 1; n <= count; ++n)
        FilesToRemove->Add(Text("File", static_cast<int>(n)));
}

uint8_t ModeNumber(const std::string& name) {
    static const char* const modes[] = {"Update",    "Freshen",    "BDE", "AskOverwrite",
                                        "AskUpdate", "AskFreshen", "New"};
    for (size_t m = 0; m < std::size(modes); ++m)
        if (SameText(name, modes[m]))
            return static_cast<uint8_t>(m + 1);
    return 0;
}

void ReadFileGroups() {
    CurSection = "FileGroups";
    GroupEntries.assign(Count(), TGroup{});
    for (size_t i = 0; i < GroupEntries.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        TGroup& group = GroupEntries[i];
        group.Selected = true;
        group.Name = Short(Text("Name", n));
        group.SharedFiles = Number("SharedFiles", n) != 0;
        group.OverwriteAnswer = oaAsk;
        const std::string mode = Text("InstallMode", n);
        std::string modeName = mode;
        group.AllOrNothing = false;
        if (WordCount(mode, ",") == 2) {
            group.AllOrNothing = WordNumber(mode, 2) != 0;
            modeName = Word(mode, 1);
        }
        group.InstallMode = ModeNumber(modeName);
        const std::string classes = Text("Group", n);
        if (!IsBlank(classes))
            ParseIntList(classes, group.FileClasses);
        group.ID = Number("ID", n);
        group.Required = Number("Required", n, 1) != 0;
    }
}

void ReadFiles() {
    CurSection = "Files";
    FileEntries.assign(Count(), TFileEntry{});
    for (size_t i = 0; i < FileEntries.size(); ++i) {
        const std::string value = Text("File", static_cast<int>(i) + 1);
        TFileEntry& file = FileEntries[i];
        file.FileClass = WordNumber(value, 1);
        file.ArcName = Short(Word(value, 2));
        file.VersionSpec = Short(Word(value, 3));
        file.Uninstall = Word(value, 4) != "0";
        file.IsConfigFile = Word(value, 5) != "0";
        file.TargetDir = Short(Word(value, 6));
        file.TargetName = Short(Word(value, 7));
        file.ReplaceAtReboot = Word(value, 8) != "0";
        file.CpuReq = WordNumber(value, 9);
        file.OsReq = WordNumber(value, 10);
        file.Selected = false;
        if (IsBlank(file.TargetName))
            file.TargetName = file.ArcName;
        file.GroupIndex = 0;
        for (size_t g = 0; g < GroupEntries.size(); ++g)
            if (IndexInArray(file.FileClass, GroupEntries[g].FileClasses) >= 0) {
                file.GroupIndex = static_cast<int32_t>(g);
                break;
            }
    }
}

void ReadSetupTypes() {
    CurSection = "SetupTypes";
    const size_t count = Count();
    IniCustomSetup = ReadScriptInt("Custom", 0) != 0;
    SetupEntries.assign(count, TSetup{});
    for (size_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(i) + 1;
        TSetup& setup = SetupEntries[i];
        setup.Name = Short(Text("Setup", n));
        setup.Comment = Short(Text("Cmt", n));
        const std::string groups = Text("Groups", n);
        if (!IsBlank(groups))
            ParseIntList(groups, setup.GroupIDs);
    }
}

void ReadRunLib() {
    CurSection = "RunLib";
    RunLibs.assign(Count(), TRunEntry{});
    for (size_t i = 0; i < RunLibs.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        TRunEntry& run = RunLibs[i];
        run.Pack = Short(Text("Pack", n));
        run.Arg = Short(Text("Arg", n));
        const std::string check = Text("ErrorCheck", n);
        run.ExitMin = WordNumber(check, 1);
        run.ExitMax = WordNumber(check, 2);
        const std::string target = Text("Run", n);
        run.IsExe = SameText(Word(target, 1), "EXE");
        run.Target = Short(Word(target, 2));
    }
}

void ReadShellLinks() {
    CurSection = "ShellLinks";
    const size_t count = Count();
    for (size_t n = 1; n <= count; ++n)
        ShellLinkLines->Add(Text("Link", static_cast<int>(n)));
}

void ReadOCX() {
    CurSection = "OCX";
    const size_t count = Count();
    for (size_t n = 1; n <= count; ++n) {
        const std::string value = Text("OCX", static_cast<int>(n));
        if (!IsBlank(value))
            OCXFiles->Add(value);
    }
}

void ResetScriptValues() {
    IniTitle.clear();
    ArchivePassword.clear();
    IniCopyright.clear();
    IniColor = 0;
    IniDiskSize = 0;
    IniNoLongNames = IniRestartWindows = IniReadmeView = IniRunApp = false;
    IniLicence.clear();
    IniLogFile.clear();
    IniBDE = 0;
    IniBDEVersion.clear();
    IniRunFile.clear();
    IniReadmeFile.clear();
    IniSkipDirDialog = 0;
    IniCustomSetup = false;
    IniUKey.clear();
    IniUFile.clear();
}

} // namespace

bool LoadScript(const std::string& fileName) {
    ScriptIni = std::make_unique<TIniFile>(fileName);
    CurSection = "Version";
    if (ReadScriptInt("Script", 0) != 1) {
        ScriptIni.reset();
        ShowMsg("Недопустимая версия файла директив", mkError, true);
        return false;
    }
    ScriptLines = CountLines(fileName);
    try {
        ShellLinkLines = std::make_unique<TStringList>();
        OCXFiles = std::make_unique<TStringList>();
        ReadMain();
        ReadAskDirs();
        ReadRegistry();
        ReadRemoveFiles();
        ReadFileGroups();
        ReadFiles();
        ReadSetupTypes();
        ReadRunLib();
        ReadShellLinks();
        ReadOCX();
    } catch (const EConvertError& e) {
        // A group list that is not numbers, or a count beyond the script's lines, rejects the
        // script like a wrong version.
        ScriptIni.reset();
        FreeScript();
        ResetScriptValues();
        ShowMsg(e.Message, mkError, true);
        return false;
    }
    ScriptIni.reset();
    return true;
}

void FreeScript() {
    DirPaths.reset();
    FilesToRemove.reset();
    ShellLinkLines.reset();
    OCXFiles.reset();
    DirVars.reset();
    DirDescs.reset();
    DirNicknames.reset();
    DirMacros.clear();
    DirHidden.clear();
    DirLocked.clear();
    FileEntries.clear();
    GroupEntries.clear();
    SetupEntries.clear();
    RegEntries.clear();
    RunLibs.clear();
}

void ResolveDirVars() {
    if (!DirVars)
        return;
    TRegistry registry;
    for (int i = 0; i < DirVars->Count(); ++i) {
        const std::string v = DirVars->Get(i);
        if (IsBlank(v))
            continue;
        const std::string fallback = NormalDir(ExpandMacros(Word(v, 2)));
        if (!SameText(v.substr(0, 2), "HK")) {
            DirVars->Put(i, fallback);
            continue;
        }
        std::string folder;
        try {
            std::string valueName;
            if (OpenRegPath(Word(v, 1), registry, valueName)) {
                try {
                    folder = NormalDir(registry.ReadString(valueName));
                } catch (const Exception&) {
                    folder.clear();
                }
                if (IsBlank(folder))
                    folder = fallback;
            }
        } catch (const Exception&) {
            folder.clear();
        }
        registry.CloseKey();
        DirVars->Put(i, folder);
    }
}
