#include <windows.h>

#include "UninstallFixture.h"

#include "FileUtil.h"
#include "SysUtils.h"

namespace {

using Lines = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

bool DirThere(const std::string& path) {
    return DirectoryExists(path);
}

class Removal : public UninstallFixture {
protected:
    void TearDown() override {
        for (const std::string& name : shared)
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        SetCurrentDirectoryA(before.c_str());
        for (const std::string& file : readOnly)
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        UninstallFixture::TearDown();
    }
    void SetUp() override {
        UninstallFixture::SetUp();
        char cwd[MAX_PATH];
        before.assign(cwd, GetCurrentDirectoryA(sizeof cwd, cwd));
    }

    std::string MakeDir(const std::string& name) {
        CreateDirectoryA((dir.Path + name).c_str(), nullptr);
        return dir.Path + name;
    }
    std::string ReadOnly(const std::string& name) {
        const std::string path = dir.Write(name, "read-only");
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        readOnly.push_back(path);
        return path;
    }

    // Opens the file as a program that uses it does: others may read it, no more.
    static HANDLE Hold(const std::string& path) {
        const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        return h;
    }

    std::string before;
    Lines shared;
    Lines readOnly;
};

TEST_F(Removal, FilesGoExceptSharedOnesAndTheLogGoesLast) {
    MakeDir("App");
    const std::string plain = dir.Write("App\\plain.exe", "x");
    const std::string gone = dir.Path + "App\\gone.dll";
    const std::string readOnlyFile = ReadOnly("App\\readonly.dat");
    const std::string locked = dir.Write("App\\locked.dat", "in use");
    const std::string sharedFile = dir.Write("App\\shared.dll", "x");
    shared.push_back(sharedFile);
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, sharedFile.c_str(), REG_DWORD, "\x01\0\0\0", 4);
    // A help file's index goes with it, for a name that ends in ".hlp" in any case.
    const std::string help1 = dir.Write("App\\one.HLP", "x");
    const std::string index1 = dir.Write("App\\one.GID", "x");
    const std::string help2 = dir.Write("App\\two.hlp", "x");
    const std::string index2 = dir.Write("App\\two.GID", "x");
    const std::string notHelp = dir.Write("App\\three.hlp.txt", "x");
    const std::string notIndex = dir.Write("App\\three.GID", "x");
    const std::string help4 = dir.Write("App\\four.hlp", "x");

    const std::string log = WriteLog({"File=" + plain, "File=" + gone, "File=" + locked,
                                      "File=" + sharedFile, "File=" + help1, "File=" + help2,
                                      "File=" + notHelp, "File=" + help4, "File=" + readOnlyFile});
    ASSERT_TRUE(Load(log));
    const HANDLE held = Hold(locked);
    RemoveLoggedFiles();
    CloseHandle(held);
    EXPECT_FALSE(FileExists(plain));
    EXPECT_FALSE(FileExists(readOnlyFile));
    EXPECT_TRUE(FileExists(locked));
    EXPECT_TRUE(FileExists(sharedFile));
    for (const std::string& f : {help1, index1, help2, index2, notHelp, help4})
        EXPECT_FALSE(FileExists(f)) << f;
    EXPECT_TRUE(FileExists(notIndex));
    EXPECT_FALSE(FileExists(log));
    EXPECT_THAT(Faults(), ElementsAre("Файл " + locked));
    EXPECT_EQ(WinDir, GetWindowsDir());
    EXPECT_EQ(UninstallerDir, "");
}

// The read-only attribute keeps no installed file or folder: it is cleared on that item once the
// plain removal was refused. A file in use stays with its fault entry and its attributes, and a
// folder named as a file is left alone.
TEST_F(Removal, ReadOnlyFilesAndFoldersGoAndWhatIsInUseStaysAsItWas) {
    const std::string app = MakeDir("App");
    const std::string sub = MakeDir("App\\Sub");
    const std::string empty = MakeDir("App\\Empty");
    const std::string file = ReadOnly("App\\Sub\\app.exe");
    const std::string help = ReadOnly("App\\Sub\\app.hlp");
    const std::string index = dir.Write("App\\Sub\\app.GID", "x");
    const std::string inUse = ReadOnly("App\\inuse.dll");
    // A library in use: its deletion is refused as a read-only file's is, before and after the
    // attribute is cleared.
    const std::string mapped = dir.Path + "App\\mapped.dll";
    ASSERT_TRUE(CopyFileA((GetSystemDir() + "version.dll").c_str(), mapped.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesA(mapped.c_str(), FILE_ATTRIBUTE_READONLY));
    readOnly.push_back(mapped);
    const std::string folder = MakeDir("App\\Folder.dll");
    for (const std::string& d : {sub, empty, folder}) {
        ASSERT_TRUE(SetFileAttributesA(d.c_str(), FILE_ATTRIBUTE_READONLY));
        readOnly.push_back(d);
    }
    const DWORD inUseAttributes = GetFileAttributesA(inUse.c_str());
    const DWORD mappedAttributes = GetFileAttributesA(mapped.c_str());
    const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    ASSERT_TRUE(
        Load(WriteLog({"Dir=" + app, "Dir=" + sub, "Dir=" + empty, "File=" + file, "File=" + help,
                       "File=" + inUse, "File=" + mapped, "File=" + folder})));
    const HANDLE held = Hold(inUse);
    const HMODULE library = LoadLibraryExA(mapped.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(library, nullptr);
    RemoveLoggedFiles();
    RemoveLoggedDirs();
    FreeLibrary(library);
    CloseHandle(held);
    for (const std::string& f : {file, help, index})
        EXPECT_FALSE(FileExists(f)) << f;
    EXPECT_FALSE(DirThere(sub));
    EXPECT_FALSE(DirThere(empty));
    EXPECT_EQ(GetFileAttributesA(inUse.c_str()), inUseAttributes);
    EXPECT_EQ(GetFileAttributesA(mapped.c_str()), mappedAttributes);
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), folderAttributes);
    EXPECT_THAT(Faults(), ElementsAre("Файл " + inUse, "Файл " + mapped, "Каталог " + app));
}

TEST_F(Removal, ALogThatCannotBeDeletedIsAFault) {
    const std::string log = WriteLog({"Info="});
    ASSERT_TRUE(Load(log));
    SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_READONLY);
    readOnly.push_back(log);
    RemoveLoggedFiles();
    EXPECT_TRUE(FileExists(log));
    EXPECT_THAT(Faults(), ElementsAre("Файл " + log));
}

TEST_F(Removal, TheRunningUninstallerStaysAndKeepsItsFolders) {
    const std::string own = OwnExePath();
    const std::string ownDir = ExcludeTrailingBackslash(ExtractFilePath(own));
    ASSERT_TRUE(Load(WriteLog({"Dir=" + ownDir, "File=" + own})));
    RemoveLoggedFiles();
    EXPECT_TRUE(FileExists(own));
    EXPECT_EQ(UninstallerDir, ownDir);
    RemoveLoggedDirs();
    EXPECT_TRUE(DirThere(ownDir));
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(Removal, PathsThatAreNotAbsoluteOrClimbAreFaultsAndStay) {
    const std::string work = MakeDir("work");
    MakeDir("work\\sub");
    MakeDir("outside");
    const std::string kept = dir.Write("outside\\kept.txt", "x");
    const std::string relative = dir.Write("work\\relative.txt", "x");
    const std::string link = dir.Write("outside\\l.lnk", "x");
    ASSERT_TRUE(SetCurrentDirectoryA(work.c_str()));
    const Lines files = {"relative.txt",
                         "sub\\..\\relative.txt",
                         work + "\\..\\outside\\kept.txt",
                         work + "\\.\\relative.txt",
                         "\\" + kept.substr(3),
                         kept.substr(0, 2) + kept.substr(3)};
    Lines log;
    for (const std::string& f : files)
        log.push_back("File=" + f);
    log.push_back("Dir=sub");
    log.push_back("Dir=" + work + "\\sub\\..\\..\\outside");
    log.push_back("ShellLink=" + work + "\\..\\outside\\l.lnk");
    log.push_back("ShellFolder=..\\outside");
    ASSERT_TRUE(Load(WriteLog(log)));
    RemoveLoggedFiles();
    RemoveLoggedDirs();
    RemoveShellLinks();
    RemoveShellFolders();
    EXPECT_TRUE(FileExists(kept));
    EXPECT_TRUE(FileExists(relative));
    EXPECT_TRUE(FileExists(link));
    EXPECT_TRUE(DirThere(work + "\\sub"));
    Lines expected;
    for (const std::string& f : files)
        expected.push_back("Файл " + f);
    expected.push_back("Каталог " + work + "\\sub\\..\\..\\outside");
    expected.push_back("Каталог sub");
    expected.push_back("Ошибка удаления ярлыка " + work + "\\..\\outside\\l.lnk");
    expected.push_back("Каталог ..\\outside");
    EXPECT_EQ(Faults(), expected);
}

TEST_F(Removal, FoldersGoLastFirstAndOnlyWhenEmpty) {
    const std::string app = MakeDir("App");
    const std::string sub = MakeDir("App\\Sub");
    const std::string user = MakeDir("User");
    dir.Write("User\\mine.txt", "the user's");
    const std::string net = MakeDir("Net");
    dir.Write("Net\\pdoxusrs.net", "x");
    ASSERT_TRUE(Load(WriteLog({"Dir=" + app, "Dir=" + sub + "\\", "Dir=" + user, "Dir=" + net,
                               "Dir=" + dir.Path + "Missing"})));
    RemoveLoggedDirs();
    EXPECT_FALSE(DirThere(app));
    EXPECT_TRUE(DirThere(user));
    EXPECT_FALSE(DirThere(net));
    EXPECT_THAT(Faults(), ElementsAre("Каталог " + user));
}

TEST_F(Removal, TheUninstallersFolderIsKeptByWholeParts) {
    const std::string app = MakeDir("App");
    const std::string bin = MakeDir("App\\Bin");
    const std::string b = MakeDir("App\\B");
    const std::string other = MakeDir("Other");
    UninstallerDir = bin;
    ASSERT_TRUE(
        Load(WriteLog({"Dir=" + app + "\\", "Dir=" + b, "Dir=" + other, "Dir=" + bin + "\\"})));
    RemoveLoggedDirs();
    EXPECT_TRUE(DirThere(bin));
    EXPECT_TRUE(DirThere(app));
    // "B" only begins the name "Bin": it is no folder of the uninstaller.
    EXPECT_FALSE(DirThere(b));
    EXPECT_FALSE(DirThere(other));
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(Removal, ShortcutsGoWithTheirPifTwins) {
    MakeDir("Menu");
    const std::string link = dir.Write("Menu\\App.lnk", "x");
    const std::string pif = dir.Write("Menu\\App.pif", "x");
    const std::string alone = dir.Write("Menu\\Alone.lnk", "x");
    const std::string locked = ReadOnly("Menu\\Locked.lnk");
    const std::string lockedPif = ReadOnly("Menu\\Locked.pif");
    ASSERT_TRUE(Load(WriteLog({"ShellLink=" + link, "ShellLink=" + alone, "ShellLink=" + locked,
                               "ShellLink=" + dir.Path + "Menu\\Gone.lnk"})));
    RemoveShellLinks();
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(FileExists(pif));
    EXPECT_FALSE(FileExists(alone));
    EXPECT_THAT(Faults(), ElementsAre("Ошибка удаления ярлыка Locked.lnk",
                                      "Ошибка удаления ярлыка Locked.pif"));
}

// A help file's index and a shortcut's ".pif" twin are named after the file that goes, not after
// the log's spelling of it.
TEST_F(Removal, CompanionsAreNamedAfterTheFileAsTheSystemReadsIt) {
    MakeDir("App");
    MakeDir("Menu");
    const std::string help = dir.Write("App\\five.hlp", "x");
    const std::string index = dir.Write("App\\five.GID", "x");
    const std::string link = dir.Write("Menu\\App.lnk", "x");
    const std::string pif = dir.Write("Menu\\App.pif", "x");
    ASSERT_TRUE(Load(WriteLog({"File=" + help + ".", "ShellLink=" + link + ". "})));
    RemoveLoggedFiles();
    RemoveShellLinks();
    for (const std::string& f : {help, index, link, pif})
        EXPECT_FALSE(FileExists(f)) << f;
    EXPECT_THAT(Faults(), IsEmpty());
}

// The installer logs only the shortcuts it made: a shortcut line that names another file (here a
// shared file that another product counts) removes nothing.
TEST_F(Removal, AShortcutLineRemovesOnlyAShortcut) {
    MakeDir("Menu");
    const std::string sharedFile = dir.Write("Menu\\other.dll", "x");
    shared.push_back(sharedFile);
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, sharedFile.c_str(), REG_DWORD, "\x02\0\0\0", 4);
    const std::string text = dir.Write("Menu\\notes.txt", "x");
    const std::string upper = dir.Write("Menu\\UPPER.LNK", "x");
    const std::string pifOnly = dir.Write("Menu\\Old.pif", "x");
    ASSERT_TRUE(Load(WriteLog({"ShellLink=" + sharedFile, "ShellLink=" + text, "ShellLink=" + upper,
                               "ShellLink=" + pifOnly})));
    RemoveShellLinks();
    EXPECT_TRUE(FileExists(sharedFile));
    EXPECT_TRUE(FileExists(text));
    EXPECT_FALSE(FileExists(upper));
    EXPECT_FALSE(FileExists(pifOnly));
    EXPECT_THAT(Faults(), ElementsAre("Ошибка удаления ярлыка other.dll",
                                      "Ошибка удаления ярлыка notes.txt"));
}

TEST_F(Removal, StartMenuFoldersGoLastFirstAndOnlyWhenEmpty) {
    const std::string menu = MakeDir("Menu");
    const std::string inner = MakeDir("Menu\\Inner");
    const std::string foreign = MakeDir("Foreign");
    dir.Write("Foreign\\Other.lnk", "another application's");
    ASSERT_TRUE(Load(WriteLog({"ShellFolder=" + menu, "ShellFolder=" + inner,
                               "ShellFolder=" + foreign, "ShellFolder=" + dir.Path + "None"})));
    RemoveShellFolders();
    EXPECT_FALSE(DirThere(menu));
    EXPECT_TRUE(DirThere(foreign));
    EXPECT_THAT(Faults(), IsEmpty());
}

} // namespace
