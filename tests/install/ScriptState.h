// Sets the script data and the installer's folders for a test, and clears them afterwards.
#pragma once

#include <windows.h>

#include "Globals.h"
#include "ReadINI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TestFolder {
    TestFolder(std::string p, bool h = false, int m = 0, std::string n = "")
        : path(std::move(p)), hidden(h), macro(m), nickname(std::move(n)) {}
    std::string path;
    bool hidden;
    int macro;
    std::string nickname;
};

class ScriptState : public ::testing::Test {
protected:
    void SetUp() override {
        WinDir = "C:\\windows\\";
        SysDir = "C:\\windows\\system32\\";
        BDEDir = "C:\\BDE\\";
    }
    void TearDown() override {
        FreeScript();
        WinDir.clear();
        SysDir.clear();
        BDEDir.clear();
    }

    static void SetFolders(const std::vector<TestFolder>& folders) {
        DirPaths = std::make_unique<TStringList>();
        DirNicknames = std::make_unique<TStringList>();
        DirDescs = std::make_unique<TStringList>();
        DirVars = std::make_unique<TStringList>();
        DirHidden.clear();
        DirMacros.clear();
        DirLocked.clear();
        for (const TestFolder& f : folders) {
            DirPaths->Add(f.path);
            DirNicknames->Add(f.nickname);
            DirDescs->Add("");
            DirVars->Add("");
            DirHidden.push_back(f.hidden);
            DirMacros.push_back(f.macro);
            DirLocked.push_back(false);
        }
    }
};

// A registry key of the test's own under HKEY_CURRENT_USER, removed afterwards.
class TestKey {
public:
    explicit TestKey(const std::string& name) : Path("Software\\KestrumTests\\" + name) {
        RegDeleteTreeA(HKEY_CURRENT_USER, Path.c_str());
    }
    ~TestKey() { RegDeleteTreeA(HKEY_CURRENT_USER, Path.c_str()); }

    void SetString(const std::string& sub, const std::string& name, const std::string& value) {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, (Path + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    void SetNumber(const std::string& sub, const std::string& name, DWORD value) {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, (Path + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(key);
    }

    std::string Path;
};

inline std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}
