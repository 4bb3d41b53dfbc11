/*
 * Checks TStringList. It keeps order and duplicates through Add, Insert and Delete, and IndexOf
 * ignores letter case by the system locale, Cyrillic included. Any index outside the list raises
 * EStringListError with the index in its message. Saving ends every line with CRLF, and loading
 * accepts LF, CR or CRLF line ends. A missing file or a missing folder raises the open or create
 * error.
 */
#include "Classes.h"
#include "SysUtils.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, KeepsOrderAndDuplicates) {
    TStringList list;
    list.Add("b");
    list.Add("a");
    list.Add("b");
    list.Insert(0, "z");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0], "z");
    EXPECT_EQ(list[3], "b");
    list.Delete(1);
    EXPECT_EQ(list[0], "z");
    EXPECT_EQ(list[1], "a");
}

TEST(StringList, IndexOfIgnoresCaseWithTheLocale) {
    TStringList list;
    list.Add("C:\\Программы\\App.EXE");
    list.Add("other");
    list.Add("OTHER");
    EXPECT_EQ(list.IndexOf("c:\\программы\\app.exe"), 0);
    // IndexOf returns the first match only: "other" at 1, not "OTHER" at 2.
    EXPECT_EQ(list.IndexOf("Other"), 1);
    EXPECT_EQ(list.IndexOf("missing"), -1);
}

TEST(StringList, IndexOutsideRaisesTheListError) {
    TStringList list;
    list.Add("x");
    // In a one-item list, -1, 1 and 5 all lie outside the list.
    for (int index : {-1, 1, 5}) {
        try {
            (void)list.Get(index);
            FAIL() << index;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, Format("Индекс списка вышел за границы (%d)", index));
        }
    }
    EXPECT_THROW(list.Put(1, "y"), EStringListError);
    EXPECT_THROW(list.Delete(1), EStringListError);
    // Insert at 3 is past both the end and the count of a one-item list.
    EXPECT_THROW(list.Insert(3, "y"), EStringListError);
}

TEST(StringList, SavesCrLfAfterEveryLineAndLoadsAnyLineEnd) {
    TempDir dir;
    TStringList list;
    list.Add("Первая строка");
    list.Add("");
    list.Add("last");
    const std::string file = dir.Path + "list.txt";
    list.SaveToFile(file);
    EXPECT_EQ(TempDir::Read(file), "Первая строка\r\n\r\nlast\r\n");

    TStringList loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.Items, list.Items);

    // The last piece, "d", has no line end and is still read as a line.
    loaded.LoadFromFile(dir.Write("mixed.txt", "a\nb\rc\r\nd"));
    EXPECT_EQ(loaded.Items, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(StringList, FileErrorsRaise) {
    TempDir dir;
    TStringList list;
    EXPECT_THROW(list.LoadFromFile(dir.Path + "missing.txt"), EFOpenError);
    EXPECT_THROW(list.SaveToFile(dir.Path + "no\\such\\folder.txt"), EFCreateError);
}

} // namespace
