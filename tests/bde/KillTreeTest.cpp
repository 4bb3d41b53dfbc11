#include "KillTree.h"

#include "BDEMachine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace bde;

struct TParentCase {
    const char* Dir;
    const char* Parent;
};

// Backslashes shown as slashes: the test list that ctest reads takes them for escapes.
void PrintTo(const TParentCase& c, std::ostream* os) {
    std::string dir = c.Dir;
    for (char& ch : dir)
        if (ch == '\\')
            ch = '/';
    *os << '"' << dir << '"';
}

class ChainParentCases : public ::testing::TestWithParam<TParentCase> {};

TEST_P(ChainParentCases, CutsAtTheNextToLastWord) {
    EXPECT_EQ(ChainParent(GetParam().Dir), GetParam().Parent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChainParentCases,
    ::testing::Values(TParentCase{"C:\\a\\b\\", "C:\\a"}, TParentCase{"C:\\a\\b", "C:\\a"},
                      TParentCase{"C:\\a", "C:"}, TParentCase{"C:\\a\\", "C:"},
                      TParentCase{"C:", ""}, TParentCase{"C:\\", ""}, TParentCase{"", ""},
                      // A run of backslashes is one separator.
                      TParentCase{"C:\\\\a\\\\\\b\\\\", "C:\\\\a"},
                      TParentCase{"\\\\server\\share\\dir", "\\\\server\\share"},
                      TParentCase{"\\\\server", ""}));

TEST(RemoveDirChain, RemovesEmptiedParentsUpToTheFirstThatHoldsSomething) {
    TempDir temp;
    temp.Write("keep.txt", "x");
    const std::string top = temp.Path + "a\\";
    ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((top + "b").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((top + "b\\c").c_str(), nullptr));

    RemoveDirChain(top + "b\\c\\");

    EXPECT_FALSE(DirThere(top));
    EXPECT_TRUE(DirThere(temp.Path));
    EXPECT_TRUE(FileThere(temp.Path + "keep.txt"));
}

TEST(RemoveDirChain, AParentWithAFileStopsTheChainAndKeepsTheFile) {
    TempDir temp;
    const std::string top = temp.Path + "a\\";
    ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((top + "b").c_str(), nullptr));
    temp.Write("a\\file.txt", "x");

    RemoveDirChain(top + "b");

    EXPECT_FALSE(DirThere(top + "b"));
    EXPECT_TRUE(FileThere(top + "file.txt"));
}

TEST(RemoveDirChain, AFolderThatHoldsAnythingStaysWithItsParents) {
    TempDir temp;
    const std::string top = temp.Path + "a\\";
    ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((top + "b").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((top + "b\\sub").c_str(), nullptr));

    RemoveDirChain(top + "b\\");
    RemoveDirChain(temp.Path + "missing\\");

    EXPECT_TRUE(DirThere(top + "b\\sub"));
}
