#include <windows.h>

#include "DialogAnswerer.h"
#include "FormsTesting.h"
#include "Licence.h"

#include <gmock/gmock.h>

#include <fstream>
#include <string>

namespace {

using testing::Contains;

const char Caption[] = "Лицензионное соглашение";

class Licence : public testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test)
            if (c == '/')
                c = '-';
        path = std::string(temp) + "licence-" + std::to_string(GetCurrentProcessId()) + "-" + test +
               ".txt";
    }
    void TearDown() override { DeleteFileA(path.c_str()); }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    bool Exists() const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string path;
};

TEST_F(Licence, NoFileIsAcceptedWithoutAWindow) {
    DialogAnswerer answer(Caption, "Принимаю");
    EXPECT_TRUE(ShowLicence(path));
    EXPECT_FALSE(answer.Finish().Found);
}

struct AnswerCase {
    const char* name;
    int button; // a command id, or 0 for the button's text
    const char* text;
    bool accepted;
};

class LicenceAnswer : public Licence, public testing::WithParamInterface<AnswerCase> {};

TEST_P(LicenceAnswer, OnlyAcceptingGivesTrueAndTheFileIsGoneEitherWay) {
    const AnswerCase c = GetParam();
    Write("Лицензия на программу.\r\n");
    auto answer = c.button ? std::make_unique<DialogAnswerer>(Caption, c.button)
                           : std::make_unique<DialogAnswerer>(Caption, std::string(c.text));
    EXPECT_EQ(ShowLicence(path), c.accepted);
    const SeenDialog seen = answer->Wait();
    EXPECT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    EXPECT_FALSE(Exists());
    EXPECT_EQ(frmLicence, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Licence, LicenceAnswer,
    testing::Values(AnswerCase{"Accept", 0, "Принимаю", true},
                    AnswerCase{"Decline", 0, "Не принимаю", false},
                    AnswerCase{"CloseBox", DialogAnswerer::CloseBox, "", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(Licence, TheDialogShowsItsHeadingAndTwoButtons) {
    Write("Лицензия.\r\n");
    DialogAnswerer answer(Caption, "Не принимаю");
    EXPECT_FALSE(ShowLicence(path));
    const SeenDialog seen = answer.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Caption, Caption);
    EXPECT_NE(seen.ExStyle & WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(seen.ClientRect.right, 496);
    EXPECT_EQ(seen.ClientRect.bottom, 348);
    EXPECT_THAT(seen.Texts, Contains("Внимательно ознакомтесь с данным ЛИЦЕНЗИОННЫМ СОГЛАШЕНИЕМ"));
    const SeenControl* ok = seen.Find("Принимаю");
    const SeenControl* no = seen.Find("Не принимаю");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(ok->Text, "&Принимаю");
    EXPECT_EQ(no->Text, "&Не принимаю");
    EXPECT_EQ(ok->Bounds.right - ok->Bounds.left, 125);
    EXPECT_EQ(ok->Bounds.bottom - ok->Bounds.top, 25);
    EXPECT_EQ(no->Bounds.left - ok->Bounds.left, 369 - 233);
    EXPECT_EQ(ok->Bounds.top, no->Bounds.top);
    // Both at the bottom of the client area, 4 pixels into the 31-pixel panel.
    EXPECT_EQ(ok->Bounds.top - seen.ClientOrigin.y, 348 - 31 + 4);
    EXPECT_EQ(ok->Bounds.left - seen.ClientOrigin.x, 233);
}

} // namespace
