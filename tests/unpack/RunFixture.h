// One installation run for a test: the wizard form's run state, the script data, and the
// installer's folders; everything is released afterwards.
#pragma once

#include <windows.h>

#include "Globals.h"
#include "Main.h"
#include "MainForm.h"
#include "ReadINI.h"

#include "DialogAnswerer.h"
#include "FileUtil.h"
#include "Forms.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const char* const FatalCaption = "Фатальная ошибка. Продолжение установки невозможно.";

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        frmInstall = new TfrmInstall(&Application);
        frmInstall->DoCreate();
        WinDir = GetWindowsDir();
        SysDir = GetSystemDir();
        SourceDir = dir.Path;
    }
    void TearDown() override {
        FreeScript();
        frmInstall->Free();
        frmInstall = nullptr;
        ResetRunState();
        BDEDir.clear();
        ArchivePassword.clear();
        Application.ClearAbort();
        Application.Terminated = false;
    }

    static void SetFolders(const std::vector<std::string>& folders) {
        DirPaths = std::make_unique<TStringList>();
        for (const std::string& f : folders)
            DirPaths->Add(f);
        DirHidden.assign(folders.size(), false);
        DirMacros.assign(folders.size(), 0);
    }

    // The uninstall log's lines after the header and title that the install procedure writes.
    static std::vector<std::string> LogLines() { return InstallRun.UninstallLog.Items; }

    TempDir dir;
};

// Runs f, which must end in a fatal error whose box is answered; returns the box's text.
template <class F> std::string ExpectFatal(F f, bool boxExpected = true) {
    DialogAnswerer box(FatalCaption, IDOK);
    bool aborted = false;
    try {
        f();
    } catch (const EAbortProgram&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted) << "no fatal error";
    // A box that must not come is looked for only while the call ran.
    const SeenDialog seen = boxExpected ? box.Wait() : box.Finish();
    EXPECT_EQ(seen.Found, boxExpected);
    // The program would end here; the test goes on with a clean message queue.
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no end of the loop";
    Application.ClearAbort();
    Application.Terminated = false;
    return seen.Message;
}
