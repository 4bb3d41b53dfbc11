// One file, many spellings: a log may name a file by a trailing dot or blank, forward slashes,
// runs of backslashes, its short 8.3 name or other letter case, and Windows acts on the same file
// each time. Whatever the spelling, a file another product counts stays, the uninstaller knows its
// own file and folder, companions (".GID", ".pif") follow the file, and the forms the path rule
// refuses touch nothing; nothing beside the named file changes.
#include <windows.h>

#include "Ask.h"
#include "KestrumFixture.h"
#include "PathForms.h"
#include "UninstallFixture.h"

#include "RemovalOracle.h"
#include "SharedCounts.h"

#include "../common/MachineSnapshot.h"

#include <cctype>

namespace {

using Lines = std::vector<std::string>;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

std::string Replaced(std::string path, char from, const std::string& to) {
    std::string out = path.substr(0, 2);
    for (size_t i = 2; i < path.size(); ++i)
        out += path[i] == from ? to : std::string(1, path[i]);
    return out;
}

struct TAlias {
    const char* Name;
    std::string (*Make)(const std::string& path);
};

void PrintTo(const TAlias& alias, std::ostream* os) {
    *os << alias.Name;
}

// Spellings Windows resolves to the same file (the path exists).
const TAlias Aliases[] = {
    {"as written", [](const std::string& p) { return p; }},
    {"a trailing dot", [](const std::string& p) { return p + "."; }},
    {"a trailing blank", [](const std::string& p) { return p + " "; }},
    {"trailing dots and blanks", [](const std::string& p) { return p + ". ."; }},
    {"a dot behind a folder's name",
     [](const std::string& p) {
         size_t slash = p.rfind('\\');
         while (slash > 0 && p[slash - 1] == '\\')
             --slash;
         return p.substr(0, slash) + "." + p.substr(slash);
     }},
    {"forward slashes", [](const std::string& p) { return Replaced(p, '\\', "/"); }},
    {"runs of backslashes", [](const std::string& p) { return Replaced(p, '\\', "\\\\"); }},
    {"the short name", [](const std::string& p) { return ShortOf(p); }},
    {"mixed letter case",
     [](const std::string& p) {
         std::string out = p;
         bool up = false;
         for (char& c : out)
             if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                 c = static_cast<char>(up ? (c & ~0x20) : (c | 0x20));
                 up = !up;
             }
         return out;
     }},
};

class Alias : public UninstallFixture {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        root = LongOf(dir.Path);
        Restore();
        counted = root + "App\\commonshared.dll";
        countedByShort = root + "App\\countedbyshortname.dll";
        // The installer names a count by its log line's text, runs of backslashes and all.
        countedDoubled = root + "App\\\\doubled.dll";
        countNames = {counted, ShortOf(countedByShort), countedDoubled};
        ASSERT_NE(countNames[1], countedByShort) << "the system gives the file no short name";
        Restore();
        scope.Folders = {root};
        for (const std::string& name : countNames)
            counts.Shared.push_back({name, REG_DWORD, 2});
        counts.SharedPrefixes = {root, ShortOf(root)};
        ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
    }
    void TearDown() override {
        {
            TSharedCountsLock lock;
            for (const std::string& name : countNames)
                RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        }
        for (const std::string& folder : WithInnerTails(root + "App\\Data"))
            RemoveTreeAsNamed(folder);
        UninstallFixture::TearDown();
    }

    // Runs the log's lines through the reader and the removal phases; the machine's state after
    // must be the one before without the items named in gone, and with the counts lowered once
    // where lowered holds their value names. Faults are returned.
    Lines Remove(const Lines& lines, const Lines& gone, const Lines& lowered = {}) {
        for (int attempt = 1;; ++attempt) {
            ResetUninstallState();
            const std::string log = WriteLog(lines);
            TMachineSnapshot expected = removal_oracle::TakeState(scope, counts);
            expected.Items.erase(root + "install.log");
            for (const std::string& path : gone)
                EXPECT_EQ(expected.Items.erase(root + path), 1u) << path;
            for (const std::string& name : lowered)
                expected.Items["SharedDLLs [" + name + "]"].State =
                    machine_snapshot::DataText(REG_DWORD, {1, 0, 0, 0});
            AskAnswer = saNoToAll;
            bool missed = false;
            {
                TSharedCountsLock lock;
                EXPECT_TRUE(Load(log));
                RestoreRegistry();
                RemoveLoggedFiles();
                RemoveLoggedDirs();
                RemoveShellLinks();
                RemoveShellFolders();
                missed = SnapshotMissedACount(countNames);
            }
            if (missed && attempt < 5) {
                Restore();
                continue;
            }
            EXPECT_FALSE(missed) << "the counts were never listed whole";
            EXPECT_EQ(DifferencesText(expected, removal_oracle::TakeState(scope, counts)), "")
                << Describe(lines);
            return Faults();
        }
    }

    static std::string Describe(const Lines& lines) {
        std::string text = "the log's lines:";
        for (const std::string& line : lines)
            text += "\n  " + line;
        return text;
    }

    // The sandbox, or what a run took of it: another product's files with their counts, a plain
    // file with neighbours whose names begin alike, a help file with its index, a shortcut with
    // its twin and a file named as the twin of a shortcut with a trailing dot, an empty folder,
    // folders whose names end in a blank or in dots beside one of the plain name, each with a
    // file of one name.
    void Restore() {
        for (const char* folder : {"App", "App\\Help", "App\\Empty", "Menu"})
            CreateDirectoryA((root + folder).c_str(), nullptr);
        for (const std::string& folder : WithInnerTails(root + "App\\Data")) {
            MakeFolderAsNamed(folder);
            if (!ExistsAsNamed(folder + "\\x.dll"))
                WriteAsNamed(folder + "\\x.dll", "sandbox");
        }
        for (const char* file :
             {"App\\commonshared.dll", "App\\countedbyshortname.dll", "App\\doubled.dll",
              "App\\plain.dat", "App\\plain.dat.bak", "App\\plain", "App\\Help\\h.hlp",
              "App\\Help\\h.GID", "Menu\\p.lnk", "Menu\\p.pif", "Menu\\p.lnk.pif"})
            if (!FileExists(root + file))
                dir.Write(file, "sandbox");
        for (const std::string& name : countNames) {
            const DWORD two = 2;
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str(), REG_DWORD, &two,
                            sizeof two);
        }
    }

    TCurrentFolderKept folder; // relative paths of the logs land in the sandbox's own
    std::string root, counted, countedByShort, countedDoubled;
    Lines countNames;
    TMachineScope scope;
    removal_oracle::TMachine counts; // the counts, read by their names
};

TEST_F(Alias, AFileAnotherProductCountsStaysWhateverTheLogCallsIt) {
    for (const TAlias& alias : Aliases)
        for (const std::string& file : {counted, countedByShort, countedDoubled}) {
            SCOPED_TRACE(std::string(alias.Name) + ": " + file);
            EXPECT_THAT(Remove({"File=" + alias.Make(file)}, {}), IsEmpty());
            Restore();
        }
}

// A count line names its count by its text, as the installer writes both: a count of another
// spelling is another product's and stays. The file stays while others count it.
TEST_F(Alias, ACountLineLowersOnlyTheCountItsTextNames) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        Lines lines, lowered;
        for (const std::string& file : {counted, countedByShort, countedDoubled})
            lines.push_back("RegSharedIncrement=" + alias.Make(file));
        for (const std::string& name : countNames)
            for (const std::string& line : lines)
                if (removal_oracle::SameText(line, "RegSharedIncrement=" + name))
                    lowered.push_back(name);
        EXPECT_THAT(Remove(lines, {}, lowered), IsEmpty());
        Restore();
    }
}

TEST_F(Alias, AShortcutLineNamesOnlyShortcuts) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        EXPECT_THAT(Remove({"ShellLink=" + alias.Make(counted)}, {}), SizeIs(1));
        EXPECT_THAT(Remove({"ShellLink=" + alias.Make(root + "App\\plain.dat")}, {}), SizeIs(1));
        Restore();
    }
}

TEST_F(Alias, AFileGoesAloneWhateverTheLogCallsIt) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        EXPECT_THAT(Remove({"File=" + alias.Make(root + "App\\plain.dat")}, {"App\\plain.dat"}),
                    IsEmpty());
        Restore();
    }
}

TEST_F(Alias, AHelpFileTakesItsIndexWhateverTheLogCallsIt) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        EXPECT_THAT(Remove({"File=" + alias.Make(root + "App\\Help\\h.hlp")},
                           {"App\\Help\\h.hlp", "App\\Help\\h.GID"}),
                    IsEmpty());
        Restore();
    }
}

TEST_F(Alias, AShortcutTakesItsPifTwinWhateverTheLogCallsIt) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        EXPECT_THAT(Remove({"ShellLink=" + alias.Make(root + "Menu\\p.lnk")},
                           {"Menu\\p.lnk", "Menu\\p.pif"}),
                    IsEmpty());
        Restore();
    }
}

TEST_F(Alias, AFolderGoesWhateverTheLogCallsIt) {
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.Name);
        EXPECT_THAT(Remove({"Dir=" + alias.Make(root + "App\\Empty")}, {"App\\Empty"}), IsEmpty());
        Restore();
    }
}

// A folder's name keeps its trailing blank or dots inside a path: "Data \x.dll" is a file of the
// folder "Data ". What goes is the file the system's full-path routine names, and the file of the
// plain spelling "Data\x.dll" beside it stays.
TEST_F(Alias, AFolderNameEndingInABlankOrDotsIsNotThePlainName) {
    const std::string blank = root + "App\\Data \\x.dll";
    ASSERT_EQ(FullOf(blank), blank);
    ASSERT_TRUE(ExistsAsNamed(blank));
    for (const char* tail : InnerTails) {
        const std::string logged = root + "App\\Data" + tail + "\\x.dll";
        SCOPED_TRACE(logged);
        const std::string named = FullOf(logged);
        const Lines gone = ExistsAsNamed(named) ? Lines{named.substr(root.size())} : Lines{};
        EXPECT_THAT(Remove({"File=" + logged}, gone), IsEmpty());
        EXPECT_TRUE(FileExists(root + "App\\Data\\x.dll"));
        Restore();
    }
}

// Forms the path rule refuses on the raw text, before anything is resolved: each is one fault
// entry, and nothing is touched, even where Windows would find the file.
TEST_F(Alias, RefusedFormsTouchNothing) {
    const std::string plain = root + "App\\plain.dat";
    const Lines refused = {"\\\\.\\" + plain,
                           "\\\\?\\" + plain,
                           "//?/" + plain,
                           "\\\\.\\" + plain.substr(0, 2),
                           root + "App\\CON",
                           root + "App\\nul.dat",
                           root + "App\\COM1",
                           root + "App\\.\\plain.dat",
                           root + "App\\..\\App\\plain.dat",
                           root + "App\\...\\plain.dat",
                           root + "App\\. \\plain.dat",
                           plain + "\\..",
                           plain + "::$DATA",
                           plain + ":stream",
                           root + "App:\\plain.dat",
                           root + "App\\plain.dat\x01",
                           root + "App\\\tplain.dat",
                           "App\\plain.dat",
                           plain.substr(0, 2) + plain.substr(3),
                           plain.substr(2)};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        for (const char* keyword : {"File=", "Dir=", "ShellLink=", "RegSharedIncrement="}) {
            SCOPED_TRACE(keyword);
            EXPECT_THAT(Remove({keyword + path}, {}), SizeIs(1));
            Restore();
        }
    }
}

// Through Kestrum.exe, which then runs from the application's folder: the log names the
// uninstaller and its folder in one of the spellings.
class KestrumAlias : public KestrumFixture, public ::testing::WithParamInterface<TAlias> {};

TEST_P(KestrumAlias, TheUninstallerKnowsItsOwnFileAndFolder) {
    const TAlias& alias = GetParam();
    const std::string folder = LongOf(ExcludeTrailingBackslash(app));
    const std::string own = folder + "\\Kestrum.exe";
    Install({"Dir=" + alias.Make(folder), "File=" + alias.Make(own)});
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    ASSERT_TRUE(Confirm(driver, IDYES));
    HWND window = WaitForResult(driver);
    ASSERT_NE(window, nullptr);
    const SeenDialog seen = WindowDriver::Read(window);
    // No fault: the folder is the uninstaller's own and is not even tried.
    EXPECT_NE(seen.Find("Программа успешно удалена..."), nullptr) << logText;
    EXPECT_TRUE(WindowDriver::Press(window, "OK"));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_TRUE(FileExists(own));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(FileExists(log));
}

std::string AliasName(const ::testing::TestParamInfo<TAlias>& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Spellings, KestrumAlias, ::testing::ValuesIn(Aliases), AliasName);

} // namespace
