// The wizard's page flows, walked by pressing its buttons, each ending with what the run left on
// the disk and in the registry.
#include "WizardFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// This is the caption of the question asked before an existing file is replaced; the BreakRun
// cases answer it.
const char* const OverwriteCaption = "Запрос на подтверждение перезаписи файла";

class Flow : public WizardFixture {
protected:
    // From the page shown, Next and Yes to the confirmation: the installation runs to the Final
    // page.
    void InstallFromHere() {
        // Made before Next is pressed, so the confirmation is answered as soon as it appears. It
        // must be answered before the run can reach page 4.
        TAnswers confirm({TAnswers::Press(ConfirmCaption, "Да")});
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_EQ(UntilPage(4), TWalk::Reached);
        ASSERT_TRUE(confirm.AllAnswered());
        // The exact confirmation text, CRLF line break included, is part of the check.
        EXPECT_THAT(confirm.Wait()[0].Texts,
                    Contains("Программа установки готова начать копирование файлов.\r\n"
                             "Продолжать?"));
    }
    // OK on the Final page closes the window.
    void FinishWithOK() {
        EXPECT_EQ(frmInstall->NextBtn->Caption(), "OK");
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
        // DirPaths is expected to be null once the window has closed.
        EXPECT_FALSE(DirPaths) << "the script was not freed";
        ExpectUnpackedFilesGone();
    }
    bool OpenAndKeep() {
        // UnpackDir is recorded even when Open fails, so the later checks for removed unpacked
        // files still know the folder.
        const bool opened = Open();
        UnpackDir = InstallRun.InstallDatDir;
        return opened;
    }
    // A person's click on the check box of a Custom page item; the click is handled on return.
    static void ClickGroupBox(int item) {
        TRxCheckListBox* box = frmInstall->CustomBox;
        // The click lands in the middle of the item's check rectangle. For a rectangle from x 2 to
        // 15 that is x 8. MAKELPARAM puts x in the low word and y in the high word.
        const RECT r = box->CheckRect(item);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageW(box->Handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(box->Handle, WM_LBUTTONUP, 0, at);
        // ProcessMessages handles both posted messages before it returns, so the caller can read
        // the new state at once.
        Application.ProcessMessages();
    }
};

TEST_F(Flow, WithoutSetupTypesTheFoldersLeadStraightToTheInstallation) {
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(OpenAndKeep());
    // The warning shown on opening is recorded by the fixture. Its text and its owner, the wizard
    // window, are checked.
    EXPECT_EQ(Warning.Message, "ВНИМАНИЕ! Перед тем, как начать установку, закройте все "
                               "остальные программы во избежание конфликта при копировании "
                               "файлов.");
    EXPECT_EQ(Warning.Owner, frmInstall->Handle());
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(frmInstall->Caption(), "Установка программы " + Title);
    EXPECT_EQ(frmInstall->Title->Caption(), Title);
    EXPECT_EQ(frmInstall->CopyrightLabel->Caption(), "  © Кеструм");
    EXPECT_EQ(frmInstall->SizeLabel->Caption(), "Для установки программы необходимо 10 Kb");
    // Without AskDirs there is a single folder edit, and it holds Dest.
    ASSERT_EQ(frmInstall->DirEdits.size(), 1u);
    EXPECT_EQ(frmInstall->DirEdits[0]->Text(), Dest);
    EXPECT_FALSE(IsWindowEnabled(frmInstall->PrevBtn->Handle));
    EXPECT_TRUE(IsWindowEnabled(frmInstall->NextBtn->Handle));
    // The current file's name follows the step's caption.
    EXPECT_GT(frmInstall->CLabel->Width, 0);
    // The file name's label starts five pixels after the end of the step's caption.
    EXPECT_EQ(frmInstall->FLabel->Left, frmInstall->CLabel->Left + frmInstall->CLabel->Width + 5);

    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    EXPECT_FALSE(Shows(frmInstall->PrevBtn));
    EXPECT_TRUE(Shows(frmInstall->FinalLabel));
    // With no options in the package's Main settings, none of the three boxes is shown on the
    // Final page.
    for (TCheckBox* box : {frmInstall->Box1, frmInstall->Box2, frmInstall->Box3})
        EXPECT_FALSE(Shows(box));
    ExpectInstalled(true);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
    // Checked again after OK, to show that closing the window does not undo the installation.
    ExpectInstalled(true);
}

TEST_F(Flow, OneSetupTypeInstallsOnlyItsGroups) {
    TPackageContents contents;
    // One setup type that holds only group 1. It is checked on page 1, and the help group is left
    // out.
    contents.Setups = "Count=1\r\nSetup1=Обычная\r\nCmt1=Только программа\r\nGroups1=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(OpenAndKeep());
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(1), TWalk::Reached);
    ASSERT_EQ(frmInstall->SetupButtons.size(), 1u);
    EXPECT_TRUE(frmInstall->SetupButtons[0]->Checked);
    EXPECT_EQ(frmInstall->SetupButtons[0]->Caption(), "Обычная");
    EXPECT_TRUE(IsWindowEnabled(frmInstall->PrevBtn->Handle));
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    // help.txt belongs to group 2, which Groups1=1 leaves out, so ExpectInstalled is told false.
    ExpectInstalled(false);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

TEST_F(Flow, TheUsersOwnChoiceShowsTheGroupsAndAnUncheckedGroupIsLeftOut) {
    TPackageContents contents;
    // Custom=1 adds the user's own choice as a third radio button after the two named types.
    contents.Setups = "Count=2\r\nCustom=1\r\n"
                      "Setup1=Полная\r\nCmt1=Все компоненты\r\nGroups1=1,2\r\n"
                      "Setup2=Краткая\r\nCmt2=Только программа\r\nGroups2=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(OpenAndKeep());
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(1), TWalk::Reached);
    // Three rows of 80 pixels; the user's own choice last and not checked.
    const auto& radios = frmInstall->SetupButtons;
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_EQ(radios[0]->Top, 40);
    EXPECT_EQ(radios[1]->Top, 120);
    EXPECT_EQ(radios[2]->Top, 200);
    EXPECT_EQ(radios[2]->Caption(), "По выбору пользователя");
    EXPECT_TRUE(radios[0]->Checked);
    EXPECT_FALSE(radios[2]->Checked);

    ASSERT_TRUE(Click(radios[2]));
    // FSetupIndex -1 marks the user's own choice.
    ASSERT_EQ(Until([] { return frmInstall->FSetupIndex == -1; }), TWalk::Reached);
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(2), TWalk::Reached);
    TRxCheckListBox* box = frmInstall->CustomBox;
    ASSERT_EQ(box->Items.Count(), 2);
    EXPECT_EQ(box->Items[0], "Программа");
    // Item 0, the required group, is disabled so it cannot be unticked. Item 1 can be.
    EXPECT_FALSE(box->GetEnabledItem(0)) << "a required group can be unchecked";
    EXPECT_TRUE(box->GetEnabledItem(1));
    EXPECT_TRUE(box->GetChecked(0));
    EXPECT_TRUE(box->GetChecked(1));
    ClickGroupBox(1);
    EXPECT_FALSE(box->GetChecked(1));
    // Unticking item 1 clears GroupEntries[1].Selected at once.
    EXPECT_FALSE(GroupEntries[1].Selected);
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(false);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

TEST_F(Flow, NoToTheConfirmationGoesBackAndTheUsersOwnChoiceThenInstallsWhatItsPageShows) {
    TPackageContents contents;
    // The short type comes first this time, so it is checked and applied on the way to the
    // confirmation.
    contents.Setups = "Count=2\r\nCustom=1\r\n"
                      "Setup1=Краткая\r\nCmt1=Только программа\r\nGroups1=1\r\n"
                      "Setup2=Полная\r\nCmt2=Все компоненты\r\nGroups2=1,2\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(OpenAndKeep());
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(1), TWalk::Reached);
    {
        TAnswers no({TAnswers::Press(ConfirmCaption, "Нет")});
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_TRUE(no.AllAnswered());
    }
    ASSERT_EQ(UntilPage(1), TWalk::Reached);
    // Dest did not exist before, so its absence shows that Нет made nothing.
    EXPECT_FALSE(DirectoryExists(Dest)) << "No must not install";
    // The first setup type was applied on the way.
    EXPECT_TRUE(GroupEntries[0].Selected);
    EXPECT_FALSE(GroupEntries[1].Selected);

    // The user's own choice: what the Custom page shows ticked is installed, whatever the setup
    // type applied before left out.
    ASSERT_TRUE(Click(frmInstall->SetupButtons[2]));
    ASSERT_EQ(Until([] { return frmInstall->FSetupIndex == -1; }), TWalk::Reached);
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(2), TWalk::Reached);
    // The Custom page shows group 2 ticked although the short type had deselected it, and that
    // group is installed.
    EXPECT_TRUE(frmInstall->CustomBox->GetChecked(1));
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(true);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

// ---- the user's own choice after a setup type that leaves groups out ----

struct OwnChoiceCase {
    const char* Name;
    const char* SetupGroups; // of the setup type checked first, which the SetupType page applies
    std::vector<int> Clicks; // Custom page items clicked, in order
    bool Help;               // help.txt is to be installed; the required group always is
};
// Google Test prints a case by its name alone.
void PrintTo(const OwnChoiceCase& c, std::ostream* os) {
    *os << c.Name;
}

class OwnChoice : public Flow, public ::testing::WithParamInterface<OwnChoiceCase> {};

TEST_P(OwnChoice, InstallsWhatTheCustomPageShowsTicked) {
    const OwnChoiceCase& c = GetParam();
    TPackageContents contents;
    contents.Setups = std::string("Count=1\r\nCustom=1\r\nSetup1=Выборочная\r\nGroups1=") +
                      c.SetupGroups + "\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(OpenAndKeep());
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(1), TWalk::Reached);
    // The one setup type plus the user's own choice.
    ASSERT_EQ(frmInstall->SetupButtons.size(), 2u);
    ASSERT_TRUE(Click(frmInstall->SetupButtons[1]));
    ASSERT_EQ(Until([] { return frmInstall->FSetupIndex == -1; }), TWalk::Reached);
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(UntilPage(2), TWalk::Reached);
    TRxCheckListBox* box = frmInstall->CustomBox;
    EXPECT_TRUE(box->GetChecked(0));
    EXPECT_FALSE(box->GetEnabledItem(0));
    EXPECT_TRUE(box->GetChecked(1));
    // Item 0 is disabled, so clicking it changes nothing. Each click on item 1 toggles it: {1}
    // leaves the help unticked and {1, 1} ticks it again.
    for (int item : c.Clicks)
        ClickGroupBox(item);
    EXPECT_TRUE(box->GetChecked(0)) << "a required group was unticked";
    EXPECT_EQ(box->GetChecked(1), c.Help);
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(c.Help);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

// Groups "1" leaves the help out and "2" leaves the required group out. In every case the Custom
// page starts with both groups ticked.
INSTANTIATE_TEST_SUITE_P(
    AfterASetupType, OwnChoice,
    ::testing::Values(OwnChoiceCase{"UntouchedWithoutTheHelp", "1", {}, true},
                      OwnChoiceCase{"UntouchedWithoutTheRequiredGroup", "2", {}, true},
                      OwnChoiceCase{"UntickedWithoutTheRequiredGroup", "2", {1}, false},
                      OwnChoiceCase{"TickedAgainWithoutTheHelp", "1", {1, 1}, true},
                      OwnChoiceCase{"TickedAgainWithoutTheRequiredGroup", "2", {1, 1}, true},
                      OwnChoiceCase{"TheRequiredGroupClicked", "2", {0}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Flow, ALongTitleNamesTheLogAndTheUninstallEntryAsTheTitleLabelShowsIt) {
    // "Кеструм " is followed by repeated "Тест " until the string reaches 250, and then it is cut
    // to exactly 250.
    Title = "Кеструм ";
    while (Title.size() < 250)
        Title += "Тест ";
    Title.resize(250);
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(OpenAndKeep());
    // The title label shows only the first 200, and the log's title line is expected to be that
    // same cut form.
    const std::string shown = Title.substr(0, 200);
    EXPECT_EQ(frmInstall->Title->Caption(), shown);
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(true);
    TStringList log;
    log.LoadFromFile(File("install.log"));
    ASSERT_GE(log.Count(), 2);
    // The second line of install.log, at index 1, holds the cut title.
    EXPECT_EQ(log.Get(1), shown);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

TEST_F(Flow, AFolderThatDoesNotExistYetIsMadeOnlyAfterYes) {
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    // Dest must not exist before the wizard opens, so its absence after Нет shows that nothing
    // made it.
    ASSERT_FALSE(DirectoryExists(Dest));
    ASSERT_TRUE(OpenAndKeep());
    {
        TAnswers no({TAnswers::Press(ConfirmCaption, "Нет")});
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_TRUE(no.AllAnswered());
    }
    // Without setup types and with the Start page shown, No returns to it.
    ASSERT_EQ(UntilPage(0), TWalk::Reached);
    // Here Нет does not end the program.
    EXPECT_FALSE(Application.Terminated);
    EXPECT_FALSE(DirectoryExists(Dest));
    EXPECT_TRUE(IsWindowEnabled(frmInstall->NextBtn->Handle));

    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(true);
    TStringList log;
    log.LoadFromFile(File("install.log"));
    // The log records the folder as "Dir=" followed by its path.
    EXPECT_THAT(log.Items, Contains("Dir=" + Dest));
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

TEST_F(Flow, TheFolderTypedIsWhereTheFilesGo) {
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(OpenAndKeep());
    const std::string other = dir.Path + "Другая папка";
    ASSERT_TRUE(DialogAnswerer::TypeText(frmInstall->DirEdits[0]->Handle, other));
    // The wizard's folder list follows the typed edit; Until waits for entry 0 to match.
    ASSERT_EQ(Until([&] { return DirPaths->Get(0) == other; }), TWalk::Reached);
    // Dest is updated so that ExpectInstalled looks in the typed folder.
    Dest = other;
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(true);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

TEST_F(Flow, TheConfirmationClosedByItsCloseBoxDoesNotStartTheInstallation) {
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(OpenAndKeep());
    {
        // This handler closes the box by its close box instead of a button, and returning true
        // counts the box as answered.
        TAnswers closed({{ConfirmCaption, [](HWND w, const SeenDialog&) {
                              DialogAnswerer::Close(w);
                              return true;
                          }}});
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_TRUE(closed.AllAnswered());
    }
    ASSERT_EQ(UntilPage(0), TWalk::Reached);
    EXPECT_FALSE(frmInstall->FRunning);
    EXPECT_TRUE(Shows(frmInstall->NextBtn));
    ExpectNothingInstalled();
    // The Process page's labels were never shown: nothing started.
    EXPECT_FALSE(frmInstall->CLabel->Visible);
}

// ---- the Start page's skip rules ----

struct SkipCase {
    const char* Name;
    // The value written as SkipDirDialog.
    int Mode;
    // When true, the package gets one setup type.
    bool SetupTypes;
    // The state of the folder before the wizard opens.
    enum { Exists, Missing, Impossible } Folder;
    // What follows the warning: the SetupType page, or the folder message and the end.
    const char* Message; // null: the SetupType page
};
void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.Name;
}

class SkipFolders : public Flow, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipFolders, AfterTheWarning) {
    const SkipCase& c = GetParam();
    TPackageContents contents;
    contents.Main = "";
    std::string folder = Dest;
    if (c.Folder == SkipCase::Exists)
        CreateDirectoryA(Dest.c_str(), nullptr);
    if (c.Folder == SkipCase::Impossible) {
        // Below a file no folder can be made.
        folder = dir.Write("a file", "x") + "\\Программа";
        Dest = folder;
    }
    // The mode goes into SkipDirDialog, and this folder is the only one asked for.
    contents.AskDirs = "Count=1\r\nSkipDirDialog=" + std::to_string(c.Mode) + "\r\nDir1=" + folder +
                       "\r\nMacro1=1\r\n";
    if (c.SetupTypes)
        contents.Setups = "Count=1\r\nSetup1=Обычная\r\nGroups1=1,2\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    // Without a message, the Start page is passed over and the wizard opens at page 1.
    if (!c.Message) {
        ASSERT_TRUE(OpenAndKeep());
        ASSERT_EQ(UntilPage(1), TWalk::Reached);
        // No way back to a Start page that is passed over, until the manager moves again.
        EXPECT_FALSE(IsWindowEnabled(frmInstall->PrevBtn->Handle));
        // Cancel here: nothing is installed and the unpacked files go.
        TAnswers yes({TAnswers::Command(ConfirmCaption, IDYES)});
        // CancelBtn2 is the cancel button used on page 1.
        ASSERT_TRUE(Click(frmInstall->CancelBtn2));
        ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
        ASSERT_TRUE(yes.AllAnswered());
        EXPECT_EQ(yes.Wait()[0].Message, "Прервать установку программы?");
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, RegKey));
        EXPECT_FALSE(FileExists(File("app.exe")));
        ExpectUnpackedFilesGone();
        return;
    }
    TAnswers message({TAnswers::Press("Ошибка", "OK")});
    ASSERT_TRUE(OpenAndKeep());
    // Ended means the program ended after the message. The condition never holds, so Reached is
    // ruled out.
    EXPECT_EQ(Until([] { return false; }), TWalk::Ended);
    ASSERT_TRUE(message.AllAnswered());
    EXPECT_THAT(message.Wait()[0].Texts, Contains("Папка " + folder + c.Message));
    EXPECT_EQ(Page(), 0);
    ExpectNothingInstalled();
    ExpectUnpackedFilesGone();
}

// Mode 1 with a missing but creatable folder, and mode 2 with an existing one, pass over the Start
// page. Mode 2 with a missing folder, and mode 1 with a folder that cannot be made, show the error
// and end.
INSTANTIATE_TEST_SUITE_P(
    Rules, SkipFolders,
    ::testing::Values(SkipCase{"CreatableFolder", 1, true, SkipCase::Missing, nullptr},
                      SkipCase{"ExistingFolder", 2, true, SkipCase::Exists, nullptr},
                      SkipCase{"MissingFolder", 2, true, SkipCase::Missing,
                               " не существует. Установка невозможна."},
                      SkipCase{"ImpossibleFolder", 1, true, SkipCase::Impossible,
                               " не существует и ее нельзя создать. Установка невозможна."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Flow, NoWithoutSetupTypesEndsTheProgramWhenTheStartPageIsNotTheUsual) {
    TPackageContents contents;
    // A mode that does not pass over the Start page.
    contents.AskDirs = "Count=1\r\nSkipDirDialog=3\r\nDir1=" + Dest + "\r\nMacro1=1\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(OpenAndKeep());
    EXPECT_EQ(Page(), 0);
    TAnswers no({TAnswers::Press(ConfirmCaption, "Нет")});
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    // Нет ends the program here. With the Start page shown as usual,
    // AFolderThatDoesNotExistYetIsMadeOnlyAfterYes returns to that page instead.
    EXPECT_EQ(Until([] { return false; }), TWalk::Ended);
    ASSERT_TRUE(no.AllAnswered());
    ExpectNothingInstalled();
    ExpectUnpackedFilesGone();
}

// ---- Break and close requests while the files are unpacked ----

struct BreakCase {
    const char* Name;
    bool ByCloseBox; // the window's close box instead of the Break button
    int Answer;      // IDYES or IDNO to "Прервать установку программы?"
};
void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.Name;
}

class BreakRun : public Flow, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakRun, DuringTheUnpacking) {
    const BreakCase& c = GetParam();
    TPackageContents contents;
    // The help file is on the disk already: its group asks before replacing it, in the middle
    // of the unpacking.
    contents.HelpGroupMode = "AskOverwrite";
    contents.HelpText = "new help";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    CreateDirectoryA(Dest.c_str(), nullptr);
    // An old help file in place brings the overwrite question up in the middle of the unpacking.
    dir.Write("Программа\\help.txt", "old help");
    ASSERT_TRUE(OpenAndKeep());
    // The handles are read before Next, because the answer handler runs during the unpacking and
    // uses them.
    HWND window = frmInstall->Handle;
    HWND breakBtn = frmInstall->BreakBtn->Handle;
    // Yes to the overwrite question, and at once the Break (or the close box): it is handled
    // when the unpacking next lets the window's messages through.
    TAnswers answers({TAnswers::Press(ConfirmCaption, "Да"),
                      {OverwriteCaption,
                       [&](HWND w, const SeenDialog&) {
                           // The Break click or close is posted, not sent, so it waits in the
                           // queue until the unpacking lets messages through. Pressing Да is the
                           // handler's result.
                           const bool pressed = DialogAnswerer::PressButton(w, "Да");
                           if (c.ByCloseBox)
                               PostMessageW(window, WM_CLOSE, 0, 0);
                           else
                               PostMessageW(breakBtn, BM_CLICK, 0, 0);
                           return pressed;
                       }},
                      TAnswers::Command(ConfirmCaption, c.Answer)});
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    // The walk is Ended if the program stops before page 4, and Reached otherwise.
    const TWalk walk = Until([] { return Page() == 4; });
    ASSERT_TRUE(answers.AllAnswered());
    EXPECT_EQ(answers.Wait()[2].Message, "Прервать установку программы?");
    if (c.Answer == IDYES) {
        // The run is rolled back and the program ends.
        EXPECT_EQ(walk, TWalk::Ended);
        EXPECT_TRUE(InstallRun.FCancelled);
        EXPECT_TRUE(Shows(frmInstall->AskDisk));
        // During the rollback the AskDisk label shows the undo caption.
        EXPECT_EQ(frmInstall->AskDisk->Caption(), "Отмена сделанных изменений...");
        // The rollback restores the old help and removes app.exe, the log, the registry key and
        // the uninstall entry.
        EXPECT_EQ(TempDir::Read(File("help.txt")), "old help");
        EXPECT_FALSE(FileExists(File("app.exe")));
        EXPECT_FALSE(FileExists(File("install.log")));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, RegKey));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallEntryKey(UKey)));
        ExpectUnpackedFilesGone();
        return;
    }
    ASSERT_EQ(walk, TWalk::Reached);
    EXPECT_FALSE(InstallRun.FCancelled);
    // After Нет the run continues, so the overwrite that was answered Да goes through.
    EXPECT_EQ(TempDir::Read(File("help.txt")), "new help");
    ExpectInstalled(true);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

// The Break button and the close box, each with both answers.
INSTANTIATE_TEST_SUITE_P(Requests, BreakRun,
                         ::testing::Values(BreakCase{"BreakYes", false, IDYES},
                                           BreakCase{"BreakNo", false, IDNO},
                                           BreakCase{"CloseYes", true, IDYES},
                                           BreakCase{"CloseNo", true, IDNO}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
