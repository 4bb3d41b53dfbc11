/*
 * Tests ShowLicence against licence.txt in a temporary directory. With no file it returns true and
 * shows no dialog. With a file, a DialogAnswerer waiting for the caption inspects the dialog and
 * presses a button. Each answerer is created before ShowLicence is called, because ShowLicence
 * returns only once the dialog has been answered. Afterwards the tests check the result, the
 * dialog's layout and text, that the file is gone, and that frmLicence is back to null.
 */
#include <windows.h>

#include "DialogAnswerer.h"
#include "FormsTesting.h"
#include "Licence.h"

#include "../common/TempDir.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using testing::Contains;

// The caption DialogAnswerer waits for, also compared with the caption of the dialog it finds.
const char Caption[] = "Лицензионное соглашение";

// Each test gets a fresh TempDir, so licence.txt exists only once Write has been called.
class Licence : public testing::Test {
protected:
    void Write(const std::string& text) { dir.Write("licence.txt", text); }
    bool Exists() const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    TempDir dir;
    // Built from dir.Path, so this relies on dir being declared, and therefore initialised, before
    // path.
    std::string path = dir.Path + "licence.txt";
};

TEST_F(Licence, NoFileIsAcceptedWithoutAWindow) {
    DialogAnswerer answer(Caption, "Принимаю");
    EXPECT_TRUE(ShowLicence(path));
    // Finish reports whether a window with the caption ever appeared; false here means no dialog
    // was shown at all.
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
    // A non-zero command id picks the id overload, otherwise the button's text is used, so
    // CloseBox leaves the text empty.
    auto answer = c.button ? std::make_unique<DialogAnswerer>(Caption, c.button)
                           : std::make_unique<DialogAnswerer>(Caption, std::string(c.text));
    EXPECT_EQ(ShowLicence(path), c.accepted);
    const SeenDialog seen = answer->Wait();
    EXPECT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    // The file is deleted whichever answer is given, and the form pointer is cleared after the
    // dialog closes.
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
    // The client area is 496 by 348 pixels, and the other positions below are measured against it.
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
    // The two buttons' left edges are 136 pixels apart (369 − 233).
    EXPECT_EQ(no->Bounds.left - ok->Bounds.left, 369 - 233);
    EXPECT_EQ(ok->Bounds.top, no->Bounds.top);
    // Both at the bottom of the client area, 4 pixels into the 31-pixel panel.
    EXPECT_EQ(ok->Bounds.top - seen.ClientOrigin.y, 348 - 31 + 4);
    // The accept button sits 233 pixels from the client's left edge.
    EXPECT_EQ(ok->Bounds.left - seen.ClientOrigin.x, 233);
}

struct ContentCase {
    const char* name;
    std::string file;   // as the file holds it
    std::string shown;  // a line the box shows
    std::string hidden; // what it must not show
    bool scrolls;       // longer than the box
};

// Builds a heading plus n numbered lines, each ending in CRLF, so 80 gives 81 lines, enough to
// overflow the box.
std::string ManyLines(int n) {
    std::string text = "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ\r\n";
    for (int i = 1; i <= n; ++i)
        text += "Пункт " + std::to_string(i) + ". Программа передаётся как есть.\r\n";
    return text;
}

class LicenceContent : public Licence, public testing::WithParamInterface<ContentCase> {};

// The file is read into the box, plain or rich, and deleted while the dialog is still up.
TEST_P(LicenceContent, TheBoxShowsTheFileWhichIsAlreadyGone) {
    const ContentCase c = GetParam();
    Write(c.file);
    bool goneWhileShown = false;
    // This runs while the dialog is still up, so Exists here shows whether the file was already
    // deleted before the answer.
    DialogAnswerer answer(Caption, [&](HWND window, const SeenDialog&) {
        goneWhileShown = !Exists();
        return DialogAnswerer::PressButton(window, "Принимаю");
    });
    EXPECT_TRUE(ShowLicence(path));
    const SeenDialog seen = answer.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_TRUE(goneWhileShown);
    // Exactly one rich edit control is expected; the checks below use it.
    const auto boxes = seen.OfClass("TRichEdit");
    ASSERT_EQ(boxes.size(), 1u);
    const SeenControl* box = boxes[0];
    EXPECT_THAT(box->Text, testing::HasSubstr(c.shown));
    // An empty hidden string means there is nothing that must be absent.
    if (!c.hidden.empty()) {
        EXPECT_THAT(box->Text, testing::Not(testing::HasSubstr(c.hidden)));
    }
    // The vertical scroll bar shows once the text is longer than the box.
    EXPECT_EQ((box->Style & WS_VSCROLL) != 0, c.scrolls);
    EXPECT_NE(box->Style & ES_READONLY, 0u);
    // Between the heading (22 pixels) and the buttons' panel (31), across the whole width.
    EXPECT_EQ(box->Bounds.top - seen.ClientOrigin.y, 22);
    EXPECT_EQ(box->Bounds.bottom - seen.ClientOrigin.y, 348 - 31);
    // The box is as wide as the whole 496-pixel client area.
    EXPECT_EQ(box->Bounds.right - box->Bounds.left, 496);
}

INSTANTIATE_TEST_SUITE_P(
    Licence, LicenceContent,
    testing::Values(ContentCase{"Plain",
                                "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ\r\nПрограмма передаётся как есть.\r\n",
                                "Программа передаётся как есть.", "", false},
                    ContentCase{"Long", ManyLines(80), "Пункт 80. Программа", "", true},
                    ContentCase{"Rich",
                                "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                                "\\b \\'cb\\'e8\\'f6\\'e5\\'ed\\'e7\\'e8\\'ff\\b0  "
                                "text\\par}",
                                "Лицензия text", "rtf1", false}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

} // namespace
