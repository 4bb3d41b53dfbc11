#include <windows.h>

#include "Ask.h"
#include "UninstallFixture.h"

#include "ActiveXReg.h"
#include "OleControlIds.h"

#include "../common/RegKeys.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;
using regkeys::DeleteTree;
using regkeys::KeyExists;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string HKCU = "2147483649";
const std::string HKLM = "2147483650";

struct TValue {
    DWORD Type = REG_NONE;
    Bytes Data;
    bool operator==(const TValue&) const = default;
};

Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

Bytes Dword(DWORD v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

void SetValue(HKEY root, const std::string& key, const std::string& name, const TValue& v) {
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(h, name.c_str(), 0, v.Type, v.Data.data(), static_cast<DWORD>(v.Data.size()));
    RegCloseKey(h);
}

std::optional<TValue> GetValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<TValue> result;
    if (RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        TValue v;
        v.Type = type;
        v.Data.resize(size);
        RegQueryValueExA(h, name.c_str(), nullptr, &type, v.Data.data(), &size);
        v.Data.resize(size);
        result = v;
    }
    RegCloseKey(h);
    return result;
}

class Restore : public UninstallFixture {
protected:
    void SetUp() override {
        UninstallFixture::SetUp();
        key = "Software\\KestrumTests\\" + TestName();
        DeleteTree(HKEY_CURRENT_USER, key);
        SetValue(HKEY_CURRENT_USER, "Software\\KestrumTests", "", {REG_SZ, Text("")});
    }
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, key);
        for (const std::string& name : shared)
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        UninstallFixture::TearDown();
    }

    // Reads the log's registry lines and restores them.
    void Run(const Lines& lines) {
        ASSERT_TRUE(Load(WriteLog(lines)));
        RestoreRegistry();
    }

    std::string Open(const std::string& sub = "") const {
        return "RegOpenKey=" + key + sub + "," + HKCU;
    }
    std::string Create(const std::string& sub = "") const {
        return "RegCreateKey=" + key + sub + "," + HKCU;
    }
    std::optional<TValue> Get(const std::string& name, const std::string& sub = "") const {
        return GetValue(HKEY_CURRENT_USER, key + sub, name);
    }
    void Set(const std::string& name, const TValue& v, const std::string& sub = "") const {
        SetValue(HKEY_CURRENT_USER, key + sub, name, v);
    }

    // A shared-file count named after a file of the test's folder.
    std::string Shared(const std::string& file, const TValue& count) {
        const std::string path = dir.Write(file, "shared " + file);
        shared.push_back(path);
        SetValue(HKEY_LOCAL_MACHINE, SharedKey, path, count);
        return path;
    }
    std::optional<TValue> Count(const std::string& path) const {
        return GetValue(HKEY_LOCAL_MACHINE, SharedKey, path);
    }

    std::string key;
    Lines shared;
};

TEST_F(Restore, OldValuesComeBackWithTheirExactTypeAndBytes) {
    const struct {
        const char* name;
        TValue old;
    } cases[] = {
        {"Text", {REG_SZ, Text("C:\\Старое, с запятой")}},
        {"Expand", {REG_EXPAND_SZ, Text("%windir%\\x")}},
        {"Number", {REG_DWORD, Dword(0xFFFFFFFE)}},
        {"Bytes", {REG_BINARY, {10, 255, 0}}},
        {"NoBytes", {REG_BINARY, {}}},
        {"Lines", {REG_MULTI_SZ, {'a', 0, 'b', 0, 0}}},
        {"Broken", {REG_SZ, Text("a\r\nb")}},
        {"Quad", {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"", {REG_SZ, Text("unnamed")}},
    };
    Lines log = {Open()};
    for (const auto& c : cases) {
        Set(c.name, c.old);
        log.push_back(LogFormat::OldValueLine(c.name, c.old.Type, c.old.Data));
        log.push_back(std::string("RegWriteValue=") + c.name);
        // What the installation wrote over it.
        Set(c.name, {REG_SZ, Text("new")});
    }
    Set("Created", {REG_DWORD, Dword(1)});
    log.push_back("RegWriteValue=Created");
    Set("Foreign", {REG_SZ, Text("not ours")});

    Run(log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(c.name), c.old);
    }
    EXPECT_EQ(Get("Created"), std::nullopt);
    EXPECT_EQ(Get("Foreign"), (TValue{REG_SZ, Text("not ours")}));
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(Restore, TwoEntriesOfOneValueLeaveTheFirstOldData) {
    Set("Path", {REG_SZ, Text("before")});
    Run({Create("\\Sub"), "RegWriteValue=Path", Open(), "RegOldValue=Path,S,before",
         "RegWriteValue=Path", Open(), "RegOldValue=Path,S,first write", "RegWriteValue=Path"});
    EXPECT_EQ(Get("Path"), (TValue{REG_SZ, Text("before")}));
}

TEST_F(Restore, ACreatedKeyGoesWhenEmptyAnOpenedOneStays) {
    Set("", {REG_SZ, Text("")}, "\\Opened");
    RegDeleteKeyValueA(HKEY_CURRENT_USER, (key + "\\Opened").c_str(), "");
    Set("Value", {REG_SZ, Text("x")}, "\\Created");
    Set("Value", {REG_SZ, Text("x")}, "\\Kept");
    Set("Own", {REG_SZ, Text("the application's")}, "\\Kept");
    Set("Value", {REG_SZ, Text("x")}, "\\Opened");
    Run({Create("\\Created"), "RegWriteValue=Value", Create("\\Kept"), "RegWriteValue=Value",
         Open("\\Opened"), "RegWriteValue=Value"});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key + "\\Created"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key + "\\Kept"));
    EXPECT_EQ(Get("Value", "\\Kept"), std::nullopt);
    EXPECT_TRUE(Get("Own", "\\Kept").has_value());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key + "\\Opened"));
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(Restore, KeysThatDoNotOpenSkipTheirValues) {
    Set("Value", {REG_SZ, Text("x")});
    Set("Value", {REG_SZ, Text("machine")}, "\\Machine");
    Run({// Under HKEY_LOCAL_MACHINE (a root of 0 too): there is no such key there.
         "RegOpenKey=" + key + "," + HKLM, "RegWriteValue=Value", "RegOpenKey=" + key + ",0",
         "RegWriteValue=Value",
         // An empty key path is never the root itself.
         "RegOpenKey=," + HKCU, "RegWriteValue=Value",
         // A key that is not there.
         "RegOpenKey=Software\\KestrumTests\\no such key," + HKCU, "RegWriteValue=Value",
         // Value lines after a shared file's line have no key either.
         Open(), "RegSharedIncrement=" + dir.Path + "none.dll", "RegWriteValue=Value"});
    EXPECT_TRUE(Get("Value").has_value());
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(Restore, DamagedLinesAreFaultsAndTheRunGoesOn) {
    Set("Number", {REG_SZ, Text("new")});
    Set("Letter", {REG_SZ, Text("new")});
    Set("Later", {REG_SZ, Text("new")});
    Run({"RegOpenKey=" + key + ",not a root", "RegWriteValue=Later", Open(),
         "RegOldValue=Number,D,twelve", "RegWriteValue=Number", "RegOldValue=Letter,Q,1",
         "RegWriteValue=Letter", "RegOldValue=Later,D,12", "RegWriteValue=Later"});
    EXPECT_EQ(Get("Number"), std::nullopt);
    EXPECT_EQ(Get("Letter"), std::nullopt);
    EXPECT_EQ(Get("Later"), (TValue{REG_DWORD, Dword(12)}));
    EXPECT_THAT(Faults(),
                ElementsAre("Ошибка восстановления прежнего значения записи в реестре Number",
                            "Ошибка восстановления прежнего значения записи в реестре Letter",
                            "Запись в реестре " + key + ",not a root"));
}

// The installer writes an old value's line and its write line under one name: after a swap of
// lines they name two values, and neither is touched.
TEST_F(Restore, AnOldValueComesBackOnlyUnderItsOwnName) {
    Set("Written", {REG_SZ, Text("new")});
    Set("Other", {REG_SZ, Text("another entry's")});
    Set("Case", {REG_SZ, Text("new")});
    Set("Later", {REG_SZ, Text("new")});
    Run({Open(), "RegOldValue=Written,S,old", "RegWriteValue=Other", "RegOldValue=case,S,old",
         "RegWriteValue=CASE", "RegOldValue=Later,S,old", "RegWriteValue=Later"});
    EXPECT_EQ(Get("Written"), (TValue{REG_SZ, Text("new")}));
    EXPECT_EQ(Get("Other"), (TValue{REG_SZ, Text("another entry's")}));
    // Value names are one name in any letter case, as the registry reads them.
    EXPECT_EQ(Get("Case"), (TValue{REG_SZ, Text("old")}));
    EXPECT_EQ(Get("Later"), (TValue{REG_SZ, Text("old")}));
    EXPECT_THAT(Faults(),
                ElementsAre("Ошибка восстановления прежнего значения записи в реестре Written"));
}

// The old value and the value line pair by their names compared exactly, only the letters' case
// ignored (Cyrillic too), as the registry compares value names: a control character or a soft
// hyphen makes another name, which the locale's comparison would pass over.
TEST_F(Restore, ValueNamesPairWhenOnlyTheirLettersCaseDiffers) {
    const struct {
        const char* old;
        const char* written;
        bool paired;
    } cases[] = {
        {"PATH", "path", true},      {"ИМЯ", "имя", true},        {"Ёлка", "ёЛКА", true},
        {"Pa\x01th", "Path", false}, {"Path", "Pa\x01th", false}, {"Pa\xADth", "Path", false},
        {"Path", "Pa\xADth", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " / " + c.written);
        DeleteTree(HKEY_CURRENT_USER, key);
        Set(c.old, {REG_SZ, Text("old's")});
        Set(c.written, {REG_SZ, Text("new")});
        ResetUninstallState();
        Run({Open(), std::string("RegOldValue=") + c.old + ",S,old",
             std::string("RegWriteValue=") + c.written});
        if (c.paired) {
            EXPECT_EQ(Get(c.old), (TValue{REG_SZ, Text("old")}));
            EXPECT_THAT(Faults(), IsEmpty());
        } else {
            EXPECT_EQ(Get(c.old), (TValue{REG_SZ, Text("old's")}));
            EXPECT_EQ(Get(c.written), (TValue{REG_SZ, Text("new")}));
            EXPECT_THAT(Faults(), ElementsAre(std::string("Ошибка восстановления прежнего значения "
                                                          "записи в реестре ") +
                                              c.old));
        }
    }
}

// Only the four roots that the installer writes are read, and 0 (no known root) as the machine's.
TEST_F(Restore, ARootNumberTheInstallerNeverWritesIsAFault) {
    DeleteTree(HKEY_LOCAL_MACHINE, key);
    Set("Value", {REG_SZ, Text("the user's")});
    SetValue(HKEY_LOCAL_MACHINE, key, "Value", {REG_SZ, Text("the machine's")});
    // A flipped digit of the user's root, the roots of other kinds, the largest number.
    const Lines roots = {"2147483659", "2147483652", "2147483653", "1", "4294967295"};
    Lines log;
    for (const std::string& root : roots) {
        log.push_back("RegOpenKey=" + key + "," + root);
        log.push_back("RegWriteValue=Value");
    }
    Run(log);
    EXPECT_EQ(Get("Value"), (TValue{REG_SZ, Text("the user's")}));
    EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, key, "Value"), (TValue{REG_SZ, Text("the machine's")}));
    Lines expected;
    for (const std::string& root : roots)
        expected.push_back("Запись в реестре " + key + "," + root);
    // The groups are undone from the last to the first.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Faults(), expected);
    DeleteTree(HKEY_LOCAL_MACHINE, key);
}

TEST_F(Restore, TheUninstallEntryGoesWithItsSubkeysOnlyByItsOwnName) {
    const std::string name = "KestrumTests " + TestName();
    const std::string entry = UninstallKey + name;
    SetValue(HKEY_LOCAL_MACHINE, entry + "\\Sub", "x", {REG_SZ, Text("y")});
    SetValue(HKEY_LOCAL_MACHINE, entry, "DisplayName", {REG_SZ, Text("T")});
    Run({"RegEntry=" + name});
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry));

    // A name that is no single key name never reaches the uninstall key.
    for (const std::string& bad : {name + "\\..", std::string("\\"), std::string("\\") + name}) {
        ResetUninstallState();
        SetValue(HKEY_LOCAL_MACHINE, entry, "DisplayName", {REG_SZ, Text("T")});
        Run({"RegEntry=" + bad});
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, entry)) << bad;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey));
        EXPECT_THAT(Faults(), ElementsAre("Запись в реестре " + bad));
    }
    DeleteTree(HKEY_LOCAL_MACHINE, entry);
}

TEST_F(Restore, SharedCountsAreLoweredInTheTypeTheyHave) {
    const std::string dword = Shared("dword.dll", {REG_DWORD, Dword(3)});
    const std::string binary = Shared("binary.dll", {REG_BINARY, Dword(2)});
    const std::string absent = dir.Write("absent.dll", "x");
    DialogAnswerer none("Запрос на удаление", "Нет");
    Run({"RegSharedIncrement=" + dword, "RegSharedIncrement=" + binary,
         "RegSharedIncrement=" + absent});
    EXPECT_FALSE(none.Finish().Found);
    EXPECT_EQ(Count(dword), (TValue{REG_DWORD, Dword(2)}));
    EXPECT_EQ(Count(binary), (TValue{REG_BINARY, Dword(1)}));
    EXPECT_EQ(Count(absent), std::nullopt);
    EXPECT_TRUE(FileExists(dword) && FileExists(binary) && FileExists(absent));
    EXPECT_THAT(Faults(), IsEmpty());
}

// The shared files are asked about from the last line to the first.
TEST_F(Restore, AtZeroTheQuestionDecidesAndForAllIsRemembered) {
    for (const auto& c : SharedAnswerCases) {
        SCOPED_TRACE(c.what);
        ResetUninstallState();
        Lines log;
        std::vector<std::string> paths;
        const std::vector<TValue> counts = {
            {REG_DWORD, Dword(1)}, {REG_BINARY, Dword(0)}, {REG_SZ, Text("3")}};
        for (size_t i = 0; i < counts.size(); ++i) {
            paths.push_back(
                Shared(std::string("f").append(std::to_string(i)).append(".dll"), counts[i]));
            log.push_back("RegSharedIncrement=" + paths.back());
        }
        ASSERT_TRUE(Load(WriteLog(log)));
        const std::vector<std::string>& buttons = c.buttons;
        TQuestionSeries answers("Запрос на удаление", buttons, [](HWND window, const SeenDialog&) {
            // The close box does nothing.
            DialogAnswerer::Close(window);
            DialogAnswerer::Settle(window);
            EXPECT_TRUE(IsWindowVisible(window));
        });
        RestoreRegistry();
        EXPECT_EQ(answers.Stop(), buttons.size());
        EXPECT_EQ(answers.Extra, 0u);
        // Last line first.
        for (size_t i = 0; i < answers.Seen.size(); ++i) {
            const SeenDialog& seen = answers.Seen[i];
            EXPECT_EQ(seen.ClientRect.right, 390);
            EXPECT_EQ(seen.ClientRect.bottom, 67);
            EXPECT_THAT(seen.Texts,
                        ::testing::Contains("Файл \"" + paths[paths.size() - 1 - i] +
                                            "\" может использоваться несколькими программами. "
                                            "Удалить его?"));
        }
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(FileExists(paths[i]), !c.deleted[i]) << paths[i];
            EXPECT_EQ(Count(paths[i]).has_value(), !c.deleted[i]) << paths[i];
        }
    }
}

// The counts change only through the count lines: a key line that reaches the counts' key, in any
// spelling by which the registry opens it, is a fault entry, and so is each value line under it;
// the counts stay as they are and so do the files they protect.
TEST_F(Restore, LinesOfTheCountsKeyChangeNothing) {
    const std::string spellings[] = {
        SharedKey,
        "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS",
        "Software\\\\Microsoft\\Windows\\\\\\CurrentVersion\\SharedDLLs",
        std::string(SharedKey) + "\\",
    };
    for (const std::string& spelling : spellings)
        for (const char* kind : {"RegOpenKey=", "RegCreateKey="})
            for (const std::string& root : {HKLM, std::string("0")}) {
                const std::string keyLine = kind + spelling + "," + root;
                SCOPED_TRACE(keyLine);
                ResetUninstallState();
                const std::string deleted = Shared("deleted.dll", {REG_DWORD, Dword(2)});
                const std::string written = Shared("written.dll", {REG_BINARY, Dword(3)});
                Set("Value", {REG_SZ, Text("x")});
                Run({Open(), "RegWriteValue=Value", keyLine, "RegWriteValue=" + deleted, keyLine,
                     "RegOldValue=" + written + ",D,7", "RegWriteValue=" + written,
                     "File=" + deleted, "File=" + written});
                RemoveLoggedFiles();
                EXPECT_EQ(Count(deleted), (TValue{REG_DWORD, Dword(2)}));
                EXPECT_EQ(Count(written), (TValue{REG_BINARY, Dword(3)}));
                EXPECT_TRUE(FileExists(deleted));
                EXPECT_TRUE(FileExists(written));
                // The other lines still act.
                EXPECT_EQ(Get("Value"), std::nullopt);
                EXPECT_THAT(Faults(),
                            ElementsAre("Запись в реестре " + keyLine.substr(keyLine.find('=') + 1),
                                        "Запись в реестре " + written,
                                        "Запись в реестре " + keyLine.substr(keyLine.find('=') + 1),
                                        "Запись в реестре " + deleted));
            }
}

// A count that reaches zero is asked about only when no other count names its file in another
// spelling (its short name): while another product counts the file, the log's own count goes and
// the file stays, without a question. Asked from the last line to the first.
TEST_F(Restore, AtZeroAFileThatAnotherSpellingCountsStaysUnasked) {
    const struct {
        const char* what;
        bool shortLine, longLine; // the log lowers the count of that spelling
        std::vector<std::string> buttons;
        bool fileStays, shortStays, longStays;
    } cases[] = {
        {"another product counts the short name", false, true, {}, true, true, false},
        {"another product counts the long name", true, false, {}, true, false, true},
        {"the log counts both", true, true, {"Да"}, false, false, false},
        {"the log counts both, no", true, true, {"Нет"}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetUninstallState();
        const std::string file = Shared("SharedControl.ocx", {REG_DWORD, Dword(1)});
        const std::string shortName = ShortPath(file);
        ASSERT_NE(shortName, file) << "the system gives the file no short name";
        shared.push_back(shortName);
        SetValue(HKEY_LOCAL_MACHINE, SharedKey, shortName, {REG_DWORD, Dword(1)});
        Lines log;
        if (c.shortLine)
            log.push_back("RegSharedIncrement=" + shortName);
        if (c.longLine)
            log.push_back("RegSharedIncrement=" + file);
        log.push_back("File=" + file);
        ASSERT_TRUE(Load(WriteLog(log)));
        TQuestionSeries answers("Запрос на удаление", c.buttons.empty() ? Lines{"Да"} : c.buttons);
        RestoreRegistry();
        RemoveLoggedFiles();
        EXPECT_EQ(answers.Stop(), c.buttons.size());
        EXPECT_EQ(FileExists(file), c.fileStays);
        EXPECT_EQ(Count(shortName).has_value(), c.shortStays);
        EXPECT_EQ(Count(file).has_value(), c.longStays);
        EXPECT_THAT(Faults(), IsEmpty());
    }
}

} // namespace

namespace {

std::string ActiveXFixture(const std::string& name) {
    std::string path = ACTIVEX_FIXTURES_DIR "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return (!path.empty() && path[0] == '\\' ? "Z:" : "") + path;
}

// The test control's registration: one test process at a time.
class SharedComponent : public Restore {
protected:
    void SetUp() override {
        Restore::SetUp();
        turn = CreateMutexA(nullptr, FALSE, "KestrumTests.ActiveXRegistry");
        const DWORD waited = WaitForSingleObject(turn, 300000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        Clean();
    }
    void TearDown() override {
        Clean();
        ReleaseMutex(turn);
        CloseHandle(turn);
        Restore::TearDown();
    }
    static void Clean() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteTree(root, std::string("Software\\Classes\\") + KestrumProbeProgId);
            DeleteTree(root, std::string("Software\\Classes\\CLSID\\") + KestrumProbeClsid);
        }
    }
    static bool Registered() {
        return KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + KestrumProbeClsid);
    }
    HANDLE turn = nullptr;
};

// A shared control at zero is unregistered before its file goes; kept, it stays registered.
TEST_F(SharedComponent, UnregisteredOnlyWhenItGoes) {
    for (const char* answer : {"Нет", "Да"}) {
        SCOPED_TRACE(answer);
        ResetUninstallState();
        const std::string ocx = dir.Path + "probe.ocx";
        ASSERT_TRUE(CopyFileA(ActiveXFixture("probe_v2.ocx").c_str(), ocx.c_str(), FALSE));
        shared.push_back(ocx);
        const DWORD one = 1;
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, ocx.c_str(), REG_DWORD, &one, sizeof one);
        ASSERT_EQ(RegisterOCX(ocx, rmRegister), rrOK);
        ASSERT_TRUE(Registered());
        DialogAnswerer question("Запрос на удаление", answer);
        Run({"RegSharedIncrement=" + ocx, "OCX=" + ocx});
        EXPECT_TRUE(question.Wait().Pressed);
        const bool goes = std::string(answer) == "Да";
        EXPECT_EQ(Registered(), !goes);
        EXPECT_EQ(FileExists(ocx), !goes);
    }
}

} // namespace
