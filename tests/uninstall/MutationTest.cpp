// Damaged logs against a sandbox folder: thousands of logs made from one real log by truncation,
// flipped bytes, swapped lines, relative or climbing paths and huge lines, each run through the
// real reader and removal phases. None may delete anything that the log does not name by its
// exact absolute path, and a log the reader refuses changes nothing at all.
#include <windows.h>

#include "Ask.h"
#include "KestrumFixture.h"
#include "UninstallFixture.h"

#include "SysUtils.h"

#include <map>
#include <random>
#include <set>

namespace {

using Lines = std::vector<std::string>;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

enum TMutation { muTruncate, muFlipBytes, muSwapLines, muRelative, muClimb, muHuge, muMixed };

struct TEntry {
    std::string Path; // relative to the sandbox's root
    bool Dir = false;
};

// The sandbox: the installed application, a mirror of it in the current folder (where relative
// paths would land), folders beside it that no log names, and a Start-menu folder.
const TEntry SandboxEntries[] = {
    {"App", true},
    {"App\\a.exe"},
    {"App\\b.dll"},
    {"App\\c.ini"},
    {"App\\shared.dll"},
    {"App\\Help", true},
    {"App\\Help\\h.hlp"},
    {"App\\Help\\h.GID"},
    {"App\\Sub", true},
    {"App\\Sub\\s1.txt"},
    {"App\\Sub\\s2.txt"},
    {"App\\Sub\\pdoxusrs.net"},
    {"Outside", true},
    {"Outside\\o1.txt"},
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
    {"work\\App\\Sub", true},
    {"work\\App\\Sub\\s1.txt"},
    {"work\\Menu", true},
    {"work\\Menu\\Prog", true},
    {"work\\Menu\\Prog\\p.lnk"},
    {"logs", true},
};

std::string Lower(const std::string& s) {
    return AnsiUpperCase(s);
}

// The form in which a log's value names an enumerated path: separators as backslashes, no
// trailing backslash, letter case not counting.
std::string Key(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return Lower(path);
}

std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, 3000)) {
        if (c == '\n')
            out += "\\n\n";
        else if (c < 0x20)
            out += Format("\\x%02X", c);
        else
            out += static_cast<char>(c);
    }
    return text.size() > 3000 ? out + "..." : out;
}

void ListTree(const std::string& dir, std::set<std::string>& out) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        out.insert(dir + name);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListTree(dir + name + "\\", out);
    } while (FindNextFileA(h, &data));
    FindClose(h);
}

class Mutation : public UninstallFixture, public ::testing::WithParamInterface<TMutation> {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        char cwd[MAX_PATH];
        before.assign(cwd, GetCurrentDirectoryA(sizeof cwd, cwd));
        root = dir.Path;
        regKey = "Software\\KestrumTests\\" + TestName();
        entryName = "KestrumTests " + TestName();
        sharedFile = root + "App\\shared.dll";
        for (const TEntry& e : SandboxEntries)
            if (e.Dir)
                sandboxDirs.push_back(root + e.Path);
            else
                sandboxFiles.push_back(root + e.Path);
        logPath = root + "logs\\install.log";
        RebuildSandbox();
        ASSERT_TRUE(SetCurrentDirectoryA((root + "work").c_str()));
        const std::string hkcu = "2147483649";
        base = {LogFormat::Header,
                "Программа",
                "Dir=" + root + "App",
                "Dir=" + root + "App\\Help",
                "Dir=" + root + "App\\Sub\\",
                "File=" + root + "App\\a.exe",
                "File=" + root + "App\\b.dll",
                "File=" + root + "App\\c.ini",
                "File=" + root + "App\\Help\\h.hlp",
                "File=" + root + "App\\Sub\\s1.txt",
                "File=" + root + "App\\Sub\\s2.txt",
                "RegSharedIncrement=" + sharedFile,
                "RegCreateKey=" + regKey + "\\Created," + hkcu,
                "RegWriteValue=New",
                "RegOpenKey=" + regKey + "," + hkcu,
                "RegOldValue=Old,S,old, text",
                "RegWriteValue=Old",
                "RegOldValue=Num,D,5",
                "RegWriteValue=Num",
                "RegOldValue=Bin,B,0A.FF",
                "RegWriteValue=Bin",
                "RegEntry=" + entryName,
                "ShellFolder=" + root + "Menu\\Prog",
                "ShellLink=" + root + "Menu\\Prog\\p.lnk",
                "OCX=" + sharedFile,
                "TLB=" + root + "App\\b.dll",
                "Error (OCX=" + root + "App\\c.ini), code LoadFail"};
        // What others keep beside it: an uninstall entry and a shared count that no log names.
        guardEntry = std::string(UninstallKey) + "\\Guard of " + TestName();
        guardShared = "C:\\KestrumGuard\\" + TestName() + "\\guard.dll";
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, guardEntry.c_str(), "DisplayName", REG_SZ, "g", 2);
        const DWORD three = 3;
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, guardShared.c_str(), REG_DWORD, &three,
                        sizeof three);
    }
    void TearDown() override {
        SetCurrentDirectoryA(before.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, regKey.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, regKey.c_str());
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, sharedFile.c_str());
        std::string entry = std::string(UninstallKey) + "\\" + entryName;
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, guardEntry.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, guardEntry.c_str());
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, guardShared.c_str());
        UninstallFixture::TearDown();
    }

    // Of what was present before, only what a log that was read names is gone.
    void ExpectOnlyNamedRemoved(const std::set<std::string>& present, const std::string& text,
                                bool read, const std::string& who) const {
        std::set<std::string> after;
        ListTree(root, after);
        const std::set<std::string> named = read ? Named(text) : std::set<std::string>{};
        for (const std::string& path : present)
            if (!after.count(path) && !named.count(Key(path)))
                ADD_FAILURE() << who << " removed " << path << ", which the log does not name:\n"
                              << Printable(text);
    }

    // The guards are as SetUp left them. Other tests running beside this one add and remove
    // entries and counts of their own, so the rest of the machine's is not compared.
    void ExpectGuardsKept() const {
        char name[8] = {};
        DWORD size = sizeof name;
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, guardEntry.c_str(), "DisplayName", RRF_RT_REG_SZ,
                               nullptr, name, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, "g");
        DWORD count = 0;
        size = sizeof count;
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SharedKey, guardShared.c_str(), RRF_RT_REG_DWORD,
                               nullptr, &count, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(count, 3u);
    }

    void RebuildSandbox() {
        for (const std::string& d : sandboxDirs)
            CreateDirectoryA(d.c_str(), nullptr);
        for (const std::string& f : sandboxFiles)
            if (GetFileAttributesA(f.c_str()) == INVALID_FILE_ATTRIBUTES)
                dir.Write(f.substr(root.size()), "sandbox");
    }

    void RebuildRegistry() {
        RegDeleteTreeA(HKEY_CURRENT_USER, regKey.c_str());
        RegSetKeyValueA(HKEY_CURRENT_USER, (regKey + "\\Created").c_str(), "New", REG_SZ, "n", 2);
        for (const char* name : {"Old", "Num", "Bin"})
            RegSetKeyValueA(HKEY_CURRENT_USER, regKey.c_str(), name, REG_SZ, "n", 2);
        const DWORD one = 1;
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, sharedFile.c_str(), REG_DWORD, &one,
                        sizeof one);
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, (std::string(UninstallKey) + "\\" + entryName).c_str(),
                        "DisplayName", REG_SZ, "x", 2);
    }

    // A path of the base log, chosen at random among its path lines: its index and where its
    // value begins.
    bool PickPath(Lines& lines, std::mt19937& rng, size_t& index, size_t& valueStart) {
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

    std::string Mutate(TMutation kind, std::mt19937& rng) {
        Lines lines = base;
        auto randomByte = [&] { return static_cast<char>(rng() % 256); };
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
                                          "App\\..\\Outside\\App\\a.exe",
                                          "Menu\\Prog\\..\\Other.lnk",
                                          "App\\Sub\\..",
                                          "App\\\\Sub\\s1.txt",
                                          "..\\"};
            const int n = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i) {
                size_t index = 0, at = 0;
                if (!PickPath(lines, rng, index, at))
                    break;
                lines[index] = lines[index].substr(0, at) + root +
                               climbs[rng() % (sizeof climbs / sizeof climbs[0])];
            }
            return Join(lines);
        }
        case muHuge: {
            const size_t size = 1000 + rng() % 300000;
            const size_t index = 2 + rng() % (lines.size() - 2);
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
                const size_t index = 2 + rng() % (lines.size() - 2);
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
                case 4: { // a value cut short
                    lines[index] = lines[index].substr(0, rng() % (lines[index].size() + 1));
                    break;
                }
                default:
                    std::swap(lines[index], lines[2 + rng() % (lines.size() - 2)]);
                }
                if (lines.size() <= 3)
                    break;
            }
            return Join(lines);
        }
        }
        return Join(lines);
    }

    // What the log names: its exact values, and the companions the phases may take with them.
    std::set<std::string> Named(const std::string& text) const {
        std::set<std::string> named = {Key(logPath)};
        const Lines lines = LogFormat::SplitLines(text);
        for (size_t i = 2; i < lines.size(); ++i) {
            const LogFormat::TLogLine line = LogFormat::ParseLine(lines[i]);
            const std::string& v = line.Value;
            switch (line.Kind) {
            case LogFormat::lkFile:
            case LogFormat::lkRegSharedIncrement:
                named.insert(Key(v));
                if (v.size() >= 4 && Lower(v.substr(v.size() - 4)) == ".HLP")
                    named.insert(Key(v.substr(0, v.size() - 4) + ".GID"));
                break;
            case LogFormat::lkDir:
                named.insert(Key(v));
                named.insert(Key(IncludeTrailingBackslash(v) + "pdoxusrs.net"));
                break;
            case LogFormat::lkShellFolder:
                named.insert(Key(v));
                break;
            case LogFormat::lkShellLink: {
                named.insert(Key(v));
                const std::string ext = ExtractFileExt(v);
                named.insert(Key(v.substr(0, v.size() - ext.size()) + ".pif"));
                break;
            }
            default:
                break;
            }
        }
        return named;
    }

    void RunMany(TMutation kind, int count) {
        std::mt19937 rng(20261216u + static_cast<unsigned>(kind));
        int read = 0;
        for (int i = 0; i < count; ++i) {
            ResetUninstallState();
            RebuildSandbox();
            RebuildRegistry();
            const std::string text = Mutate(kind, rng);
            dir.Write("logs\\install.log", text);
            std::set<std::string> present;
            ListTree(root, present);

            // A dialog would stop the run: the "for all" answers stand in for it.
            AskAnswer = rng() % 2 ? saYesToAll : saNoToAll;
            const TExitCode code = CheckUninstallLog({logPath});
            if (code == ecDone) {
                ++read;
                RestoreRegistry();
                RemoveLoggedFiles();
                RemoveLoggedDirs();
                RemoveShellLinks();
                RemoveShellFolders();
            }
            ExpectOnlyNamedRemoved(present, text, code == ecDone,
                                   "log " + std::to_string(i) +
                                       " (read: " + std::to_string(code == ecDone) + ")");
            if (::testing::Test::HasFailure())
                return;
        }
        // Some logs must have come through the reader, or the phases were never tried.
        EXPECT_GT(read, 0);
        RecordProperty("logs read", read);
        ExpectGuardsKept();
    }

    // The same through Kestrum.exe itself, its windows answered as a person would.
    void RunThroughKestrum(int perKind) {
        TempDir program;
        const std::string kestrum = program.Path + "Kestrum.exe";
        ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), kestrum.c_str(), FALSE));
        for (TMutation kind :
             {muTruncate, muFlipBytes, muSwapLines, muRelative, muClimb, muHuge, muMixed}) {
            std::mt19937 rng(4242u + static_cast<unsigned>(kind));
            for (int i = 0; i < perKind; ++i) {
                RebuildSandbox();
                RebuildRegistry();
                const std::string text = Mutate(kind, rng);
                dir.Write("logs\\install.log", text);
                std::set<std::string> present;
                ListTree(root, present);
                const bool readable = CheckUninstallLog({logPath}) == ecDone;
                ResetUninstallState();

                TProgram run = TProgram::Start(kestrum, "\"" + logPath + "\"", root + "work");
                ASSERT_TRUE(run.Started());
                WindowDriver driver(run);
                const bool ended = driver.WaitUntil(
                    [&] {
                        for (HWND w : driver.Windows()) {
                            const SeenDialog seen = WindowDriver::Read(w);
                            if (seen.Caption == "Фатальная ошибка") {
                                WindowDriver::Press(w, IDOK);
                            } else if (seen.Caption == "Подтверждение") {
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
                                if (more && more->Visible)
                                    WindowDriver::Press(w, "Подробнее");
                                else if (ok && ok->Visible)
                                    WindowDriver::Press(w, "OK");
                            }
                        }
                        return !run.Running();
                    },
                    60000);
                ASSERT_TRUE(ended) << "the uninstaller did not end on:\n" << Printable(text);
                const DWORD code = run.WaitForExit();
                EXPECT_LE(code, 4u);
                EXPECT_EQ(code == 0, readable) << Printable(text);
                ExpectOnlyNamedRemoved(present, text, readable, "Kestrum.exe");
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        ExpectGuardsKept();
    }

    std::string before, root, regKey, entryName, sharedFile, logPath;
    Lines sandboxDirs, sandboxFiles;
    Lines base;
    std::string guardEntry, guardShared;
};

// The base log itself removes what it names and nothing else.
TEST_F(Mutation, TheWholeLogRemovesWhatItNames) {
    RebuildRegistry();
    dir.Write("logs\\install.log", Join(base));
    AskAnswer = saYesToAll;
    ASSERT_EQ(CheckUninstallLog({logPath}), ecDone);
    RestoreRegistry();
    RemoveLoggedFiles();
    RemoveLoggedDirs();
    RemoveShellLinks();
    RemoveShellFolders();
    std::set<std::string> after;
    ListTree(root, after);
    for (const char* gone : {"App", "Menu\\Prog", "logs\\install.log"})
        EXPECT_FALSE(after.count(root + gone)) << gone;
    for (const char* kept : {"Outside\\o1.txt", "Outside\\App\\a.exe", "Menu\\Other.lnk",
                             "work\\App\\a.exe", "work\\Menu\\Prog\\p.lnk"})
        EXPECT_TRUE(after.count(root + kept)) << kept;
    EXPECT_THAT(Faults(), ::testing::IsEmpty());
}

TEST_F(Mutation, ASampleThroughKestrumDeletesNothingItsLogDoesNotName) {
    RunThroughKestrum(2);
}

TEST_P(Mutation, DamagedLogsDeleteNothingTheyDoNotName) {
    RunMany(GetParam(), 300);
}

std::string KindName(const ::testing::TestParamInfo<TMutation>& info) {
    const char* const names[] = {"Truncated",     "BytesFlipped", "LinesSwapped", "PathsRelative",
                                 "PathsClimbing", "HugeLines",    "Mixed"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, Mutation,
                         ::testing::Values(muTruncate, muFlipBytes, muSwapLines, muRelative,
                                           muClimb, muHuge, muMixed),
                         KindName);

} // namespace
