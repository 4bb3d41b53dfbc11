// The wizard's page flows, driven from outside as a person clicks through them.
#include <windows.h>

#include "E2EFixture.h"

#include "FileUtil.h"
#include "MainForm.h"
#include "SysUtils.h"

#include <shlobj.h>

namespace e2e {
namespace {

using namespace installer;
using ::testing::Contains;

TEST_F(E2E, WithoutSetupTypesTheFolderPageLeadsToTheInstallationOfEverything) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    EXPECT_FALSE(Session->WizardControlEnabled(PrevText));
    ASSERT_FALSE(DirectoryExists(Dest));
    ASSERT_TRUE(Session->PressWizard(NextText));
    const SeenDialog ready = Session->Answer(ConfirmCaption, IDYES);
    ASSERT_TRUE(ready.Pressed);
    EXPECT_THAT(ready.Texts, Contains(ReadyText));
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
    ExpectInstalled({1, 2, 3});
}

TEST_F(E2E, NoToTheConfirmationMakesNoFolderAndTheCancelLeavesNothing) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->Answer(ConfirmCaption, IDNO).Pressed);
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    EXPECT_TRUE(Session->WizardControlEnabled(NextText));
    EXPECT_FALSE(DirectoryExists(Dest));
    // The cancel asks first: No keeps the wizard, Yes ends it.
    ASSERT_TRUE(Session->PressWizard(CancelText));
    const SeenDialog question = Session->Answer(ConfirmCaption, IDNO);
    ASSERT_TRUE(question.Pressed);
    EXPECT_THAT(question.Texts, Contains(BreakQuestion));
    ASSERT_NO_FATAL_FAILURE(CancelOnTheStartPage());
}

// Setup types: which radio button the person picks and what gets installed.
struct SetupCase {
    const char* Name;
    std::vector<TScriptOptions::TSetup> Setups;
    const char* Pick; // nullptr: the first, as checked
    std::set<int> Installed;
};

class SetupTypes : public E2E, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupTypes, TheChosenSetupTypeInstallsItsGroupsOnly) {
    const SetupCase& c = GetParam();
    TScriptOptions o;
    o.Setups = c.Setups;
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->WaitForPage(pgSetupType));
    const SeenDialog page = WindowDriver::Read(Session->Wizard());
    int radios = 0;
    for (const SeenControl& control : page.Controls)
        if (control.ClassName == "TRadioButton" && control.Visible)
            ++radios;
    EXPECT_EQ(radios, static_cast<int>(c.Setups.size()));
    if (c.Pick) {
        ASSERT_TRUE(WindowDriver::SetCheck(Session->Wizard(), c.Pick, true));
    }
    EXPECT_TRUE(Session->WizardControlEnabled(PrevText));
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(c.Installed);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, SetupTypes,
    ::testing::Values(SetupCase{"One", {{"Обычная", "1,3"}}, nullptr, {1, 3}},
                      SetupCase{"SeveralTheFirst",
                                {{"Полная", "1,2,3"}, {"Краткая", "1,2"}, {"Малая", "1"}},
                                nullptr,
                                {1, 2, 3}},
                      SetupCase{"SeveralTheLast",
                                {{"Полная", "1,2,3"}, {"Краткая", "1,2"}, {"Малая", "1"}},
                                "Малая",
                                {1}}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.Name); });

// The user's own choice after the setup type checked first, which the SetupType page applies: what
// the Custom page shows ticked is installed, the required group always.
struct OwnChoiceCase {
    const char* Name;
    const char* SetupGroups;
    std::vector<int> Presses; // Custom page items a person presses the space bar on, in order
    std::set<int> Installed;
};
void PrintTo(const OwnChoiceCase& c, std::ostream* os) {
    *os << c.Name;
}

class OwnChoice : public E2E, public ::testing::WithParamInterface<OwnChoiceCase> {};

TEST_P(OwnChoice, InstallsWhatTheCustomPageShowsTicked) {
    const OwnChoiceCase& c = GetParam();
    TScriptOptions o;
    o.Setups = {{"Выборочная", c.SetupGroups}};
    o.Custom = true;
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->WaitForPage(pgSetupType));
    ASSERT_TRUE(WindowDriver::SetCheck(Session->Wizard(), OwnChoiceText, true));
    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->WaitForPage(pgCustom));
    HWND list = WindowDriver::Control(Session->Wizard(), WizardIds::CustomBox);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(WindowDriver::ListItems(list),
              (std::vector<std::string>{"Основа", "Справка", "Примеры"}));
    // Space on the selected item ticks or unticks it, as a person does with the keyboard.
    for (int item : c.Presses) {
        ASSERT_TRUE(WindowDriver::SelectItem(list, item));
        WindowDriver::PostKeyTo(list, VK_SPACE);
        ASSERT_TRUE(WindowDriver::Settle(list));
    }
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled(c.Installed);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, OwnChoice,
    ::testing::Values(OwnChoiceCase{"AfterEveryGroupOneUnticked", "1,2,3", {1}, {1, 3}},
                      OwnChoiceCase{"UntouchedAfterOneGroup", "2", {}, {1, 2, 3}},
                      OwnChoiceCase{"UntickedAfterOneGroup", "2", {1}, {1, 3}},
                      OwnChoiceCase{"TickedAgainAfterOneGroup", "2", {2, 2}, {1, 2, 3}},
                      OwnChoiceCase{"TheRequiredGroupPressedAfterOneGroup", "2", {0}, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<OwnChoiceCase>& info) {
        return std::string(info.param.Name);
    });

// A title of 250 characters: the title label, the uninstall log and the uninstall entry hold its
// first 200, and the uninstaller asks about those.
TEST_F(E2E, ALongTitleIsNamedAsTheTitleLabelShowsIt) {
    while (Title.size() < 250)
        Title += " Длинное название";
    Title.resize(250);
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    HWND label = WindowDriver::Control(Session->Wizard(), WizardIds::Title);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(WindowDriver::Text(label), ShownTitle());
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled({1, 2, 3});

    TProgram kestrum =
        TProgram::Start(Dest + "Kestrum.exe", "\"" + Dest + "install.log\"", dir.Path);
    ASSERT_TRUE(kestrum.Started());
    WindowDriver driver(kestrum);
    HWND box = driver.WaitForWindow(MessageBoxClass, ConfirmCaption);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowDriver::Read(box).Message,
              "Вы действительно хотите удалить приложение\n\r\"" + ShownTitle() + "\" ?");
    ASSERT_TRUE(WindowDriver::Press(box, IDNO));
    EXPECT_EQ(kestrum.WaitForExit(), 0u);
}

// The Start page's skip rules: with every folder there or possible, the page is passed over;
// otherwise the folder message ends the program.
TEST_F(E2E, SkipRuleOneWithAFolderThatCanBeMadePassesTheFolderPageOver) {
    TScriptOptions o;
    o.SkipDirDialog = 1;
    o.Setups = {{"Полная", "1,2,3"}};
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgSetupType));
    // No way back to a page that is passed over.
    EXPECT_FALSE(Session->WizardControlEnabled(PrevText));
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled({1, 2, 3});
}

TEST_F(E2E, SkipRuleTwoWithEveryFolderThereShowsTheSetupTypesFirst) {
    TScriptOptions o;
    o.SkipDirDialog = 2;
    o.Setups = {{"Полная", "1,2,3"}};
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, ExcludeTrailingBackslash(Dest).c_str(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));

    ASSERT_TRUE(Session->WaitForPage(pgSetupType));
    ASSERT_NO_FATAL_FAILURE(InstallFromHere());
    ExpectInstalled({1, 2, 3});
}

struct RefusedCase {
    const char* Name;
    int Mode;
    bool Impossible; // a folder below a file: it can never be made
    const char* Tail;
};

class SkipRuleRefused : public E2E, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SkipRuleRefused, TheFolderMessageEndsTheProgramWithNothingLeft) {
    const RefusedCase& c = GetParam();
    TScriptOptions o;
    o.SkipDirDialog = c.Mode;
    o.Setups = {{"Полная", "1,2,3"}};
    if (c.Impossible) {
        dir.Write("файл", "");
        o.Folder = dir.Path + "файл\\Программа";
    }
    const std::string folder = o.Folder.empty() ? ExcludeTrailingBackslash(Dest) : o.Folder;
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    const SeenDialog message = Session->Answer(ErrorCaption, IDOK);
    ASSERT_TRUE(message.Found);
    EXPECT_THAT(message.Texts, ::testing::Contains("Папка " + folder + c.Tail));
    EXPECT_TRUE(message.Pressed);
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    E2E, SkipRuleRefused,
    ::testing::Values(RefusedCase{"OneCannotMakeIt", 1, true,
                                  " не существует и ее нельзя создать. Установка невозможна."},
                      RefusedCase{"TwoMissing", 2, false, " не существует. Установка невозможна."}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

TEST_F(E2E, ADeclinedLicenceEndsTheProgramBeforeAnyPage) {
    TScriptOptions o;
    o.Licence = true;
    ASSERT_TRUE(Start(o));
    const SeenDialog licence = Session->Answer(LicenceCaption, DeclineText);
    ASSERT_TRUE(licence.Found);
    EXPECT_EQ(licence.ClassName, LicenceClass);
    EXPECT_TRUE(licence.Pressed);
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    EXPECT_EQ(Session->Driver.Find(TWindowQuery{WizardClass, "", false}), nullptr);
    ExpectNothingLeft();
}

TEST_F(E2E, AnAcceptedLicenceLeadsToTheFolderPage) {
    TScriptOptions o;
    o.Licence = true;
    ASSERT_TRUE(Start(o));
    // The licence's text is the RTF's, read back from its rich edit.
    const SeenDialog licence = Session->Answer(LicenceCaption, AcceptText);
    ASSERT_TRUE(licence.Pressed);
    EXPECT_THAT(licence.Texts, Contains(::testing::StartsWith("Условия")));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_NO_FATAL_FAILURE(CancelOnTheStartPage());
}

// A damaged script's licence that is no file of the unpacked folder (a device or a path out of
// it): no licence is shown, the wizard comes as without one, and its cancel leaves nothing.
struct LicenceCase {
    const char* Name;
    const char* Licence;
};
void PrintTo(const LicenceCase& c, std::ostream* os) {
    *os << c.Licence;
}

class NoLicenceFile : public E2E, public ::testing::WithParamInterface<LicenceCase> {};

TEST_P(NoLicenceFile, TheWizardComesAsWithoutALicence) {
    // What a path out of the unpacked folder (in TEMP) would reach.
    const std::string outside = dir.Write("outside.rtf", "{\\rtf1 outside}");
    TScriptOptions o;
    o.DamagedLicence = GetParam().Licence;
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_NO_FATAL_FAILURE(CancelOnTheStartPage());
    EXPECT_TRUE(FileExists(outside));
}

INSTANTIATE_TEST_SUITE_P(
    E2E, NoLicenceFile,
    ::testing::Values(LicenceCase{"Con", "CON"}, LicenceCase{"ConWithExtension", "con.txt"},
                      LicenceCase{"ConWithABlank", "Con .rtf"}, LicenceCase{"Nul", "NUL"},
                      LicenceCase{"Aux", "aux.rtf"}, LicenceCase{"Prn", "PRN"},
                      LicenceCase{"Com1", "COM1"}, LicenceCase{"Lpt9", "LPT9.txt"},
                      LicenceCase{"ConOut", "CONOUT$"},
                      LicenceCase{"OutOfTheFolder", "..\\..\\outside.rtf"},
                      LicenceCase{"OutOfTheFolderBySlashes", "../../outside.rtf"}),
    [](const ::testing::TestParamInfo<LicenceCase>& info) { return std::string(info.param.Name); });

// Break while the files are unpacked: Yes rolls everything back, No lets the installation go on.
class Break : public E2E, public ::testing::WithParamInterface<bool> {};

TEST_P(Break, DuringTheUnpacking) {
    const bool yes = GetParam();
    TScriptOptions o;
    o.Gate = true;
    TGate gate(Name);
    ASSERT_TRUE(Start(o));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->Answer(ConfirmCaption, IDYES).Pressed);
    ASSERT_TRUE(gate.WaitReached());
    EXPECT_EQ(Session->Page(), pgProcess);
    ASSERT_TRUE(WindowDriver::Press(Session->Wizard(), BreakText));
    const SeenDialog question = Session->Answer(ConfirmCaption, yes ? IDYES : IDNO);
    gate.Open();
    ASSERT_TRUE(question.Pressed);
    EXPECT_THAT(question.Texts, Contains(BreakQuestion));
    if (yes) {
        ASSERT_NO_FATAL_FAILURE(ExpectEnded());
        ExpectNothingLeft();
    } else {
        ASSERT_NO_FATAL_FAILURE(FinishWithOK());
        ExpectInstalled({1, 2, 3});
        EXPECT_EQ(TempDir::Read(Dest + "gate.bin").size(), 4u << 20);
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, Break, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Yes" : "No");
                         });

} // namespace
} // namespace e2e
