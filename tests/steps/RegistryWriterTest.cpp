/*
 * Checks that writing the registry entries stores each kind of value, logs every key and value for
 * uninstalling, and that rollback restores the exact earlier state. Each test works under its own
 * key in HKEY_CURRENT_USER, fills the global entry list with Add, runs WriteRegistry, then
 * compares values read back through the plain system calls, the uninstall log lines and the
 * recorded undo elements. The helpers Snapshot and State capture a whole key tree as text, so
 * rollback is judged by comparing full before and after snapshots.
 */
#include <windows.h>

#include "SetupMethods.h"

#include "LogFormat.h"
#include "SysUtils.h"

#include "RunFixture.h"

#include <aclapi.h>
#include <gmock/gmock.h>

#include <cstdio>

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// HKEY_CURRENT_USER's handle value in decimal, as the log lines write the root.
const std::string HKCU = "2147483649";

// Used as a key name, so every test writes under a key of its own.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Stored string data ends in its zero byte, and the readback includes it.
Bytes Text0(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Lowest byte first, the order in which a REG_DWORD is stored.
Bytes Dword(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// Found stays false when either the key or the value is absent, so missing and empty values
// compare differently.
struct RawValue {
    bool Found = false;
    DWORD Type = REG_NONE;
    Bytes Data;
    bool operator==(const RawValue&) const = default;
};

// A value read with the system's functions alone.
RawValue ReadValue(const std::string& key, const std::string& name) {
    RawValue v;
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return v;
    // The first query asks only for the size, and the second fills a buffer of that size.
    DWORD size = 0;
    if (RegQueryValueExA(h, name.c_str(), nullptr, &v.Type, nullptr, &size) == ERROR_SUCCESS) {
        v.Data.resize(size);
        v.Found = RegQueryValueExA(h, name.c_str(), nullptr, &v.Type, v.Data.data(), &size) ==
                  ERROR_SUCCESS;
        // Trimmed to the size that the second query reports.
        v.Data.resize(size);
    }
    RegCloseKey(h);
    return v;
}

void SetValue(const std::string& key, const std::string& name, DWORD type, const Bytes& data) {
    HKEY h;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                    nullptr);
    RegSetValueExA(h, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(h);
}

// Every key and value below key, in the registry's order: the state a rollback must restore.
void Snapshot(HKEY h, const std::string& path, Lines& out) {
    // Values are listed before subkeys, and each value line carries its type and every data byte
    // in hex, so any change of type or content changes the snapshot.
    out.push_back("key " + path);
    char name[16384];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        if (RegEnumValueA(h, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        std::string line = "value " + std::string(name, nameSize) + " " + std::to_string(type);
        char hex[4];
        for (DWORD k = 0; k < dataSize; ++k) {
            std::snprintf(hex, sizeof hex, " %02X", data[k]);
            line += hex;
        }
        out.push_back(line);
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(h, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY sub;
        if (RegOpenKeyExA(h, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Snapshot(sub, path + "\\" + name, out);
            RegCloseKey(sub);
        } else {
            // A subkey that cannot be opened still shows up by name, so its removal would change
            // the snapshot.
            out.push_back("unreadable " + path + "\\" + name);
        }
    }
}

class RegistryWriter : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // Deleted first so that leftovers from an earlier run cannot change the result.
        base = "Software\\KestrumTests\\" + TestName();
        RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
        // A value no entry touches, so the snapshots show that unrelated data stays.
        SetValue(base, "Keep", REG_SZ, Text0("kept"));
    }
    void TearDown() override {
        // Unlocked first, since otherwise the locked key could block the deletion below.
        if (!locked.empty())
            Unlock(locked);
        RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, base.c_str());
        RunFixture::TearDown();
    }

    // Appends to the global entry list that WriteRegistry walks in order; the root defaults to the
    // one the test key lives in.
    static void Add(const std::string& key, const std::string& name, const std::string& value,
                    const std::string& type, HKEY root = HKEY_CURRENT_USER) {
        TRegEntry e;
        e.Root = root;
        e.Key = key;
        e.ValueName = name;
        e.Value = value;
        e.ValueType = type;
        RegEntries.push_back(e);
    }

    Lines State() const {
        Lines out;
        HKEY h;
        // A missing key gives a line no snapshot contains, so a deleted test key fails the
        // comparison.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return {"missing"};
        Snapshot(h, base, out);
        RegCloseKey(h);
        return out;
    }

    // Makes a key that everyone may read and nobody may change.
    void Lock(const std::string& key) {
        HKEY h;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | WRITE_DAC, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        EXPLICIT_ACCESSA access{};
        char everyone[] = "EVERYONE";
        // SET_ACCESS replaces all existing entries with read-only access for everyone.
        BuildExplicitAccessWithNameA(&access, everyone, KEY_READ, SET_ACCESS, NO_INHERITANCE);
        PACL acl = nullptr;
        ASSERT_EQ(SetEntriesInAclA(1, &access, nullptr, &acl), ERROR_SUCCESS);
        // The protected flag stops entries inherited from the parent from returning write access.
        ASSERT_EQ(SetSecurityInfo(h, SE_REGISTRY_KEY,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
                  ERROR_SUCCESS);
        LocalFree(acl);
        RegCloseKey(h);
        // Recorded so that TearDown undoes the lock even if the test fails later.
        locked = key;
    }
    static void Unlock(const std::string& key) {
        HKEY h;
        // Only WRITE_DAC is requested, the one right needed to replace the DACL.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, WRITE_DAC, &h) != ERROR_SUCCESS)
            return;
        // An empty DACL would deny everything; none at all allows everything.
        SetSecurityInfo(h, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                        nullptr);
        RegCloseKey(h);
    }

    std::string base;
    std::string locked;
};

TEST_F(RegistryWriter, WritesEachKindAndLogsIt) {
    const std::string fresh = base + "\\New";
    // A string value gets macro expansion: the "#WD" prefix becomes the Windows folder.
    Add(base, "Str", "#WDapp.ini", "S");
    // "-1" as a DWORD is stored as 4294967295, and "$10" reads as hexadecimal 16; the type "DWORD"
    // acts like "D".
    Add(base, "Minus", "-1", "D");
    Add(base, "Hex", "$10", "DWORD");
    // The first entry in the new key makes it, so it is logged as created and every later entry
    // there as opened.
    Add(fresh, "Bin", "0A.ff.1", "B");
    // Runs of "." are one separator; a word that is no hex number is 0; the low 8 bits count.
    Add(fresh, "Odd", "..$1F..zz.100.", "B");
    Add(fresh, "Empty", "", "B");
    Add(fresh, "", "Default", "S");
    // Neither a lowercase letter nor an empty type writes a value, yet both entries are still
    // logged.
    Add(fresh, "Lower", "x", "s");
    Add(fresh, "NoType", "x", "");
    WriteRegistry();

    EXPECT_EQ(ReadValue(base, "Str"), (RawValue{true, REG_SZ, Text0(WinDir + "app.ini")}));
    EXPECT_EQ(ReadValue(base, "Minus"), (RawValue{true, REG_DWORD, Dword(4294967295u)}));
    EXPECT_EQ(ReadValue(base, "Hex"), (RawValue{true, REG_DWORD, Dword(16)}));
    EXPECT_EQ(ReadValue(fresh, "Bin"), (RawValue{true, REG_BINARY, {0x0A, 0xFF, 0x01}}));
    EXPECT_EQ(ReadValue(fresh, "Odd"), (RawValue{true, REG_BINARY, {0x1F, 0x00, 0x00}}));
    EXPECT_EQ(ReadValue(fresh, "Empty"), (RawValue{true, REG_BINARY, {}}));
    EXPECT_EQ(ReadValue(fresh, ""), (RawValue{true, REG_SZ, Text0("Default")}));
    EXPECT_FALSE(ReadValue(fresh, "Lower").Found);
    EXPECT_FALSE(ReadValue(fresh, "NoType").Found);

    const std::string open = "RegOpenKey=" + base + "," + HKCU;
    const std::string opened = "RegOpenKey=" + fresh + "," + HKCU;
    // No value existed beforehand, so no old-value line appears; each entry logs its key, then the
    // value name.
    EXPECT_EQ(
        InstallRun.UninstallLog.Items,
        (Lines{open, "RegWriteValue=Str", open, "RegWriteValue=Minus", open, "RegWriteValue=Hex",
               "RegCreateKey=" + fresh + "," + HKCU, "RegWriteValue=Bin", opened,
               "RegWriteValue=Odd", opened, "RegWriteValue=Empty", opened, "RegWriteValue=", opened,
               "RegWriteValue=Lower", opened, "RegWriteValue=NoType"}));
    // One undo element per entry; the created key is marked once.
    ASSERT_EQ(InstallRun.WrittenRegValues.size(), RegEntries.size());
    for (size_t i = 0; i < RegEntries.size(); ++i) {
        const TWrittenRegValue& v = InstallRun.WrittenRegValues[i];
        EXPECT_EQ(v.Root, HKEY_CURRENT_USER);
        EXPECT_EQ(v.Key, RegEntries[i].Key);
        EXPECT_EQ(v.ValueName, RegEntries[i].ValueName);
        EXPECT_FALSE(v.Existed);
        // Entry 3 is the first one under the new key, the only one that created it.
        EXPECT_EQ(v.KeyCreated, i == 3) << i;
    }
}

TEST_F(RegistryWriter, OldValuesOfEachTypeAreReplacedLoggedAndRestored) {
    struct Old {
        std::string Name;
        DWORD Type;
        Bytes Data;
        // The old-value format is a type letter, then the data: S for text, D for a signed number,
        // B for dotted hex bytes, and X with a type number and raw bytes for any other kind.
        std::string Logged; // the old-value line's data
    };
    const Old olds[] = {
        {"Str", REG_SZ, Text0("a,b"), "S,a,b"},
        {"Expand", REG_EXPAND_SZ, Text0("%WINDIR%\\x"), "X,2:25.57.49.4E.44.49.52.25.5C.78.00"},
        {"Minus", REG_DWORD, Dword(4294967295u), "D,-1"},
        {"Bin", REG_BINARY, {0x0A, 0xFF, 0x00}, "B,0A.FF.00"},
        {"Empty", REG_BINARY, {}, "B,"},
        // Kinds without a letter of their own keep their exact type and bytes.
        {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}, "X,7:61.00.62.00.00"},
        {"", REG_SZ, Text0("old default"), "S,old default"},
    };
    for (const Old& o : olds) {
        SetValue(base, o.Name, o.Type, o.Data);
        Add(base, o.Name, "new", "S");
    }
    // Taken after the old values are set, so rollback must bring back each one's type and bytes.
    const Lines before = State();
    WriteRegistry();

    Lines expected;
    for (const Old& o : olds) {
        SCOPED_TRACE(o.Name);
        EXPECT_EQ(ReadValue(base, o.Name), (RawValue{true, REG_SZ, Text0("new")}));
        expected.push_back("RegOpenKey=" + base + "," + HKCU);
        expected.push_back("RegOldValue=" + o.Name + "," + o.Logged);
        expected.push_back("RegWriteValue=" + o.Name);
    }
    EXPECT_EQ(InstallRun.UninstallLog.Items, expected);
    ASSERT_EQ(InstallRun.WrittenRegValues.size(), std::size(olds));
    for (size_t i = 0; i < std::size(olds); ++i) {
        const TWrittenRegValue& v = InstallRun.WrittenRegValues[i];
        EXPECT_TRUE(v.Existed);
        EXPECT_FALSE(v.KeyCreated);
        EXPECT_EQ(v.OldType, olds[i].Type);
        EXPECT_EQ(v.OldData, olds[i].Data);
    }
    // Each logged old value reads back as what was there.
    for (size_t i = 0; i < std::size(olds); ++i) {
        LogFormat::TOldValue parsed;
        // Each entry logs three lines, and its old-value line is the second; substr(12) drops
        // "RegOldValue=".
        const std::string line = InstallRun.UninstallLog.Items[3 * i + 1];
        ASSERT_TRUE(LogFormat::ParseOldValue(line.substr(12), parsed)) << line;
        EXPECT_EQ(parsed.Name, olds[i].Name);
    }
    // Restores the replaced values of every type, the default value included.
    RollbackInstallation();
    EXPECT_EQ(State(), before);
}

TEST_F(RegistryWriter, ALaterEntrySeesTheEarlierOnesValue) {
    const std::string fresh = base + "\\Twice";
    // The second write of the same value finds the first one's result: the key is opened, not
    // created, and the old value logged is 1.
    Add(fresh, "V", "1", "D");
    Add(fresh, "V", "2", "D");
    WriteRegistry();
    EXPECT_EQ(InstallRun.UninstallLog.Items,
              (Lines{"RegCreateKey=" + fresh + "," + HKCU, "RegWriteValue=V",
                     "RegOpenKey=" + fresh + "," + HKCU, "RegOldValue=V,D,1", "RegWriteValue=V"}));
    EXPECT_EQ(ReadValue(fresh, "V"), (RawValue{true, REG_DWORD, Dword(2)}));
}

TEST_F(RegistryWriter, FailedStepsAreRolledBackExactly) {
    struct Case {
        std::string Name;
        std::function<void()> Last; // the entry that fails
        std::string Message;
    };
    const std::string deep = base + "\\A\\B\\C";
    const std::string lockedKey = base + "\\Locked";
    const Case cases[] = {
        {"number that is no number", [&] { Add(base, "Old", "12x", "D"); },
         "Ошибка записи в ключ реестра " + base + "\\Old"},
        {"unknown root", [&] { Add(base, "Old", "1", "D", nullptr); },
         "Невозможно создать в ключ реестра " + base},
        {"key that may not be changed",
         [&] {
             // Done before the snapshot below, so the locked key counts as part of the state that
             // rollback must keep.
             Lock(lockedKey);
             Add(lockedKey, "V", "1", "D");
         },
         "Невозможно открыть в ключ реестра " + lockedKey},
        // A key name has at most 255 characters.
        {"key that cannot be made",
         [&] { Add(base + "\\" + std::string(300, 'k'), "V", "1", "D"); },
         "Невозможно создать в ключ реестра " + base + "\\" + std::string(300, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the same registry: the kept value, a binary value and a number.
        RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
        SetValue(base, "Keep", REG_SZ, Text0("kept"));
        SetValue(base, "Old", REG_BINARY, {1, 2, 3});
        SetValue(base, "Num", REG_DWORD, Dword(5));
        // Written before the failing entry: a value replaced, a new one, keys made three deep.
        Add(base, "Num", "6", "D");
        Add(base, "New", "n", "S");
        Add(deep, "V", "v", "S");
        Add(deep, "W", "w", "S");
        c.Last();
        const Lines before = State();
        // Rollback must undo all earlier writes and remove the keys made, leaving the snapshot
        // unchanged.
        EXPECT_EQ(ExpectFatal([] { WriteRegistry(); }), c.Message);
        EXPECT_EQ(State(), before);
        // Unlocked here so that the next case's deletion can remove the locked key.
        if (!locked.empty())
            Unlock(locked);
        locked.clear();
        // Clears the run between cases, so that entries and log lines do not carry over into the
        // next case.
        ResetRunState();
    }
}

} // namespace
