// The wizard's rules that need no window.
#include <windows.h>

#include "FileUtil.h"
#include "Globals.h"
#include "MainForm.h"
#include "PackageNames.h"
#include "ReadINI.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* In;
    const char* Out;
};

TEST(FolderLabel, BlankAsksForANameAndAColonIsAddedOnlyWhenThereIsNone) {
    const TextCase cases[] = {
        {"", "Введите название каталога:"},           {"   ", "Введите название каталога:"},
        {"Каталог программы", "Каталог программы:"},  {"Каталог: программы", "Каталог: программы"},
        {"Каталог программы:", "Каталог программы:"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Wizard::FolderLabelCaption(c.In), c.Out) << c.In;
}

TEST(ShortNames, EveryLevelIsCutAndTheLastKeepsAShortExtension) {
    const TextCase cases[] = {
        {"C:\\Program Files\\Kestrum", "C:\\Program\\Kestrum"},
        {"C:\\Program Files\\", "C:\\Program"},
        {"C:\\", "C:"},
        {"C:\\Prog\\Application.data", "C:\\Prog\\Applicat.dat"},
        {"C:\\Prog\\app.tar.gz", "C:\\Prog\\app.gz"},
        // A dotted level above the last one keeps its name; only the last is cut at its dot.
        {"C:\\Old.Dir\\Kestrum", "C:\\Old.Dir\\Kestrum"},
        {"C:\\Very.Long.Folder\\Kestrum", "C:\\Very.Lon\\Kestrum"},
        {"C:\\Abc   \\Def", "C:\\Abc\\Def"},
        {"C:\\Kestrum12345\\", "C:\\Kestrum1"},
        {"C:\\\\Kestrum", "C:\\Kestrum"},
        // A network path and a path from the root keep their leading backslashes.
        {"\\\\server\\share\\Kestrum Program", "\\\\server\\share\\Kestrum"},
        {"\\Kestrum", "\\Kestrum"},
        {"", ""},
        {"\\\\", "\\\\"},
        {"C:\\Kestrum\\readme.", "C:\\Kestrum\\readme."},
        // A trailing backslash does not hide the last level's extension.
        {"C:\\Long Folder Name\\Readme.text\\", "C:\\Long Fol\\Readme.tex"},
        {"C:\\Kestrum\\\\", "C:\\Kestrum"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Wizard::ShortFolderText(c.In), c.Out) << c.In;
}

TEST(ShortNames, AShortFormIsAlreadyShort) {
    for (const char* text : {"C:\\Program\\Kestrum", "C:\\Prog\\Applicat.dat", "D:", "\\\\srv\\sh"})
        EXPECT_EQ(Wizard::ShortFolderText(Wizard::ShortFolderText(text)),
                  Wizard::ShortFolderText(text))
            << text;
}

TEST(DrivesMenu, TheDriveOfEachTextIsReplacedAndANetworkPathStays) {
    struct Case {
        const char* Text;
        const char* Drive;
        const char* Out;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Kestrum", "D:", "D:\\Program Files\\Kestrum"},
        {"d:\\Kestrum", "D:", "d:\\Kestrum"},
        {"D:\\Kestrum", "d:", "D:\\Kestrum"},
        {"C:", "E:", "E:"},
        {"\\\\server\\share\\Kestrum", "D:", "\\\\server\\share\\Kestrum"},
        {"", "D:", "D:\\"},
        {"x", "D:", "D:\\x"},
        {"\\Kestrum", "D:", "D:\\Kestrum"},
        {"Kestrum", "D:", "D:\\Kestrum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wizard::TextOnDrive(c.Text, c.Drive), c.Out) << c.Text << " " << c.Drive;
}

TEST(DrivesMenu, AnItemNamesTheDriveAndItsFreeKilobytes) {
    EXPECT_EQ(Wizard::DriveMenuCaption(2, 1234), "C: Свободно 1234 Kb");
    // A drive of terabytes: the count does not wrap.
    EXPECT_EQ(Wizard::DriveMenuCaption(25, 5000000000LL), "Z: Свободно 5000000000 Kb");
}

TEST(Licence, OnlyAFileOfTheUnpackedFolderIsALicence) {
    const struct {
        const char* Name;
        bool Licence;
    } cases[] = {
        {"licence.rtf", true},
        {"Лицензия.txt", true},
        {"read..me.txt", true},
        {"licence.rtf.", true},
        // Names that only begin or end like a device.
        {"CONSOLE.txt", true},
        {"xCON", true},
        {"COM10", true},
        {"LPT0.txt", true},
        {"NULL", true},
        {"", false},
        {"   ", false},
        // Devices, with an extension too, in any letter case, blanks before the dot.
        {"CON", false},
        {"con.txt", false},
        {"Con .rtf", false},
        {"CON.", false},
        {"NUL", false},
        {"nul.tar.gz", false},
        {"aux.rtf", false},
        {"PRN", false},
        {"COM1", false},
        {"com9.txt", false},
        {"LPT1", false},
        {"Lpt9.rtf", false},
        {"CONIN$", false},
        {"conout$.txt", false},
        // Paths.
        {".", false},
        {"..", false},
        {"..\\licence.rtf", false},
        {"../licence.rtf", false},
        {"sub\\licence.rtf", false},
        {"C:licence.rtf", false},
        {"C:\\licence.rtf", false},
        {"\\\\server\\share\\licence.rtf", false},
        {"licence.rtf:stream", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLicenceName(c.Name), c.Licence) << c.Name;
}

TEST(PageRequests, TheCustomPageIsOnlyForTheUsersOwnChoice) {
    struct Case {
        int32_t Current, Proposed;
        size_t Setups;
        int32_t SetupIndex;
        int32_t Next;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 3},  // no setup types: straight to the Process page
        {0, 1, 2, 0, 1},  // setup types: the SetupType page
        {1, 2, 2, 0, 3},  // a setup type chosen: past the Custom page
        {1, 2, 2, 1, 3},  //
        {1, 2, 2, -1, 2}, // the user's own choice: the Custom page
        {2, 3, 2, -1, 3}, {4, -1, 2, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wizard::NextPageFor(c.Current, c.Proposed, c.Setups, c.SetupIndex), c.Next)
            << c.Current << " " << c.Setups << " " << c.SetupIndex;
}

TEST(PageRequests, NoWayBackToAStartPageThatIsPassedOver) {
    EXPECT_EQ(Wizard::PriorPageFor(1, 0, 1), -1);
    EXPECT_EQ(Wizard::PriorPageFor(1, 0, 2), 0);
    EXPECT_EQ(Wizard::PriorPageFor(1, 0, 0), 0);
    EXPECT_EQ(Wizard::PriorPageFor(2, 1, 1), 1);
    EXPECT_EQ(Wizard::PriorPageFor(0, -1, 1), -1);
}

TEST(SetupPage, RowsDivideTheGroupsHeight) {
    const Wizard::TSetupRows three = Wizard::SetupRows(255, 3);
    EXPECT_EQ(three.Height, 80);
    EXPECT_EQ(three.Half, 40);
    const Wizard::TSetupRows one = Wizard::SetupRows(255, 1);
    EXPECT_EQ(one.Height, 250);
    EXPECT_EQ(one.Half, 125);
    const Wizard::TSetupRows none = Wizard::SetupRows(255, 0);
    EXPECT_EQ(none.Height, 0);
}

class SkipRule : public ::testing::Test {
protected:
    void TearDown() override { FreeScript(); }
    void SetFolders(const std::vector<std::string>& folders) {
        DirPaths = std::make_unique<TStringList>();
        for (const std::string& f : folders)
            DirPaths->Add(f);
    }
    TempDir dir;
};

TEST_F(SkipRule, TheFirstFolderThatTheModeRefuses) {
    const std::string there = dir.Path + "there";
    CreateDirectoryA(there.c_str(), nullptr);
    const std::string makeable = dir.Path + "new\\sub";
    // Below a file: no folder can be made there.
    const std::string impossible = dir.Write("file", "x") + "\\sub";
    SetFolders({there, makeable, impossible});
    EXPECT_EQ(Wizard::RefusedFolder(1), 2);
    EXPECT_EQ(Wizard::RefusedFolder(2), 1);
    EXPECT_EQ(Wizard::RefusedFolder(0), -1);
    EXPECT_EQ(Wizard::RefusedFolder(3), -1);
    // Asking left nothing on the disk.
    EXPECT_FALSE(DirectoryExists(dir.Path + "new"));
    SetFolders({there, makeable});
    EXPECT_EQ(Wizard::RefusedFolder(1), -1);
    SetFolders({there});
    EXPECT_EQ(Wizard::RefusedFolder(2), -1);
}

} // namespace
