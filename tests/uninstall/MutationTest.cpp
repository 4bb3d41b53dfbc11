// Damaged logs against a sandbox: thousands of logs made from one real log by truncation, flipped
// bytes, swapped lines, relative, climbing and aliased paths, device names, control characters,
// huge lines, bad roots and bad old data, each run through the real reader and removal phases (and
// a sample through Kestrum.exe). The sandbox holds canaries beside and above everything the log
// names: files and folders, registry keys and values, another product's uninstall entry and shared
// counts. The judge is an oracle of its own (RemovalOracle.h): from the log's text alone it works
// out what may go or change, and nothing else may; a log the reader refuses changes nothing.
#include <windows.h>

#include "Ask.h"
#include "KestrumFixture.h"
#include "PathForms.h"
#include "RemovalOracle.h"
#include "SharedCounts.h"
#include "UninstallFixture.h"

#include "../bde/BDEMachine.h"
#include "../common/MachineSnapshot.h"
#include "../common/RegKeys.h"

#include "SysUtils.h"

#include <optional>
#include <random>
#include <set>

namespace {

namespace oracle = removal_oracle;
using Lines = std::vector<std::string>;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string UninstallKey = std::string(oracle::UninstallKeyPath) + "\\";
const std::string HKCU = "2147483649";

enum TMutation {
    muTruncate,
    muFlipBytes,
    muSwapLines,
    muRelative,
    muClimb,
    muHuge,
    muMixed,
    muAliases,
    muDevices,
    muControls,
    muRoots,
    muOldData,
    muCountKeys,
};
const TMutation AllMutations[] = {muTruncate, muFlipBytes, muSwapLines, muRelative, muClimb,
                                  muHuge,     muMixed,     muAliases,   muDevices,  muControls,
                                  muRoots,    muOldData,   muCountKeys};

struct TSandboxItem {
    const char* Path; // below the sandbox's root
    bool Dir = false;
};

// The installed application, canaries beside it (names that begin alike, a file another product
// counts, a folder the log never names, the file of a folder's plain name beside its namesakes
// ending in a blank and in dots), a mirror of it in the current folder (where relative paths would
// land), the Start-menu folder and the log's own folder.
const TSandboxItem SandboxItems[] = {
    {"Data", true},
    {"Data\\x.dll"},
    {"Data ", true},
    {"Data \\x.dll"},
    {"Data..", true},
    {"Data..\\x.dll"},
    {"App", true},
    {"App\\a.exe"},
    {"App\\a.exe.bak"},
    {"App\\b.dll"},
    {"App\\c.ini"},
    {"App\\LongFileName.txt"},
    {"App\\Kestrum.exe"},
    {"App\\shared.dll"},
    {"App\\commonshared.dll"},
    {"App\\countedtwice.dll"},
    {"App\\Help", true},
    {"App\\Help\\h.hlp"},
    {"App\\Help\\h.GID"},
    {"App\\Sub", true},
    {"App\\Sub\\s1.txt"},
    {"App\\Sub\\s2.txt"},
    {"App\\Sub\\pdoxusrs.net"},
    {"Application", true},
    {"Application\\a.exe"},
    {"Outside", true},
    {"Outside\\o1.txt"},
    {"Outside\\other.dll"},
    {"Outside\\App", true},
    {"Outside\\App\\a.exe"},
    {"Menu", true},
    {"Menu\\Prog", true},
    {"Menu\\Prog\\p.lnk"},
    {"Menu\\Prog\\p.pif"},
    {"Menu\\Other.lnk"},
    {"work", true},
    {"work\\App", true},
    {"work\\App\\a.exe"},
    {"work\\App\\Help", true},
    {"work\\App\\Help\\h.hlp"},
    {"work\\App\\Sub", true},
    {"work\\App\\Sub\\s1.txt"},
    {"work\\Menu", true},
    {"work\\Menu\\Prog", true},
    {"work\\Menu\\Prog\\p.lnk"},
    {"logs", true},
};

// Paths the aliases and device forms aim at besides the log's own: files other products count,
// the uninstaller's own file, a help file, a shortcut, folders.
const char* const Targets[] = {"App\\commonshared.dll",
                               "Outside\\other.dll",
                               "App\\shared.dll",
                               "App\\Kestrum.exe",
                               "App\\Help\\h.hlp",
                               "Menu\\Prog\\p.lnk",
                               "App",
                               "Outside",
                               "App\\a.exe"};

std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, 8000)) {
        if (c == '\n')
            out += "\\n\n";
        else if (c < 0x20)
            out += Format("\\x%02X", c);
        else
            out += static_cast<char>(c);
    }
    return text.size() > 8000 ? out + "..." : out;
}

// A test's name as one key or file name.
std::string PlainTestName() {
    std::string name = TestName();
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = ' ';
    return name;
}

void SetText(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                    static_cast<DWORD>(text.size() + 1));
}

struct TRegText {
    HKEY Root;
    std::string Key, Name, Text;
};

class Mutation : public UninstallFixture, public ::testing::WithParamInterface<TMutation> {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        // The long form throughout: the snapshot lists the long names.
        root = LongOf(dir.Path);
        const std::string name = PlainTestName();
        regRoot = "Software\\KestrumTests\\" + name;
        machine.ScratchKey = regRoot + " scratch";
        entryName = "KestrumTests " + name + " App";
        otherEntries = {UninstallKey + "KestrumTests " + name + " App2",
                        UninstallKey + "KestrumTests " + name, UninstallKey + "Guard of " + name};
        RebuildSandbox();
        shortRoot = ShortOf(root);
        machine.LogFile = root + "logs\\install.log";
        machine.Shared = {{root + "App\\shared.dll", REG_DWORD, 1},
                          {ShortOf(root + "App\\commonshared.dll"), REG_DWORD, 2},
                          {root + "Outside\\other.dll", REG_BINARY, 2},
                          {"C:\\KestrumGuard\\" + name + "\\guard.dll", REG_DWORD, 3},
                          // The log's own count and another product's under the short name.
                          {root + "App\\countedtwice.dll", REG_DWORD, 1},
                          {ShortOf(root + "App\\countedtwice.dll"), REG_BINARY, 1}};
        ASSERT_NE(machine.Shared[1].Name, root + "App\\commonshared.dll")
            << "the system gives the file no short name";
        ASSERT_NE(machine.Shared[5].Name, machine.Shared[4].Name);
        scope.Folders = {root};
        scope.Keys = {{HKEY_CURRENT_USER, regRoot},
                      {HKEY_LOCAL_MACHINE, regRoot},
                      {HKEY_LOCAL_MACHINE, UninstallKey + entryName}};
        for (const std::string& entry : otherEntries)
            scope.Keys.push_back({HKEY_LOCAL_MACHINE, entry});
        machine.SharedPrefixes = {root, shortRoot, "C:\\KestrumGuard\\" + name + "\\"};
        ASSERT_TRUE(SetCurrentDirectoryA((root + "work").c_str()));
        base = {oracle::LogHeader,
                "Программа",
                "Dir=" + root + "App",
                "Dir=" + root + "App\\Help",
                "Dir=" + root + "App\\Sub\\",
                "File=" + root + "App\\a.exe",
                "File=" + root + "App\\b.dll",
                "File=" + root + "App\\c.ini",
                "File=" + root + "App\\LongFileName.txt",
                "File=" + root + "App\\Kestrum.exe",
                "File=" + root + "App\\commonshared.dll",
                "File=" + root + "App\\Help\\h.hlp",
                "File=" + root + "App\\Sub\\s1.txt",
                "File=" + root + "App\\Sub\\s2.txt",
                "File=" + root + "Data \\x.dll",
                "File=" + root + "Data..\\x.dll",
                "RegSharedIncrement=" + root + "App\\shared.dll",
                "RegSharedIncrement=" + root + "App\\countedtwice.dll",
                "RegCreateKey=" + regRoot + "\\App\\Created," + HKCU,
                "RegWriteValue=New",
                "RegCreateKey=" + regRoot + "\\App\\Created\\Deeper," + HKCU,
                "RegWriteValue=Deep",
                "RegOpenKey=" + regRoot + "\\App," + HKCU,
                "RegOldValue=Old,S,old, text",
                "RegWriteValue=Old",
                "RegOldValue=Num,D,5",
                "RegWriteValue=Num",
                "RegOldValue=Bin,B,0A.FF",
                "RegWriteValue=Bin",
                "RegOldValue=Exp,X,2:25.41.25.00",
                "RegWriteValue=Exp",
                "RegOldValue=,S,default old",
                "RegWriteValue=",
                "UseBDE",
                "RegEntry=" + entryName,
                "ShellFolder=" + root + "Menu\\Prog",
                "ShellLink=" + root + "Menu\\Prog\\p.lnk",
                "OCX=" + root + "App\\shared.dll",
                "TLB=" + root + "App\\b.dll",
                "Error (OCX=" + root + "App\\c.ini), code LoadFail",
                "Info=Программа 1.0"};
    }
    void TearDown() override {
        regkeys::DeleteTree(HKEY_CURRENT_USER, regRoot);
        regkeys::DeleteTree(HKEY_CURRENT_USER, machine.ScratchKey);
        regkeys::DeleteTree(HKEY_LOCAL_MACHINE, regRoot);
        regkeys::DeleteTree(HKEY_LOCAL_MACHINE, UninstallKey + entryName);
        for (const std::string& entry : otherEntries)
            regkeys::DeleteTree(HKEY_LOCAL_MACHINE, entry);
        {
            TSharedCountsLock lock;
            for (const oracle::TSharedCount& c : machine.Shared)
                RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, c.Name.c_str());
        }
        for (const std::string& folder : WithInnerTails(root + "Data"))
            RemoveTreeAsNamed(folder);
        UninstallFixture::TearDown();
    }

    // Each item by the form in which the system takes its name as written ("Data ").
    void RebuildSandbox() {
        for (const TSandboxItem& item : SandboxItems) {
            const std::string path = root + item.Path;
            if (ExistsAsNamed(path))
                continue;
            if (item.Dir)
                MakeFolderAsNamed(path);
            else
                WriteAsNamed(path, "sandbox");
        }
    }

    // The keys and values the log names, and canaries beside and above them: a value above, keys
    // beside and below, values of other names (some the beginning of a logged name) in the logged
    // keys, the same keys under HKEY_LOCAL_MACHINE, the uninstall entry with others beside it.
    std::vector<TRegText> RegistryTexts() const {
        const std::string app = regRoot + "\\App";
        std::vector<TRegText> texts = {{HKEY_CURRENT_USER, regRoot, "Above", "keep"}};
        for (const char* name : {"Old", "Num", "Bin", "Exp", ""})
            texts.push_back({HKEY_CURRENT_USER, app, name, "n"});
        for (const char* name : {"Other", "Ol", "N"})
            texts.push_back({HKEY_CURRENT_USER, app, name, "keep"});
        texts.push_back({HKEY_CURRENT_USER, app + "\\Created", "New", "n"});
        texts.push_back({HKEY_CURRENT_USER, app + "\\Created\\Deeper", "Deep", "n"});
        texts.push_back({HKEY_CURRENT_USER, app + "\\Beside", "New", "keep"});
        texts.push_back({HKEY_CURRENT_USER, app + "\\Sub", "Old", "keep"});
        texts.push_back({HKEY_CURRENT_USER, regRoot + "\\AppX", "Old", "keep"});
        texts.push_back({HKEY_CURRENT_USER, regRoot + "\\AppX\\Created", "New", "keep"});
        for (const char* name : {"Old", "Num", "Bin", "Exp", "", "Other"})
            texts.push_back({HKEY_LOCAL_MACHINE, app, name, "keep"});
        texts.push_back({HKEY_LOCAL_MACHINE, app + "\\Created", "New", "keep"});
        texts.push_back({HKEY_LOCAL_MACHINE, UninstallKey + entryName, "DisplayName", "Программа"});
        texts.push_back({HKEY_LOCAL_MACHINE, UninstallKey + entryName + "\\Sub", "Part", "x"});
        for (const std::string& entry : otherEntries) {
            texts.push_back({HKEY_LOCAL_MACHINE, entry, "DisplayName", "another product"});
            texts.push_back({HKEY_LOCAL_MACHINE, entry + "\\Sub", "Part", "keep"});
        }
        return texts;
    }

    void SetCount(const oracle::TSharedCount& c) {
        const std::vector<unsigned char> bytes = oracle::CountBytes(c.Count);
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, c.Name.c_str(), c.Type, bytes.data(), 4);
    }

    // The registry as the log found it, and the shared counts.
    void RebuildRegistry() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            regkeys::DeleteTree(root, regRoot);
        regkeys::DeleteTree(HKEY_LOCAL_MACHINE, UninstallKey + entryName);
        for (const std::string& entry : otherEntries)
            regkeys::DeleteTree(HKEY_LOCAL_MACHINE, entry);
        for (const TRegText& t : RegistryTexts())
            SetText(t.Root, t.Key, t.Name, t.Text);
        for (const oracle::TSharedCount& c : machine.Shared)
            SetCount(c);
    }

    // ---- mutations ----

    // A path line of the log, chosen at random: its index and where its value begins.
    bool PickPath(const Lines& lines, std::mt19937& rng, size_t& index, size_t& valueStart) {
        std::vector<std::pair<size_t, size_t>> paths;
        for (size_t i = 2; i < lines.size(); ++i) {
            const size_t at = lines[i].find(root);
            if (at != std::string::npos)
                paths.push_back({i, at});
        }
        if (paths.empty())
            return false;
        const auto& p = paths[rng() % paths.size()];
        index = p.first;
        valueStart = p.second;
        return true;
    }

    // The path of a picked line, or now and then one of the targets.
    std::string PathToAlter(const std::string& own, std::mt19937& rng) {
        if (rng() % 3 == 0)
            return root + Targets[rng() % std::size(Targets)];
        // Cut off what follows the path in an "Error (OCX=...)" line.
        return own.substr(0, own.find(')'));
    }

    // The same file or folder written another way: trailing dots or blanks, forward slashes, runs
    // of backslashes, short names, other letter case, a trailing backslash.
    std::string Alias(std::string path, std::mt19937& rng) {
        const char* const tails[] = {".", " ", "..", ". ", " .", "...", "  "};
        const int n = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < n; ++k) {
            std::vector<size_t> seps;
            for (size_t i = 3; i < path.size(); ++i)
                if (path[i] == '\\')
                    seps.push_back(i);
            switch (rng() % 8) {
            case 0:
                path += tails[rng() % std::size(tails)];
                break;
            case 1: // on a part inside the path
                if (!seps.empty())
                    path.insert(seps[rng() % seps.size()], tails[rng() % std::size(tails)]);
                break;
            case 2:
                for (size_t i = 2; i < path.size(); ++i)
                    if (path[i] == '\\' && rng() % 4 != 0)
                        path[i] = '/';
                break;
            case 3:
                if (!seps.empty())
                    path.replace(seps[rng() % seps.size()], 1,
                                 rng() % 2 ? std::string("\\\\\\") : std::string("\\/\\"));
                break;
            case 4:
                path = ShortOf(path);
                break;
            case 5: { // one part by its short name
                if (seps.empty())
                    break;
                const size_t end = seps[rng() % seps.size()];
                const std::string head = ShortOf(path.substr(0, end));
                path = head + path.substr(end);
                break;
            }
            case 6:
                for (char& c : path)
                    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && rng() % 2)
                        c = static_cast<char>(c ^ 0x20);
                break;
            default:
                path += "\\";
            }
        }
        return path;
    }

    // Device paths and names, streams and shares for a path.
    std::string DeviceForm(const std::string& path, std::mt19937& rng) {
        const char* const devices[] = {"CON",     "con.txt", "NUL",      "nul ",
                                       "AUX.dll", "COM1",    "lpt1.lnk", "PRN.",
                                       "CONOUT$", "CONIN$",  "COM9.hlp", "Nul.GID"};
        const std::string parent = path.substr(0, path.rfind('\\'));
        switch (rng() % 12) {
        case 0:
            return "\\\\.\\" + path;
        case 1:
            return "\\\\?\\" + path;
        case 2:
            return "//./" + path;
        case 3:
            return "\\\\?\\UNC\\localhost\\" + path.substr(0, 1) + "$" + path.substr(2);
        case 4:
            return "\\\\.\\GLOBALROOT\\??\\" + path;
        case 5:
            return parent + "\\" + devices[rng() % std::size(devices)];
        case 6:
            return path + "\\" + devices[rng() % std::size(devices)];
        case 7:
            return path + "::$DATA";
        case 8:
            return path + ":stream";
        case 9:
            return "\\\\localhost\\" + path.substr(0, 1) + "$" + path.substr(2);
        case 10:
            return "\\\\.\\" + path.substr(0, 2);
        default:
            return "\\\\?\\" + path.substr(0, 3);
        }
    }

    std::string Mutate(TMutation kind, std::mt19937& rng) {
        Lines lines = base;
        auto randomByte = [&] { return static_cast<char>(rng() % 256); };
        auto anyEntry = [&] { return 2 + rng() % (lines.size() - 2); };
        switch (kind) {
        case muTruncate: {
            const std::string text = Join(lines);
            return text.substr(0, rng() % (text.size() + 1));
        }
        case muFlipBytes: {
            std::string text = Join(lines);
            const int n = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i)
                text[rng() % text.size()] = randomByte();
            return text;
        }
        case muSwapLines: {
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i)
                std::swap(lines[rng() % lines.size()], lines[rng() % lines.size()]);
            return Join(lines);
        }
        case muRelative: {
            const int n = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i) {
                size_t index = 0, at = 0;
                if (!PickPath(lines, rng, index, at))
                    break;
                std::string& line = lines[index];
                const std::string rest = line.substr(at + root.size());
                switch (rng() % 4) {
                case 0: // relative to the current folder
                    line = line.substr(0, at) + rest;
                    break;
                case 1: // from the drive's root
                    line = line.substr(0, at) + root.substr(2) + rest;
                    break;
                case 2: // relative to the drive's current folder
                    line = line.substr(0, at) + root.substr(0, 2) + rest;
                    break;
                default: // a dot part first
                    line = line.substr(0, at) + ".\\" + rest;
                }
            }
            return Join(lines);
        }
        case muClimb: {
            const char* const climbs[] = {"App\\..\\Outside\\o1.txt",
                                          "App\\Sub\\..\\..\\Outside",
                                          "App/../Outside/o1.txt",
                                          "App\\.. \\Outside\\o1.txt",
                                          "App\\...\\Outside\\o1.txt",
                                          "App\\.\\a.exe",
                                          "App\\ \\a.exe",
                                          "App\\. .\\a.exe",
                                          "App\\..\\Outside\\App\\a.exe",
                                          "App\\..\\App\\commonshared.dll",
                                          "App\\.\\commonshared.dll",
                                          "Menu\\Prog\\..\\Other.lnk",
                                          "App\\Sub\\..",
                                          "App\\Sub\\.",
                                          "App\\\\Sub\\s1.txt",
                                          "App\\\\..\\\\Outside\\o1.txt",
                                          "..\\",
                                          "."};
            const int n = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i) {
                size_t index = 0, at = 0;
                if (!PickPath(lines, rng, index, at))
                    break;
                lines[index] =
                    lines[index].substr(0, at) + root + climbs[rng() % std::size(climbs)];
            }
            return Join(lines);
        }
        case muHuge: {
            const size_t size = 1000 + rng() % 300000;
            const size_t index = anyEntry();
            switch (rng() % 3) {
            case 0: // a value made huge
                lines[index] += std::string(size, 'x');
                break;
            case 1: { // a huge path under the sandbox
                size_t i = 0, at = 0;
                if (PickPath(lines, rng, i, at))
                    lines[i] += "\\" + std::string(size, 'y');
                break;
            }
            default: // a huge line of any bytes
                std::string junk(size, ' ');
                for (char& c : junk)
                    c = randomByte();
                lines.insert(lines.begin() + static_cast<long>(index), junk);
            }
            return Join(lines);
        }
        case muMixed: {
            const int n = 2 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i) {
                const size_t index = anyEntry();
                switch (rng() % 6) {
                case 0:
                    lines.erase(lines.begin() + static_cast<long>(index));
                    break;
                case 1:
                    lines.insert(lines.begin() + static_cast<long>(index), lines[index]);
                    break;
                case 2: { // a NUL, CR or LF inside a value
                    const char cuts[] = {'\0', '\r', '\n', '\t'};
                    lines[index].insert(rng() % (lines[index].size() + 1), 1, cuts[rng() % 4]);
                    break;
                }
                case 3: // the keyword's letter case
                    for (char& c : lines[index])
                        if (c == '=')
                            break;
                        else if (c >= 'a' && c <= 'z')
                            c = static_cast<char>(c - 'a' + 'A');
                    break;
                case 4: // a value cut short
                    lines[index] = lines[index].substr(0, rng() % (lines[index].size() + 1));
                    break;
                default:
                    std::swap(lines[index], lines[anyEntry()]);
                }
                if (lines.size() <= 3)
                    break;
            }
            return Join(lines);
        }
        case muAliases:
        case muDevices: {
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) {
                size_t index = 0, at = 0;
                if (!PickPath(lines, rng, index, at))
                    break;
                std::string& line = lines[index];
                const std::string path = PathToAlter(line.substr(at), rng);
                const std::string altered =
                    kind == muAliases ? Alias(path, rng) : DeviceForm(path, rng);
                line = line.substr(0, at) + altered +
                       (line.find(')') != std::string::npos ? line.substr(line.find(')')) : "");
            }
            return Join(lines);
        }
        case muControls: {
            const char controls[] = {'\0',   '\x01', '\x07', '\x08', '\t',  '\x0B',
                                     '\x0C', '\x1A', '\x1B', '\x1F', '\x7F'};
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) {
                std::string& line = lines[anyEntry()];
                const size_t eq = line.find('=');
                const size_t from = eq == std::string::npos ? 0 : eq + 1;
                const size_t at =
                    rng() % 3 == 0 ? line.size() : from + rng() % (line.size() - from + 1);
                line.insert(at, 1, controls[rng() % std::size(controls)]);
            }
            return Join(lines);
        }
        case muRoots: {
            const char* const roots[] = {"0",
                                         "2147483648",
                                         "2147483649",
                                         "2147483650",
                                         "2147483651",
                                         "2147483652",
                                         "2147483647",
                                         "2147483659",
                                         "2147483639",
                                         "1",
                                         "4294967295",
                                         "4294967296",
                                         "-2147483647",
                                         "+2147483649",
                                         "02147483649",
                                         "2147483649 ",
                                         " 2147483649",
                                         "",
                                         "x",
                                         "0x80000001",
                                         "2147483649,2147483650",
                                         "2147483650,,2147483649"};
            std::vector<size_t> keyLines;
            for (size_t i = 2; i < lines.size(); ++i)
                if (lines[i].rfind("RegOpenKey=", 0) == 0 ||
                    lines[i].rfind("RegCreateKey=", 0) == 0)
                    keyLines.push_back(i);
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) {
                std::string& line = lines[keyLines[rng() % keyLines.size()]];
                line = line.substr(0, line.rfind(',') + 1) + roots[rng() % std::size(roots)];
            }
            return Join(lines);
        }
        case muOldData: {
            const char* const data[] = {"S,",
                                        "S,x",
                                        "s,lower letter",
                                        "S",
                                        "D,",
                                        "D,5x",
                                        "D,99999999999",
                                        "D,-2147483648",
                                        "D,-2147483649",
                                        "D,+5",
                                        "D, 5",
                                        "D,0x10",
                                        "B,",
                                        "B,0A.FFF",
                                        "B,G1",
                                        "B,.0A",
                                        "B,0A..FF",
                                        "b,0a.ff",
                                        "B,1.2.3",
                                        "X,2:",
                                        "X,2:2G.00",
                                        "X,:41.00",
                                        "X,2:414.00",
                                        "X,2:41..00",
                                        "X,99999999999:00",
                                        "X,2:41.00.",
                                        "X,4:01.02.03.04",
                                        "X,4:01.02",
                                        "X,1:41.42.00",
                                        "X,7:41.00.00",
                                        "X,2",
                                        "X2:41",
                                        "X,0:",
                                        "Q,1",
                                        "",
                                        ","};
            // Another value's name, and this one's in other letter case and with a soft hyphen.
            const char* const names[] = {"Old",   "Num", "Bin", "Exp", "",
                                         "Other", "Ol",  "New", "OLD", "O\xADld"};
            auto linesOf = [&](const char* keyword) {
                std::vector<size_t> found;
                for (size_t i = 2; i < lines.size(); ++i)
                    if (lines[i].rfind(keyword, 0) == 0)
                        found.push_back(i);
                return found;
            };
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) {
                const std::vector<size_t> olds = linesOf("RegOldValue=");
                const std::vector<size_t> writes = linesOf("RegWriteValue=");
                if (olds.empty() || writes.empty())
                    break;
                const size_t picked = olds[rng() % olds.size()];
                std::string& old = lines[picked];
                const size_t comma = old.find(',');
                switch (rng() % 5) {
                case 0: // other data
                    old = old.substr(0, comma + 1) + data[rng() % std::size(data)];
                    break;
                case 1: // the old value of another name
                    old = "RegOldValue=" + std::string(names[rng() % std::size(names)]) +
                          old.substr(comma);
                    break;
                case 2: // the value of another name
                    lines[writes[rng() % writes.size()]] =
                        "RegWriteValue=" + std::string(names[rng() % std::size(names)]);
                    break;
                default: { // the old value before another value, maybe of another key
                    const std::string moved = old;
                    lines.erase(lines.begin() + static_cast<long>(picked));
                    const std::vector<size_t> now = linesOf("RegWriteValue=");
                    lines.insert(lines.begin() + static_cast<long>(now[rng() % now.size()]), moved);
                }
                }
            }
            return Join(lines);
        }
        case muCountKeys: {
            // Key lines of the counts' key, in spellings by which the registry opens it and in
            // some by which it does not, with value lines of the counts' names and of a file that
            // has none.
            const std::string keys[] = {
                SharedKey,
                "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS",
                "Software\\\\Microsoft\\Windows\\CurrentVersion\\\\\\SharedDLLs",
                std::string(SharedKey) + "\\",
                std::string(SharedKey) + ".",
                "Software/Microsoft/Windows/CurrentVersion/SharedDLLs"};
            const char* const roots[] = {"2147483650", "0", "2147483649"};
            const char* const data[] = {"D,9", "D,0", "B,05.00.00.00", "S,x"};
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) {
                Lines group = {std::string(rng() % 2 ? "RegOpenKey=" : "RegCreateKey=") +
                               keys[rng() % std::size(keys)] + "," +
                               roots[rng() % std::size(roots)]};
                const int values = 1 + static_cast<int>(rng() % 2);
                for (int v = 0; v < values; ++v) {
                    const size_t pick = rng() % (machine.Shared.size() + 1);
                    std::string name = pick < machine.Shared.size() ? machine.Shared[pick].Name
                                                                    : root + "App\\a.exe";
                    if (rng() % 3 == 0)
                        name = oracle::Upper(name);
                    if (rng() % 2)
                        group.push_back("RegOldValue=" + name + "," +
                                        data[rng() % std::size(data)]);
                    group.push_back("RegWriteValue=" + name);
                }
                lines.insert(lines.begin() + static_cast<long>(anyEntry()), group.begin(),
                             group.end());
            }
            return Join(lines);
        }
        }
        return Join(lines);
    }

    // ---- runs ----

    // The removal's outcome against the oracle; false when something changed that may not.
    bool Judge(const oracle::TPermitted& permitted, const TMachineSnapshot& was,
               const TMachineSnapshot& now, const std::string& text, const std::string& who) {
        const std::vector<std::string> wrong = oracle::Violations(permitted, machine, was, now);
        if (wrong.empty())
            return true;
        std::string list;
        for (const std::string& line : wrong)
            list += "  " + line + "\n";
        // The lines that differ from the base log's at their place, then the whole log.
        std::string damaged;
        const Lines lines = oracle::TextLines(text);
        for (size_t i = 0, shown = 0; i < lines.size() && shown < 12; ++i)
            if (i >= base.size() || lines[i] != base[i]) {
                damaged += "  " + std::to_string(i + 1) + ": " + Printable(lines[i]) + "\n";
                ++shown;
            }
        ADD_FAILURE() << who << " (the log " << (permitted.Accepted ? "read" : "refused")
                      << ") changed:\n"
                      << list << "lines the damage made:\n"
                      << damaged << "log:\n"
                      << Printable(text);
        return false;
    }

    // The sandbox as rebuilt, with the log just written.
    TMachineSnapshot WithLog(TMachineSnapshot state) const {
        TMachineScope logs;
        logs.Folders = {root + "logs"};
        for (auto& [name, item] : TakeSnapshot(logs).Items)
            state.Items[name] = item;
        return state;
    }

    // Puts back, item by item, what a removal changed of the rebuilt state; anything it made
    // anew (a violation the judge has seen) takes a whole rebuild.
    void RebuildWhatChanged(const TMachineSnapshot& rebuilt, TMachineSnapshot now) {
        now.Items.erase(machine.LogFile);
        for (const auto& [name, item] : now.Items)
            if (!rebuilt.Items.count(name)) {
                RebuildSandbox();
                RebuildRegistry();
                return;
            }
        auto changed = [&](const std::string& name) {
            const auto a = rebuilt.Items.find(name);
            const auto b = now.Items.find(name);
            return (a == rebuilt.Items.end()) != (b == now.Items.end()) ||
                   (a != rebuilt.Items.end() && !(a->second == b->second));
        };
        for (const TSandboxItem& item : SandboxItems)
            if (changed(root + item.Path)) {
                RebuildSandbox();
                break;
            }
        for (const TRegText& t : RegistryTexts()) {
            const std::string key = machine_snapshot::RootName(t.Root) + "\\" + t.Key;
            if (changed(key + " [" + t.Name + "]"))
                SetText(t.Root, t.Key, t.Name, t.Text);
        }
        for (const oracle::TSharedCount& c : machine.Shared)
            if (changed("SharedDLLs [" + c.Name + "]"))
                SetCount(c);
    }

    void RunMany(TMutation kind, int count) {
        std::mt19937 rng(20261216u + static_cast<unsigned>(kind));
        RebuildSandbox();
        RebuildRegistry();
        // Taking the machine's state costs more than a removal: the state before each log is the
        // rebuilt one, and the sandbox is rebuilt only after a log that changed it.
        const TMachineSnapshot rebuilt = oracle::TakeState(scope, machine);
        oracle::TPartNames names;
        int read = 0;
        std::vector<std::string> countNames;
        for (const oracle::TSharedCount& c : machine.Shared)
            countNames.push_back(c.Name);
        for (int i = 0; i < count; ++i) {
            const std::string text = Mutate(kind, rng);
            const oracle::TPermitted permitted = oracle::Permitted(text, machine, names);
            // A dialog would stop the run: the "for all" answers stand in for it.
            const int answer = rng() % 2 ? saYesToAll : saNoToAll;
            const std::string who = "log " + std::to_string(i);
            for (int attempt = 1;; ++attempt) {
                ResetUninstallState();
                dir.Write(machine.LogFile.substr(dir.Path.size()), text);
                const TMachineSnapshot was = WithLog(rebuilt);
                AskAnswer = answer;
                bool missed = false;
                TExitCode code = ecDone;
                {
                    TSharedCountsLock lock;
                    code = CheckUninstallLog({machine.LogFile});
                    if (code == ecDone) {
                        RestoreRegistry();
                        RemoveLoggedFiles();
                        RemoveLoggedDirs();
                        RemoveShellLinks();
                        RemoveShellFolders();
                        missed = SnapshotMissedACount(countNames);
                    }
                }
                TMachineSnapshot now = oracle::TakeState(scope, machine);
                if (missed && attempt < 5) {
                    RebuildSandbox();
                    RebuildRegistry();
                    continue;
                }
                EXPECT_FALSE(missed) << "the counts were never listed whole";
                EXPECT_EQ(code == ecDone, permitted.Accepted) << who << ":\n" << Printable(text);
                if (code == ecDone) {
                    ++read;
                    EXPECT_EQ(LogUsesBDE, permitted.UsesEngine) << who << ":\n" << Printable(text);
                }
                if (!Judge(permitted, was, now, text, who) || ::testing::Test::HasFailure())
                    return;
                RebuildWhatChanged(rebuilt, now);
                break;
            }
        }
        // Some logs must have come through the reader, or the phases were never tried.
        EXPECT_GT(read, 0);
        RecordProperty("logs read", read);
    }

    // The same through Kestrum.exe itself, from the application's folder, its windows answered as
    // a person would; the engine's use count is the step's canary.
    void RunThroughKestrum(TMutation kind, int count) {
        const std::string kestrum = root + "App\\Kestrum.exe";
        ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), kestrum.c_str(), FALSE));
        machine.OwnFile = kestrum;
        std::mt19937 rng(4242u + static_cast<unsigned>(kind));
        for (int i = 0; i < count; ++i) {
            RebuildSandbox();
            RebuildRegistry();
            const std::string text = Mutate(kind, rng);
            dir.Write(machine.LogFile.substr(dir.Path.size()), text);
            bde::TBDEMachine engine;
            bde::SetText(bde::EngineKey, "UseCount", "5");
            const TMachineSnapshot was = oracle::TakeState(scope, machine);
            const oracle::TPermitted permitted = oracle::Permitted(text, machine);

            TProgram run = TProgram::Start(kestrum, "\"" + machine.LogFile + "\"", root + "work");
            ASSERT_TRUE(run.Started());
            WindowDriver driver(run);
            // Held from the confirmation to the result: the removal lists the counts meanwhile.
            std::optional<TSharedCountsLock> lock;
            const bool ended = driver.WaitUntil(
                [&] {
                    for (HWND w : driver.Windows()) {
                        const SeenDialog seen = WindowDriver::Read(w);
                        if (seen.Caption == "Фатальная ошибка") {
                            WindowDriver::Press(w, IDOK);
                        } else if (seen.Caption == "Подтверждение") {
                            if (!lock)
                                lock.emplace();
                            WindowDriver::Press(w, IDYES);
                        } else if (seen.ClassName == "TfrmAsk") {
                            WindowDriver::Press(w, i % 2 ? "Да для всех" : "Нет для всех");
                        } else if (seen.ClassName == "TfrmBDE") {
                            WindowDriver::Press(w, "Нет");
                        } else if (seen.ClassName == "TfrmFault") {
                            WindowDriver::PostKey(w, VK_ESCAPE);
                        } else if (seen.ClassName == "TStartForm") {
                            const SeenControl* more = seen.Find("Подробнее");
                            const SeenControl* ok = seen.Find("OK");
                            if (ok && ok->Visible)
                                lock.reset();
                            if (more && more->Visible)
                                WindowDriver::Press(w, "Подробнее");
                            else if (ok && ok->Visible)
                                WindowDriver::Press(w, "OK");
                        }
                    }
                    return !run.Running();
                },
                60000);
            lock.reset();
            ASSERT_TRUE(ended) << "the uninstaller did not end on:\n" << Printable(text);
            const DWORD code = run.WaitForExit();
            EXPECT_LE(code, 4u);
            EXPECT_EQ(code == 0, permitted.Accepted) << Printable(text);
            EXPECT_EQ(bde::GetText(bde::EngineKey, "UseCount"),
                      permitted.Accepted && permitted.UsesEngine ? "4" : "5")
                << Printable(text);
            if (!Judge(permitted, was, oracle::TakeState(scope, machine), text, "Kestrum.exe") ||
                ::testing::Test::HasFailure())
                return;
        }
    }

    TCurrentFolderKept folder; // relative paths of the logs land in the sandbox's own
    std::string root, shortRoot, regRoot, entryName;
    Lines otherEntries; // keys below HKEY_LOCAL_MACHINE
    oracle::TMachine machine;
    TMachineScope scope;
    Lines base;
};

// The base log removes what it names, brings the old values back and leaves every canary.
TEST_F(Mutation, TheWholeLogRemovesWhatItNames) {
    RebuildRegistry();
    const std::string text = Join(base);
    dir.Write(machine.LogFile.substr(dir.Path.size()), text);
    const TMachineSnapshot was = oracle::TakeState(scope, machine);
    AskAnswer = saYesToAll;
    ASSERT_EQ(CheckUninstallLog({machine.LogFile}), ecDone);
    EXPECT_TRUE(LogUsesBDE);
    {
        TSharedCountsLock lock;
        RestoreRegistry();
        RemoveLoggedFiles();
        RemoveLoggedDirs();
        RemoveShellLinks();
        RemoveShellFolders();
    }
    Judge(oracle::Permitted(text, machine), was, oracle::TakeState(scope, machine), text,
          "the base log");

    for (const char* gone : {"App\\a.exe", "App\\b.dll", "App\\c.ini", "App\\LongFileName.txt",
                             "App\\Kestrum.exe", "App\\shared.dll", "App\\Help", "App\\Sub",
                             "Menu\\Prog", "logs\\install.log", "Data \\x.dll"})
        EXPECT_FALSE(FileExists(root + gone) || DirectoryExists(root + gone)) << gone;
    // Another product's files stay, and with them the folder.
    for (const char* kept :
         {"App\\commonshared.dll", "App\\countedtwice.dll", "App\\a.exe.bak", "Outside\\other.dll",
          "Menu\\Other.lnk", "work\\App\\a.exe", "work\\Menu\\Prog\\p.lnk", "Data\\x.dll"})
        EXPECT_TRUE(FileExists(root + kept)) << kept;
    EXPECT_THAT(Faults(), ::testing::ElementsAre("Каталог " + root + "App"));

    const std::string app = regRoot + "\\App";
    EXPECT_EQ(regkeys::ReadText(HKEY_CURRENT_USER, app, "Old"), "old, text");
    EXPECT_EQ(regkeys::ReadText(HKEY_CURRENT_USER, app, ""), "default old");
    EXPECT_EQ(regkeys::ReadText(HKEY_CURRENT_USER, app, "Exp"), "%A%");
    DWORD type = 0, num = 0, size = sizeof num;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, app.c_str(), "Num", RRF_RT_ANY, &type, &num, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(num, 5u);
    unsigned char bin[4] = {};
    size = sizeof bin;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, app.c_str(), "Bin", RRF_RT_ANY, &type, bin, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::vector<unsigned char>(bin, bin + size),
              (std::vector<unsigned char>{0x0A, 0xFF}));
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, app.c_str(), "Exp", RRF_RT_ANY | RRF_NOEXPAND, &type,
                           nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_FALSE(regkeys::KeyExists(HKEY_CURRENT_USER, app + "\\Created"));
    EXPECT_FALSE(regkeys::KeyExists(HKEY_LOCAL_MACHINE, UninstallKey + entryName));
    // The log's own counts go; another product's count of a file it shares stays.
    for (size_t k : {size_t{0}, size_t{4}})
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SharedKey, machine.Shared[k].Name.c_str(),
                               RRF_RT_ANY, nullptr, nullptr, nullptr),
                  ERROR_FILE_NOT_FOUND)
            << machine.Shared[k].Name;
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SharedKey, machine.Shared[5].Name.c_str(),
                           RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

TEST_P(Mutation, DamagedLogsChangeNothingTheyDoNotName) {
    RunMany(GetParam(), 300);
}

TEST_P(Mutation, ASampleThroughKestrumChangesNothingItsLogDoesNotName) {
    RunThroughKestrum(GetParam(), 2);
}

std::string KindName(const ::testing::TestParamInfo<TMutation>& info) {
    const char* const names[] = {
        "Truncated", "BytesFlipped", "LinesSwapped", "PathsRelative", "PathsClimbing",
        "HugeLines", "Mixed",        "PathsAliased", "DevicePaths",   "ControlCharacters",
        "BadRoots",  "BadOldData",   "CountKeyLines"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, Mutation, ::testing::ValuesIn(AllMutations), KindName);

} // namespace
