// The Final page's options and what the window does when it closes; the cancel buttons of the
// first pages. The restart itself is never chosen here: in the shared Wine prefix it would end
// the Wine session of every test.
#include "WizardFixture.h"

#include "../common/PendingRenames.h"
#include "WideText.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// This is the caption of the window that shows the readme; the tests answer it with Закрыть.
const char* const ReadmeCaption = "Просмотр информационного файла";
// The marker file with this name sits beside the installer. While it is there, Cancel ends without
// asking, as the DeveloperMarker case checks.
const char DeveloperSign[] = "Developer sign file -- Gorvel Tranik is the developer";

class Final : public WizardFixture {
protected:
    // Builds the package, opens the wizard and presses Next, with Да ready for the confirmation,
    // so the installation runs to page 4. UnpackDir is taken from the run right after Open, so
    // later checks know where the files were unpacked.
    void InstallToFinalPage(const TPackageContents& contents) {
        ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
        ASSERT_TRUE(Open());
        UnpackDir = InstallRun.InstallDatDir;
        // The answerer is made before the click so that it is already watching when the
        // confirmation appears.
        TAnswers confirm({TAnswers::Press(ConfirmCaption, "Да")});
        ASSERT_TRUE(Click(frmInstall->NextBtn));
        ASSERT_EQ(UntilPage(4), TWalk::Reached);
        ASSERT_TRUE(confirm.AllAnswered());
        // On page 4 FFinished is set and the timer that blinks the heading is running.
        EXPECT_TRUE(frmInstall->FFinished);
        EXPECT_TRUE(frmInstall->ColorTimer->Enabled);
    }
    // A person's click on an option box, waited for until it shows the change.
    static void Toggle(TCheckBox* box) {
        // The state is read before the click, so a click that changes nothing makes the Until fail
        // rather than pass at once.
        const bool before = box->Checked;
        ASSERT_TRUE(Click(box));
        ASSERT_EQ(Until([&] { return box->Checked != before; }), TWalk::Reached);
    }
    // Each failure message carries the caption, so the failing box can be told apart.
    static void ExpectBox(TCheckBox* box, const std::string& caption, bool checked) {
        EXPECT_TRUE(Shows(box)) << caption;
        EXPECT_EQ(box->Caption(), caption);
        EXPECT_EQ(box->Checked, checked) << caption;
    }
};

TEST_F(Final, TheReadmeIsShownWhenTheWindowClosesAndAnUncheckedProgramIsNotStarted) {
    TPackageContents contents;
    // All three options are asked for. The readme and program boxes start checked, while the
    // restart box starts unchecked.
    contents.Main = "ReadmeView=1\r\nReadmeFile=2\r\nRunApp=1\r\nRunFile=1\r\nRestartWindows=1\r\n";
    contents.HelpText = "Первая строка справки\r\nВторая строка";
    ASSERT_NO_FATAL_FAILURE(InstallToFinalPage(contents));
    ExpectBox(frmInstall->Box1, "Просмотреть информационный файл", true);
    ExpectBox(frmInstall->Box2, "Запустить установленную программу", true);
    ExpectBox(frmInstall->Box3, "Перезапустить Windows", false);
    // Tags 1, 2 and 3 stand for readme, program and restart. In the restart-only test Box1 carries
    // Tag 3, so the tag follows the option, not the box's place.
    EXPECT_EQ(frmInstall->Box1->Tag, 1);
    EXPECT_EQ(frmInstall->Box2->Tag, 2);
    EXPECT_EQ(frmInstall->Box3->Tag, 3);
    EXPECT_TRUE(frmInstall->Box1->Focused());
    // Unchecking the program box here is what leaves IniRunApp false at the end.
    ASSERT_NO_FATAL_FAILURE(Toggle(frmInstall->Box2));
    ASSERT_FALSE(frmInstall->Box3->Checked);

    TAnswers readme({TAnswers::Press(ReadmeCaption, "Закрыть")});
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    ASSERT_TRUE(readme.AllAnswered());
    // The readme window's texts include the help text's second line, so more than its first line
    // is shown.
    EXPECT_THAT(readme.Wait()[0].Texts, Contains(HasSubstr("Вторая строка")));
    // Closing the window stops the heading's blinking timer.
    EXPECT_FALSE(frmInstall->ColorTimer->Enabled);
    EXPECT_FALSE(IniRunApp);
    ExpectInstalled(true);
    ExpectUnpackedFilesGone();
}

TEST_F(Final, TheCloseBoxOnTheFinalPageRunsTheOptionsAsOKDoes) {
    TPackageContents contents;
    contents.Main = "ReadmeView=1\r\nReadmeFile=2\r\n";
    ASSERT_NO_FATAL_FAILURE(InstallToFinalPage(contents));
    ExpectBox(frmInstall->Box1, "Просмотреть информационный файл", true);
    EXPECT_FALSE(Shows(frmInstall->Box2));
    EXPECT_FALSE(Shows(frmInstall->Box3));
    // The heading blinks in lime and the window's text colour.
    TLabel* heading = frmInstall->FinalLabel;
    // Both colours must be seen in turn, which happens only while the timer keeps switching them.
    EXPECT_EQ(Until([&] { return heading->Font.Color() == clLime; }), TWalk::Reached);
    EXPECT_EQ(Until([&] { return heading->Font.Color() == clWindowText; }), TWalk::Reached);
    TAnswers readme({TAnswers::Press(ReadmeCaption, "Закрыть")});
    // The message is posted, so the window handles it during the Until below, as it would a click
    // on the close box.
    PostMessageW(frmInstall->Handle, WM_CLOSE, 0, 0);
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    ASSERT_TRUE(readme.AllAnswered());
    // No HelpText is set here, yet the readme shown still has text that contains "help".
    EXPECT_THAT(readme.Wait()[0].Texts, Contains(HasSubstr("help")));
    ExpectUnpackedFilesGone();
}

TEST_F(Final, TheRestartAloneIsOfferedCheckedAndUncheckedItDoesNothing) {
    TPackageContents contents;
    contents.Main = "RestartWindows=1\r\n";
    ASSERT_NO_FATAL_FAILURE(InstallToFinalPage(contents));
    // When restart is the only option it takes Box1 and starts checked. Beside the other options
    // it is Box3 and starts unchecked.
    ExpectBox(frmInstall->Box1, "Перезапустить Windows", true);
    EXPECT_EQ(frmInstall->Box1->Tag, 3);
    EXPECT_FALSE(Shows(frmInstall->Box2));
    ASSERT_NO_FATAL_FAILURE(Toggle(frmInstall->Box1));
    // Never close with the restart chosen: it would end the Wine session.
    ASSERT_FALSE(frmInstall->Box1->Checked);
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    // IniRestartWindows stays false because the box was unchecked when OK was pressed.
    EXPECT_FALSE(IniRestartWindows);
    ExpectInstalled(true);
}

// The replacements for the next start that the test's own run queued are taken out at its end.
class ForgetRenamesBelow {
public:
    // Keeps the folder for the destructor. The destructor also runs when a fatal assertion returns
    // from the test early, so the queued renames are forgotten either way.
    explicit ForgetRenamesBelow(std::string folder) : FFolder(std::move(folder)) {}
    ~ForgetRenamesBelow() { ForgetPendingRenames(ToWide(FFolder)); }
    // Copying is deleted so that exactly one object forgets the renames, and only once.
    ForgetRenamesBelow(const ForgetRenamesBelow&) = delete;
    ForgetRenamesBelow& operator=(const ForgetRenamesBelow&) = delete;

private:
    std::string FFolder;
};

TEST_F(Final, AFileLeftForTheNextStartHidesTheProgramAndAsksForTheRestart) {
    // Declared first, so it is destroyed last, after everything else in the test.
    ForgetRenamesBelow forget(dir.Path);
    TPackageContents contents;
    contents.Main = "ReadmeView=1\r\nReadmeFile=2\r\nRunApp=1\r\nRunFile=1\r\n";
    // AppAtReboot makes the program's file one whose replacement may be left for the next start.
    contents.AppAtReboot = "1";
    // The program's file is there and in use while the installation runs.
    CreateDirectoryA(Dest.c_str(), nullptr);
    dir.Write("Программа\\app.exe", "old app");
    // A share mode of 0 holds the file exclusively, so the installer cannot overwrite app.exe and
    // has to queue the replacement.
    HANDLE inUse = CreateFileA(File("app.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    ASSERT_NO_FATAL_FAILURE(InstallToFinalPage(contents));
    // The handle is closed only after page 4 is reached, so by then the replacement has been
    // queued rather than done.
    CloseHandle(inUse);
    EXPECT_TRUE(InstallRun.RebootNeeded);
    ExpectBox(frmInstall->Box1, "Просмотреть информационный файл", true);
    // The program box is hidden despite RunApp=1, because its replacement still waits for the
    // restart.
    EXPECT_FALSE(Shows(frmInstall->Box2)) << "the program is offered before the restart";
    EXPECT_FALSE(Shows(frmInstall->Box3));
    ASSERT_EQ(InstallRun.PendingRenames.Count(), 1);
    const std::string pending = InstallRun.PendingRenames.Get(0);

    // The readme first, then the question; "Нет" leaves the restart to the user.
    TAnswers answers(
        {TAnswers::Press(ReadmeCaption, "Закрыть"), TAnswers::Press(ConfirmCaption, "Нет")});
    ASSERT_TRUE(Click(frmInstall->NextBtn));
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    ASSERT_TRUE(answers.AllAnswered());
    EXPECT_THAT(answers.Wait()[1].Texts,
                Contains("Для правильной работы установленной программы необходимо произвести "
                         "перезагрузку компьютера. Выполнить ее сейчас?"));
    // The old file stays in place, and the new program's text waits in the pending file.
    EXPECT_EQ(TempDir::Read(File("app.exe")), "old app");
    EXPECT_EQ(TempDir::Read(pending), "MZ app");
}

// ---- the cancel buttons of the first pages ----

struct CancelCase {
    // The name serves as the test name suffix and in failure output.
    const char* Name;
    bool Marker; // the developer's marker file beside the installer
    int Answer;  // to the question, when it is asked
};
// Google Test prints a case by its name alone in failure messages.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.Name;
}

class CancelButton : public Final, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The marker is removed after every case, so one case's marker cannot make a later test's
    // Cancel skip its question.
    void TearDown() override {
        DeleteFileA((GetProgramDir() + DeveloperSign).c_str());
        Final::TearDown();
    }
};

TEST_P(CancelButton, OnTheStartPage) {
    const CancelCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    if (c.Marker)
        TempDir::ReadOpen(CreateFileA((GetProgramDir() + DeveloperSign).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(Open());
    UnpackDir = InstallRun.InstallDatDir;
    if (c.Marker) {
        // If a Подтверждение box appears it is answered with Нет. Found being false shows that no
        // question was asked.
        DialogAnswerer none("Подтверждение", IDNO);
        ASSERT_TRUE(Click(frmInstall->CancelBtn));
        ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
        EXPECT_FALSE(none.Finish().Found) << "asked although the marker is there";
    } else {
        // Command answers with a command id directly instead of pressing a button by its caption.
        TAnswers answer({TAnswers::Command(ConfirmCaption, c.Answer)});
        ASSERT_TRUE(Click(frmInstall->CancelBtn));
        ASSERT_TRUE(answer.AllAnswered());
        EXPECT_EQ(answer.Wait()[0].Message, "Прервать установку программы?");
        // After Нет the wizard stays up and the run is not cancelled. The test then installs fully
        // to show the wizard still works.
        if (c.Answer == IDNO) {
            // The wizard stays, and goes on to install.
            EXPECT_TRUE(frmInstall->Visible);
            EXPECT_FALSE(InstallRun.FCancelled);
            TAnswers confirm({TAnswers::Press(ConfirmCaption, "Да")});
            ASSERT_TRUE(Click(frmInstall->NextBtn));
            ASSERT_EQ(UntilPage(4), TWalk::Reached);
            ExpectInstalled(true);
            return;
        }
        ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    }
    // Both the Да answer and the marker case reach this point.
    EXPECT_TRUE(InstallRun.FCancelled);
    EXPECT_FALSE(frmInstall->FFinished);
    ExpectNothingInstalled();
    ExpectUnpackedFilesGone();
}

TEST_F(Final, ACancelOnceAskedForStaysAskedForWhateverIsAnsweredLater) {
    ASSERT_NO_FATAL_FAILURE(MakePackage({}));
    ASSERT_TRUE(Open());
    UnpackDir = InstallRun.InstallDatDir;
    // As after a cancel at a volume prompt.
    InstallRun.FCancelled = true;
    TAnswers no({TAnswers::Command(ConfirmCaption, IDNO)});
    ASSERT_TRUE(Click(frmInstall->CancelBtn));
    ASSERT_TRUE(no.AllAnswered());
    // Answering Нет does not clear FCancelled. The wizard still closes and nothing is installed.
    EXPECT_TRUE(InstallRun.FCancelled);
    ASSERT_EQ(Until([] { return !frmInstall->Visible; }), TWalk::Reached);
    ExpectNothingInstalled();
    ExpectUnpackedFilesGone();
}

// The name lambda gives the suffixes Yes, No and DeveloperMarker.
INSTANTIATE_TEST_SUITE_P(Answers, CancelButton,
                         ::testing::Values(CancelCase{"Yes", false, IDYES},
                                           CancelCase{"No", false, IDNO},
                                           CancelCase{"DeveloperMarker", true, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
