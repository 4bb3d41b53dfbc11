/*
 * Checks WordCount, ExtractWord and WordPosition over a table of texts. Every character in the
 * delimiter string separates words, and runs of delimiters, including leading and trailing ones,
 * produce no empty words. Blanks inside a word are kept, and word numbers start at 1.
 */
#include "StrUtils.h"

#include <gtest/gtest.h>

namespace {

struct WordCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> words;
};

const WordCase WordCases[] = {
    {"", ",", {}},
    {",,,", ",", {}},
    {"a", ",", {"a"}},
    {"a,b", ",", {"a", "b"}},
    {",a,,b,", ",", {"a", "b"}},
    {" a , b ", ",", {" a ", " b "}},
    {"1..2", ".", {"1", "2"}},
    {"HKLM\\\\Soft\\X", "\\", {"HKLM", "Soft", "X"}},
    {"a;b,c", ",;", {"a", "b", "c"}},
    {"Файл,Папка", ",", {"Файл", "Папка"}},
};

TEST(Words, CountExtractAndPosition) {
    for (const WordCase& c : WordCases) {
        ASSERT_EQ(WordCount(c.text, c.delimiters), static_cast<int>(c.words.size())) << c.text;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(ExtractWord(static_cast<int>(i) + 1, c.text, c.delimiters), c.words[i])
                << c.text << " word " << i + 1;
        // Past the end and before the start: empty.
        EXPECT_EQ(ExtractWord(static_cast<int>(c.words.size()) + 1, c.text, c.delimiters), "");
        // Word numbers are 1-based, so 0 lies before the first word.
        EXPECT_EQ(ExtractWord(0, c.text, c.delimiters), "");
    }
    // WordPosition gives a 0-based offset: in ",a,,b," word 2, "b", starts at index 4. There is no
    // word 3, so it gives npos.
    EXPECT_EQ(WordPosition(2, ",a,,b,", ","), 4u);
    EXPECT_EQ(WordPosition(3, ",a,,b,", ","), std::string::npos);
}

} // namespace
