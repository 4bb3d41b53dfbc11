/*
 * Tests AskNextVolume, which takes a buffer holding the path of a missing archive volume and tries
 * to find that volume. If the folder is named disk plus a number, in any letter case, and a
 * sibling Disk folder with the next number holds the file, the buffer is rewritten without a
 * dialog. Otherwise the "Выбор каталога" dialog lets the user type or browse to a folder. OK is
 * accepted only when the volume exists there and the new path fits the buffer; Cancel returns
 * false and leaves the buffer unchanged. The Volumes fixture builds a separate folder tree for
 * each test under the temp path and records what it creates, so TearDown can remove it.
 */
#include <windows.h>

#include "Ask.h"
#include "DialogAnswerer.h"
#include "FileUtil.h"
#include "FormsTesting.h"
#include "SysUtils.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <fstream>
#include <vector>

namespace {

const char Caption[] = "Выбор каталога";

// A folder of sibling folders for one test, removed afterwards.
class Volumes : public testing::Test {
protected:
    // The root's name includes the process id and the test name, so parallel runs and different
    // tests never share a folder. A '/' would start a subfolder, and parameterised test names
    // contain one.
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test)
            if (c == '/')
                c = '-';
        root =
            std::string(temp) + "vol-" + std::to_string(GetCurrentProcessId()) + "-" + test + "\\";
        CreateDirectoryA(root.c_str(), nullptr);
    }
    // Files are deleted before folders, because RemoveDirectoryA fails on a folder that is not
    // empty.
    void TearDown() override {
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            DeleteFileA(it->c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            RemoveDirectoryA(it->c_str());
        RemoveDirectoryA(root.c_str());
    }
    // Creates root + name, records it for TearDown, and returns it with a trailing backslash.
    std::string Folder(const std::string& name) {
        const std::string f = root + name;
        CreateDirectoryA(f.c_str(), nullptr);
        folders.push_back(f);
        return f + "\\";
    }
    // Creates the folder and a small file in it named like a volume, then returns the file's full
    // path.
    std::string Volume(const std::string& folder, const std::string& name = "data.001") {
        const std::string path = Folder(folder) + name;
        std::ofstream(path) << "volume";
        files.push_back(path);
        return path;
    }
    // The library's buffer, holding the path of the missing volume.
    std::vector<char> Buffer(const std::string& path, size_t size = 260) {
        // The buffer is zero-filled, so the copied path always ends in a NUL.
        std::vector<char> b(size, '\0');
        std::copy(path.begin(), path.end(), b.begin());
        return b;
    }

    std::string root;
    std::vector<std::string> files, folders;
};

struct RuleCase {
    const char* from;
    const char* to;
};

std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
    return os << c.from << " -> " << c.to;
}

class DiskRule : public Volumes, public testing::WithParamInterface<RuleCase> {};

} // namespace

// The sibling is created under the expected name, while the buffer points at a file in the "from"
// folder that does not exist.
TEST_P(DiskRule, FindsTheSiblingWithoutADialog) {
    Folder(GetParam().from);
    const std::string found = Volume(GetParam().to);
    auto buffer = Buffer(root + GetParam().from + "\\data.001");
    DialogAnswerer answer(Caption, "Отменить");
    EXPECT_TRUE(AskNextVolume(buffer.data(), buffer.size()));
    // Found is false, which shows that no dialog appeared.
    EXPECT_FALSE(answer.Finish().Found);
    // The name is the rule's own ("Disk" and the number); the file system ignores case.
    EXPECT_EQ(std::string(buffer.data()), root + "Disk" + (GetParam().to + 4) + "\\data.001");
    EXPECT_TRUE(SameText(buffer.data(), found));
}

// The cases cover any letter case ("DISK9" gives "Disk10"), a carry to two digits, and folder
// names with no digits, which lead to "Disk1".
INSTANTIATE_TEST_SUITE_P(Folders, DiskRule,
                         testing::Values(RuleCase{"disk1", "Disk2"}, RuleCase{"DISK9", "Disk10"},
                                         RuleCase{"Disk", "Disk1"}, RuleCase{"diskette", "Disk1"},
                                         RuleCase{"disk1234", "Disk124"}),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                             return std::string(info.param.from) + "_" + info.param.to;
                         });

// A Disk folder whose sibling is missing falls back to the dialog, which shows the old folder.
// Cancel then leaves the buffer as it was.
TEST_F(Volumes, CandidateMissingShowsTheOldFolder) {
    const std::string old = Folder("disk1");
    auto buffer = Buffer(old + "data.001");
    DialogAnswerer answer(Caption, "Отменить");
    EXPECT_FALSE(AskNextVolume(buffer.data(), buffer.size()));
    const SeenDialog seen = answer.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_THAT(seen.Texts, testing::Contains(old));
    EXPECT_THAT(seen.Texts,
                testing::Contains("Укажите местоположение следующего установочного диска:"));
    EXPECT_EQ(std::string(buffer.data()), old + "data.001");
}

// The sibling rule applies only to folders named disk: cd2 exists, yet the dialog is shown
// straight away.
TEST_F(Volumes, FolderNotNamedDiskAsksAtOnce) {
    const std::string cd = Folder("cd1");
    Volume("cd2");
    auto buffer = Buffer(cd + "data.001");
    DialogAnswerer answer(Caption, "Отменить");
    EXPECT_FALSE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Found);
}

TEST_F(Volumes, OkWithTheVolumePresentRewritesThePath) {
    const std::string old = Folder("cd1");
    const std::string next = Volume("cd2");
    auto buffer = Buffer(old + "data.001");
    DialogAnswerer answer(Caption, [&](HWND w, const SeenDialog&) {
        // Without the trailing backslash: it is added.
        return DialogAnswerer::TypeText(DialogAnswerer::FindEdit(w), root + "cd2") &&
               DialogAnswerer::PressButton(w, "OK");
    });
    EXPECT_TRUE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(std::string(buffer.data()), next);
}

// The first OK is refused, because the volume is not in the folder. Once the file appears in that
// same folder, the second OK is accepted and the path stays the same.
TEST_F(Volumes, OkWithoutTheVolumeStaysOpen) {
    const std::string old = Folder("cd1");
    bool stayed = false;
    auto buffer = Buffer(old + "data.001");
    DialogAnswerer answer(Caption, [&](HWND w, const SeenDialog&) {
        DialogAnswerer::PressButton(w, "OK");
        DialogAnswerer::Settle(w);
        stayed = IsWindowVisible(w) != FALSE;
        // The next disk arrives in the same place: OK now goes through.
        std::ofstream(old + "data.001") << "volume";
        files.push_back(old + "data.001");
        return DialogAnswerer::PressButton(w, "OK");
    });
    EXPECT_TRUE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(std::string(buffer.data()), old + "data.001");
}

TEST_F(Volumes, CancelLeavesThePath) {
    const std::string old = Volume("cd1");
    auto buffer = Buffer(old);
    DialogAnswerer answer(Caption, "Отменить");
    EXPECT_FALSE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(std::string(buffer.data()), old);
}

// The buffer holds exactly the original path and its NUL, so any longer path cannot fit.
TEST_F(Volumes, TooLongPathIsRefused) {
    const std::string old = Folder("disk9");
    const std::string missing = old + "data.001";
    // The sibling's path is one character longer than the buffer allows.
    Volume("Disk10");
    const std::string farVolume = Volume("a-folder-with-a-longer-name");
    auto buffer = Buffer(missing, missing.size() + 1);
    bool stayed = false;
    DialogAnswerer answer(Caption, [&](HWND w, const SeenDialog&) {
        // The typed folder's path is also too long, so OK is refused and only Cancel closes the
        // dialog.
        DialogAnswerer::TypeText(DialogAnswerer::FindEdit(w), ExtractFilePath(farVolume));
        DialogAnswerer::PressButton(w, "OK");
        DialogAnswerer::Settle(w);
        stayed = IsWindowVisible(w) != FALSE;
        return DialogAnswerer::PressButton(w, "Отменить");
    });
    EXPECT_FALSE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(std::string(buffer.data()), missing);
}

// Clicks "...", waits for the open dialog that belongs to ours, notes its filter text and picks
// the next volume there. It then checks that our edit box now holds that file's folder.
TEST_F(Volumes, BrowseTakesTheChosenFilesFolder) {
    const std::string old = Folder("cd1");
    const std::string next = Volume("cd2");
    auto buffer = Buffer(old + "data.001");
    std::string filterShown, editAfter;
    DialogAnswerer answer(Caption, [&](HWND w, const SeenDialog& seen) {
        const SeenControl* browse = seen.Find("...");
        if (!browse)
            return false;
        // The click is posted rather than sent, because sending would block this handler until the
        // modal open dialog closed.
        PostMessageW(GetParent(browse->Handle), WM_COMMAND, MAKEWPARAM(browse->Id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(browse->Handle));
        // The system's open dialog, owned by ours.
        HWND open = nullptr;
        DialogAnswerer::WaitUntil([&] {
            // "#32770" is the standard Windows dialog class. The owner check tells the open dialog
            // apart from other dialogs.
            HWND d = FindWindowW(L"#32770", nullptr);
            if (d && GetWindow(d, GW_OWNER) == w && IsWindowVisible(d))
                open = d;
            return open != nullptr;
        });
        if (!open)
            return false;
        DialogAnswerer::Settle(open);
        const SeenDialog files = DialogAnswerer::Read(open);
        for (const std::string& t : files.Texts)
            if (t.find("Следующий том") != std::string::npos)
                filterShown = t;
        DialogAnswerer::TypeText(DialogAnswerer::FindEdit(open), next);
        DialogAnswerer::PressCommand(open, IDOK);
        DialogAnswerer::WaitUntil([open] { return !IsWindow(open) || !IsWindowVisible(open); });
        HWND edit = DialogAnswerer::FindEdit(w);
        wchar_t text[MAX_PATH] = {};
        // The timeout keeps the test from stalling if the window stops responding.
        SendMessageTimeoutW(edit, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                            30000, nullptr);
        editAfter = FromWide(text);
        return DialogAnswerer::PressButton(w, "OK");
    });
    EXPECT_TRUE(AskNextVolume(buffer.data(), buffer.size()));
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_TRUE(SameText(editAfter, ExtractFilePath(next))) << editAfter;
    EXPECT_THAT(filterShown, testing::HasSubstr("Следующий том"));
    EXPECT_TRUE(SameText(buffer.data(), next)) << buffer.data();
}
