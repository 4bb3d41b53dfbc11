/*
 * Tests the Cyrillic code page converter, whose direction is the shared pair ConvFromCP/ConvToCP
 * that SetCodePages sets. ConvertString, ConvertChar and ConvertHighChar all follow that pair.
 * Only distinct, supported pages change the pair. The 1251-to-866 mapping is checked byte by byte,
 * and the two directions are shown to undo each other over the 67 mapped characters. The fixture
 * zeroes both globals before and after every test because they are process-wide state.
 */
#include "CType.h"

#include <gtest/gtest.h>

namespace {

class CTypeTest : public ::testing::Test {
protected:
    void SetUp() override { ConvFromCP = ConvToCP = 0; }
    void TearDown() override { ConvFromCP = ConvToCP = 0; }
};

TEST_F(CTypeTest, NoDirectionLeavesTextsAlone) {
    EXPECT_EQ(ConvertString("Привет, World №1"), "Привет, World №1");
    EXPECT_EQ(ConvertString(""), "");
}

TEST_F(CTypeTest, UnsupportedOrEqualPagesChangeNothing) {
    SetCodePages(1251, 866);
    // Each pair here is refused (equal pages, an unsupported page, or zero), so the pair set just
    // before must remain 1251 to 866.
    for (auto [from, to] : {std::pair{1251, 1251}, {1251, 437}, {0, 866}, {866, 866}}) {
        SetCodePages(static_cast<uint16_t>(from), static_cast<uint16_t>(to));
        EXPECT_EQ(ConvFromCP, 1251);
        EXPECT_EQ(ConvToCP, 866);
    }
    EXPECT_TRUE(IsSupportedCodePage(866));
    EXPECT_TRUE(IsSupportedCodePage(1251));
    EXPECT_FALSE(IsSupportedCodePage(437));
}

TEST_F(CTypeTest, From1251To866) {
    SetCodePages(1251, 866);
    struct {
        unsigned char from, to;
    } cases[] = {{0xC0, 0x80},
                 {0xDF, 0x9F},
                 {0xE0, 0xA0},
                 {0xEF, 0xAF},
                 {0xF0, 0xE0},
                 {0xFF, 0xEF},
                 {0xA8, 0xF0},
                 {0xB8, 0xF1},
                 {0xB9, 0xFC},
                 // unmapped: Ukrainian Ї, degree sign, no-break space stay
                 {0xAF, 0xAF},
                 {0xB0, 0xB0},
                 {0xA0, 0xA0},
                 // below 128
                 {'A', 'A'},
                 {'7', '7'},
                 {',', ','}};
    for (auto c : cases)
        EXPECT_EQ(static_cast<unsigned char>(ConvertChar(static_cast<char>(c.from))), c.to)
            << std::hex << int(c.from);
    // For a high byte with no mapping, ConvertHighChar returns 0, while ConvertChar returns the
    // byte itself.
    EXPECT_EQ(ConvertHighChar(static_cast<char>(0xAF)), 0);
}

TEST_F(CTypeTest, TheTablesAreInverse) {
    const std::string russian =
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№";
    // 67 bytes for 67 letters confirms one byte per character, the single-byte form the converter
    // expects.
    ASSERT_EQ(russian.size(), 67u);
    SetCodePages(1251, 866);
    const std::string there = ConvertString(russian);
    for (size_t i = 0; i < russian.size(); ++i)
        EXPECT_NE(there[i], russian[i]) << i;
    SetCodePages(866, 1251);
    EXPECT_EQ(ConvertString(there), russian);
    // Every other high character of 1251 is left as it is.
    SetCodePages(1251, 866);
    int mapped = 0;
    for (int c = 128; c < 256; ++c)
        mapped += ConvertChar(static_cast<char>(c)) != static_cast<char>(c);
    // Exactly the 67 characters above are mapped. Together with the round trip, this means the
    // other 61 high bytes pass through unchanged.
    EXPECT_EQ(mapped, 67);
}

} // namespace
