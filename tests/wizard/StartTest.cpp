// The wizard's first showing: install.dat, the plug-in, the script, the licence, the pages built
// from the script; and the Final page's options with what the window does when it closes.
#include "WizardFixture.h"

#include "Fixtures.h"
#include "Win32.h"

#include "../rtl_registry/ImportHook.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using ::testing::Contains;

const char* const LicenceCaption = "Лицензионное соглашение";

class Start : public WizardFixture {
protected:
    // Shows the window where no warning is to come: the program ends during the showing.
    TWalk ShowEnding() {
        frmInstall = new TfrmInstall(&Application);
        frmInstall->DoCreate();
        try {
            frmInstall->Show();
        } catch (const EAbortProgram&) {
            return TWalk::Ended;
        }
        return Until([] { return false; });
    }
};

TEST_F(Start, WithoutInstallDatTheProgramEndsAfterTheFatalError) {
    DeleteFileA((GetProgramDir() + "install.dat").c_str());
    TAnswers fatal(
        {TAnswers::Command("Фатальная ошибка. Продолжение установки невозможно.", IDOK)});
    EXPECT_EQ(ShowEnding(), TWalk::Ended);
    ASSERT_TRUE(fatal.AllAnswered());
    EXPECT_EQ(fatal.Wait()[0].Message, "Нет описания процедуры установки");
    EXPECT_FALSE(IsWindowVisible(frmInstall->Handle));
}

TEST_F(Start, ARejectedScriptEndsTheProgramAndTakesItsFilesAway) {
    TPackageContents contents;
    contents.Version = "2";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    TAnswers rejected({TAnswers::Press("Ошибка", "OK")});
    EXPECT_EQ(ShowEnding(), TWalk::Ended);
    ASSERT_TRUE(rejected.AllAnswered());
    EXPECT_THAT(rejected.Wait()[0].Texts, Contains("Недопустимая версия файла директив"));
    EXPECT_FALSE(IsWindowVisible(frmInstall->Handle)) << "a page was shown";
    ASSERT_FALSE(InstallRun.InstallDatDir.empty());
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
}

TEST_F(Start, ADeclinedLicenceEndsTheProgramWithNothingLeft) {
    TPackageContents contents;
    contents.Main = "Licence=licence.txt\r\n";
    contents.InstallFiles = {{"licence.txt", "Текст соглашения"}};
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    TAnswers decline({TAnswers::Press(LicenceCaption, "Не принимаю")});
    EXPECT_EQ(ShowEnding(), TWalk::Ended);
    ASSERT_TRUE(decline.AllAnswered());
    EXPECT_THAT(decline.Wait()[0].Texts,
                Contains("Внимательно ознакомтесь с данным ЛИЦЕНЗИОННЫМ СОГЛАШЕНИЕМ"));
    EXPECT_FALSE(IsWindowVisible(frmInstall->Handle));
    ASSERT_FALSE(InstallRun.InstallDatDir.empty());
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
    ExpectNothingInstalled();
}

// The licence's file cannot be opened, as when another program holds it: the error raised in the
// first showing ends the program as a rejected script does, and nothing stays behind.
const char* HeldLicence = "\\held licence.txt";
HANDLE(WINAPI* OpenFile)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
HANDLE WINAPI OpenFileButTheLicence(LPCSTR name, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE pattern) {
    const std::string n = name ? name : "";
    if (n.size() >= strlen(HeldLicence) &&
        AnsiSameText(n.substr(n.size() - strlen(HeldLicence)), HeldLicence) &&
        disposition == OPEN_EXISTING) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(name, access, share, security, disposition, flags, pattern);
}

TEST_F(Start, AnErrorInTheFirstShowingEndsTheProgramAndTakesItsFilesAway) {
    TPackageContents contents;
    contents.Main = "Licence=held licence.txt\r\n";
    contents.InstallFiles = {{"held licence.txt", "Текст соглашения"}};
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ImportHook hook("CreateFileA", reinterpret_cast<void*>(&OpenFileButTheLicence));
    ASSERT_TRUE(hook.Installed());
    OpenFile = reinterpret_cast<decltype(OpenFile)>(hook.Original);
    // The platform's report of an error: a message box with the program's title.
    TAnswers error({TAnswers::Command(Application.Title(), IDOK)});
    TWalk walk = TWalk::TimedOut;
    try {
        walk = ShowEnding();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the first showing let out: " << e.what();
    }
    EXPECT_EQ(walk, TWalk::Ended);
    ASSERT_TRUE(error.AllAnswered());
    EXPECT_EQ(error.Wait()[0].Message,
              "Cannot open file \"" + InstallRun.InstallDatDir + "held licence.txt\".");
    EXPECT_FALSE(IsWindowVisible(frmInstall->Handle)) << "a page was shown";
    ASSERT_FALSE(InstallRun.InstallDatDir.empty());
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
    EXPECT_FALSE(DirPaths) << "the script was not freed";
    ExpectNothingInstalled();
}

TEST_F(Start, AnAcceptedLicenceLeadsToTheFirstPage) {
    TPackageContents contents;
    contents.Main = "Licence=licence.txt\r\n";
    contents.InstallFiles = {{"licence.txt", "Текст соглашения"}};
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    TAnswers accept({TAnswers::Press(LicenceCaption, "Принимаю")});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(accept.AllAnswered());
    EXPECT_EQ(Page(), 0);
    // The licence's file goes as soon as it has been read.
    EXPECT_FALSE(FileExists(InstallRun.InstallDatDir + "licence.txt"));
    EXPECT_TRUE(FileExists(InstallRun.InstallDatDir + "Install.Ini"));
}

TEST_F(Start, ThePluginIsTakenFromInstallDatOnly) {
    // One beside the program is never loaded.
    const std::string beside = GetProgramDir() + "Install.Dll";
    ASSERT_TRUE(CopyFileA(FixturePath("Install.Dll").c_str(), beside.c_str(), FALSE));
    Copied.push_back(beside);
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(Open());
    EXPECT_EQ(InstallRun.InstallDllHandle, nullptr);
    EXPECT_EQ(InstallRun.CheckFileProc, nullptr);
    frmInstall->Free();
    frmInstall = nullptr;
    FreeScript();
    DeleteInstallDatFiles();
    ResetRunState();

    TPackageContents contents;
    contents.InstallFiles = {{"Install.Dll", TempDir::Read(FixturePath("Install.Dll"))}};
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    ASSERT_NE(InstallRun.InstallDllHandle, nullptr);
    EXPECT_NE(InstallRun.CheckFileProc, nullptr);
    char name[MAX_PATH];
    GetModuleFileNameA(InstallRun.InstallDllHandle, name, sizeof name);
    EXPECT_TRUE(AnsiSameText(name, InstallRun.InstallDatDir + "Install.Dll")) << name;
    // Its folder goes at the end all the same: the library is let go first.
    const std::string unpacked = InstallRun.InstallDatDir;
    TAnswers yes({TAnswers::Command(ConfirmCaption, IDYES)});
    ASSERT_TRUE(Click(frmInstall->CancelBtn));
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    ASSERT_TRUE(yes.AllAnswered());
    EXPECT_EQ(InstallRun.InstallDllHandle, nullptr);
    EXPECT_EQ(GetModuleHandleA((unpacked + "Install.Dll").c_str()), nullptr);
    EXPECT_FALSE(DirectoryExists(unpacked));
}

TEST_F(Start, TheFolderPageFollowsTheScriptsFolders) {
    TPackageContents contents;
    const std::string locked = dir.Path + "Есть";
    CreateDirectoryA(locked.c_str(), nullptr);
    contents.AskDirs = "Count=4\r\n"
                       "Dir1=" +
                       Dest +
                       "\\\r\nDesc1=Каталог программы\r\nMacro1=1\r\n"
                       "Dir2=C:\\Скрытый\r\nHidden2=1\r\n"
                       "Dir3=" +
                       locked +
                       "\r\nDesc3=Данные: общие\r\nLock3=1\r\n"
                       "Dir4=" +
                       dir.Path + "Нет\r\nLock4=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    const auto& edits = frmInstall->DirEdits;
    ASSERT_EQ(edits.size(), 3u);
    // Hidden folders leave no gap.
    EXPECT_EQ(edits[0]->Top, 20);
    EXPECT_EQ(edits[1]->Top, 60);
    EXPECT_EQ(edits[2]->Top, 100);
    EXPECT_EQ(edits[0]->Left, 49);
    EXPECT_EQ(edits[0]->Width, frmInstall->SB->Width - 49 - 15);
    EXPECT_EQ(edits[0]->Text(), Dest) << "the trailing backslash stays in the edit";
    EXPECT_EQ(DirPaths->Get(0), Dest);
    EXPECT_EQ(DirPaths->Get(1), "C:\\Скрытый");
    // Locked: read-only only when the folder exists.
    EXPECT_FALSE(edits[0]->ReadOnly);
    EXPECT_TRUE(edits[1]->ReadOnly);
    EXPECT_FALSE(edits[2]->ReadOnly);
    std::vector<std::string> labels;
    for (int i = 0; i < frmInstall->SB->ControlCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(frmInstall->SB->Controls(i)))
            labels.push_back(label->Caption);
    EXPECT_EQ(labels, (std::vector<std::string>{"Каталог программы:", "Данные: общие",
                                                "Введите название каталога:"}));
    EXPECT_EQ(frmInstall->ActiveControl(), edits[0]);
}

TEST_F(Start, ShortNamesAreKeptWhileTyping) {
    TPackageContents contents;
    contents.Main = "NoLongNames=1\r\n";
    contents.AskDirs = "Count=1\r\nDir1=C:\\Program Files\\Kestrum Program\r\nMacro1=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    EXPECT_EQ(frmInstall->DirEdits[0]->Text(), "C:\\Program\\Kestrum");
    EXPECT_EQ(DirPaths->Get(0), "C:\\Program\\Kestrum");
    ASSERT_TRUE(DialogAnswerer::TypeText(frmInstall->DirEdits[0]->Handle,
                                         "C:\\Long Folder Name\\Readme.text\\"));
    ASSERT_EQ(Until([] { return DirPaths->Get(0) == "C:\\Long Fol\\Readme.tex"; }), TWalk::Reached)
        << DirPaths->Get(0);
    EXPECT_EQ(frmInstall->DirEdits[0]->Text(), "C:\\Long Fol\\Readme.tex");
}

TEST_F(Start, TheDrivesMenuListsTheDrivesAndMovesEveryFolder) {
    TPackageContents contents;
    contents.AskDirs = "Count=2\r\nDir1=" + Dest + "\r\nMacro1=1\r\nDir2=c:\\Data\r\nLock2=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    // The drives with free space, each "X: Свободно n Kb" (the counts change as the machine
    // works, the drives do not).
    TFreeKBTable freeKB{};
    GetDrivesFreeSpace(freeKB);
    TMenuItem* items = frmInstall->DiskMenu->Items;
    std::vector<std::string> expected, listed;
    for (int n = 0; n < 26; ++n)
        if (freeKB[static_cast<size_t>(n)] != 0)
            expected.push_back(std::string(1, static_cast<char>('A' + n)) + ": Свободно ");
    for (int i = 0; i < items->Count(); ++i) {
        const std::string caption = items->Items(i)->Caption;
        listed.push_back(caption.substr(0, expected.empty() ? 0 : expected[0].size()));
        EXPECT_THAT(caption, ::testing::MatchesRegex(".: \\S+ \\d+ Kb"));
        // The package needs 10 Kb.
        EXPECT_TRUE(items->Items(i)->Enabled) << caption;
    }
    EXPECT_EQ(listed, expected);
    ASSERT_FALSE(listed.empty());
    // A person drops the menu down and takes its last drive (under Wine Z:, the host's root, and
    // C: are there): every folder moves to it, the locked one too.
    const std::string drive = items->Items(items->Count() - 1)->Caption.substr(0, 2);
    ASSERT_NE(drive, "C:");
    std::thread person([desktop = GetThreadDesktop(GetCurrentThreadId())] {
        SetThreadDesktop(desktop);
        HWND menu = nullptr;
        DialogAnswerer::WaitUntil(
            [&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); });
        if (!menu)
            return;
        for (UINT key : {VK_END, VK_RETURN}) {
            DialogAnswerer::PostKey(menu, key);
            DialogAnswerer::Settle(menu);
        }
    });
    ASSERT_TRUE(DialogAnswerer::PressButton(frmInstall->Handle, "Диски"));
    const TWalk walk = Until([&] { return DirPaths->Get(1) != "c:\\Data"; });
    person.join();
    ASSERT_EQ(walk, TWalk::Reached);
    EXPECT_EQ(DirPaths->Get(0), drive + Dest.substr(2));
    EXPECT_EQ(DirPaths->Get(1), drive + "\\Data");
    EXPECT_EQ(frmInstall->DirEdits[1]->Text(), DirPaths->Get(1));
}

TEST_F(Start, TheSetupPageWithOnlyTheUsersOwnChoice) {
    TPackageContents contents;
    contents.Setups = "Count=0\r\nCustom=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    ASSERT_EQ(frmInstall->SetupButtons.size(), 1u);
    EXPECT_TRUE(frmInstall->SetupButtons[0]->Checked);
    EXPECT_EQ(frmInstall->SetupButtons[0]->Tag, -1);
    EXPECT_EQ(frmInstall->FSetupIndex, 0);
}

TEST_F(Start, ALongTitleIsShownCutWhileTheCaptionHoldsItAll) {
    Title = std::string(250, 'T');
    TPackageContents contents;
    contents.Copyright = "";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    EXPECT_EQ(frmInstall->Caption(), "Установка программы " + Title);
    EXPECT_EQ(frmInstall->Title->Caption(), Title.substr(0, 200));
    // No copyright: one blank.
    EXPECT_EQ(frmInstall->CopyrightLabel->Caption(), " ");
}

} // namespace
