#include <windows.h>

#include "../common/MachineSnapshot.h"
#include "../common/TempDir.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string TestKey() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Software\\KestrumTests\\") + info->test_suite_name() + " " + info->name();
}

void SetValue(const std::string& key, const char* name, DWORD type, const void* data, DWORD size,
              HKEY root = HKEY_CURRENT_USER) {
    ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), name, type, data, size), ERROR_SUCCESS);
}

class Snapshot : public ::testing::Test {
public:
    void SetUp() override {
        key = TestKey();
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        dir.Write("a.txt", "abc");
        CreateDirectoryA((dir.Path + "sub").c_str(), nullptr);
        dir.Write("sub\\b.bin", std::string("\0\1\2", 3));
        SetValue(key, "text", REG_SZ, "one", 4);
        const DWORD five = 5;
        SetValue(key + "\\inner", "", REG_DWORD, &five, 4);
        scope.Folders = {dir.Path, dir.Path + "not there"};
        scope.Keys = {{HKEY_CURRENT_USER, key}, {HKEY_CURRENT_USER, key + " missing"}};
        scope.SharedPrefixes = {dir.Path};
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_ALL_ACCESS, &h) ==
            ERROR_SUCCESS) {
            for (const std::string& name : sharedNames)
                RegDeleteValueA(h, name.c_str());
            RegCloseKey(h);
        }
    }
    void SetShared(const std::string& name, DWORD count) {
        sharedNames.push_back(name);
        SetValue(SharedDllsKeyPath, name.c_str(), REG_DWORD, &count, 4, HKEY_LOCAL_MACHINE);
    }

    TempDir dir;
    std::string key;
    TMachineScope scope;
    std::vector<std::string> sharedNames;
};

TEST_F(Snapshot, TheSameMachineGivesTheSamePicture) {
    SetShared(dir.Path + "a.txt", 2);
    const TMachineSnapshot before = TakeSnapshot(scope);
    EXPECT_EQ(DifferencesText(before, TakeSnapshot(scope)), "");
    // Everything in scope is in the picture, the missing folder and key too.
    const std::string root = dir.Path.substr(0, dir.Path.size() - 1);
    for (const std::string& name :
         {root, root + "\\a.txt", root + "\\sub", root + "\\sub\\b.bin", root + "\\not there",
          "HKCU\\" + key, "HKCU\\" + key + " [text]", "HKCU\\" + key + "\\inner",
          "HKCU\\" + key + "\\inner []", "HKCU\\" + key + " missing",
          "SharedDLLs [" + dir.Path + "a.txt]"})
        EXPECT_EQ(before.Items.count(name), 1u) << name;
}

struct ChangeCase {
    const char* What;
    std::function<void(Snapshot&)> Change;
    const char* Seen; // a part of the one difference line
};

TEST_F(Snapshot, EachKindOfChangeIsOneReadableDifference) {
    const DWORD six = 6;
    const ChangeCase cases[] = {
        {"same size, other bytes", [](Snapshot& t) { t.dir.Write("a.txt", "abd"); }, "changed: "},
        {"attributes",
         [](Snapshot& t) {
             SetFileAttributesA((t.dir.Path + "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "changed: "},
        {"a new file", [](Snapshot& t) { t.dir.Write("sub\\c.txt", ""); }, "new: "},
        {"a file gone", [](Snapshot& t) { DeleteFileA((t.dir.Path + "sub\\b.bin").c_str()); },
         "gone: "},
        {"a folder made where there was none",
         [](Snapshot& t) { CreateDirectoryA((t.dir.Path + "not there").c_str(), nullptr); },
         "missing -> folder"},
        {"a value's type", [](Snapshot& t) { SetValue(t.key, "text", REG_EXPAND_SZ, "one", 4); },
         "REG_SZ, 4 bytes: 6f 6e 65 00 \"one\") -> value (REG_EXPAND_SZ"},
        {"a default value's data",
         [six](Snapshot& t) { SetValue(t.key + "\\inner", "", REG_DWORD, &six, 4); },
         "inner []: value (REG_DWORD, 4 bytes: 05 00 00 00) -> value (REG_DWORD, 4 bytes: 06"},
        {"a key made where there was none",
         [](Snapshot& t) {
             HKEY h = nullptr;
             RegCreateKeyExA(HKEY_CURRENT_USER, (t.key + " missing").c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &h, nullptr);
             RegCloseKey(h);
         },
         "missing key -> key"},
        {"a shared count of the scope", [](Snapshot& t) { t.SetShared(t.dir.Path + "x.dll", 1); },
         "new: SharedDLLs ["},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        const TMachineSnapshot before = TakeSnapshot(scope);
        c.Change(*this);
        const TMachineSnapshot after = TakeSnapshot(scope);
        EXPECT_FALSE(before == after);
        const std::vector<std::string> lines = Differences(before, after);
        ASSERT_EQ(lines.size(), 1u) << DifferencesText(before, after);
        EXPECT_THAT(lines[0], HasSubstr(c.Seen));
        SetFileAttributesA((dir.Path + "a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Snapshot, WhatLiesOutsideTheScopeIsNotSeen) {
    const TMachineSnapshot before = TakeSnapshot(scope);
    // Another test's shared count, and a sibling key.
    SetShared("C:\\elsewhere\\" + key + ".dll", 1);
    SetValue(key + " sibling", "x", REG_SZ, "", 1);
    EXPECT_THAT(Differences(before, TakeSnapshot(scope)), IsEmpty());
    RegDeleteTreeA(HKEY_CURRENT_USER, (key + " sibling").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, (key + " sibling").c_str());
}

TEST_F(Snapshot, AFolderRemovedWithItsFilesListsEachOfThem) {
    const TMachineSnapshot before = TakeSnapshot(scope);
    TempDir::RemoveTree(dir.Path + "sub\\");
    const std::string root = dir.Path.substr(0, dir.Path.size() - 1);
    EXPECT_THAT(Differences(before, TakeSnapshot(scope)),
                ElementsAre(HasSubstr("gone: " + root + "\\sub: folder"),
                            HasSubstr("gone: " + root + "\\sub\\b.bin: file (3 bytes, hash ")));
}

} // namespace
