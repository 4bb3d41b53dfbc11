/*
 * Tests the overwrite prompt and the function that shortens a path to fit its label.
 * ShortenFileLabel is first driven with a fake measure of 7 pixels per character, so each table
 * width reads in characters; one further case uses the form's real font. The Prompt fixture fills
 * the global GroupEntries and FileEntries with group 1 and file 1, leaving index 0 unused.
 * PromptOverwrite(1, 1) returns 2 for yes and 0 for no. The group's OverwriteAnswer holds 2 while
 * each file is still asked about, 1 after "yes for all" and 0 after "no for all".
 */
#include <windows.h>

#include "AskOver.h"
#include "DialogAnswerer.h"
#include "FormsTesting.h"
#include "Globals.h"

#include <gmock/gmock.h>

namespace {

const char Caption[] = "Запрос на подтверждение перезаписи файла";

// Every character 7 pixels wide.
int Sevens(const std::string& text) {
    return static_cast<int>(text.size()) * 7;
}

struct ShortenCase {
    const char* label;
    const char* path;
    int chars; // the label's width in characters
    const char* shown;
};

std::ostream& operator<<(std::ostream& os, const ShortenCase& c) {
    return os << c.label;
}

class Shortening : public testing::TestWithParam<ShortenCase> {};

// One group and one file of it, as the script reader leaves them.
class Prompt : public testing::Test {
protected:
    // Two entries are made so that index 1, the one the tests pass, exists.
    void SetUp() override {
        GroupEntries.assign(2, TGroup{});
        GroupEntries[1].Name = "Программа";
        FileEntries.assign(2, TFileEntry{});
        FileEntries[1].TargetName = "C:\\Program Files\\Kestrum\\kestrum.exe";
        FileEntries[1].GroupIndex = 1;
    }
    // Clearing the globals stops one test's entries from reaching the next test.
    void TearDown() override {
        GroupEntries.clear();
        FileEntries.clear();
    }
};

} // namespace

TEST_P(Shortening, FitsTheLabel) {
    const ShortenCase& c = GetParam();
    const std::string shown = ShortenFileLabel(c.path, c.chars * 7, Sevens);
    EXPECT_EQ(shown, c.shown);
}

// Worked example with the 47-character path: at 41, only Subfolder becomes "...\", giving exactly
// 41 characters. At 40, Application goes too, leaving 29. At 20, every folder goes, giving
// "C:\...\file.txt" at 15. At 14, nothing but the drive is left, so the name itself is cut and
// ends in "...".
INSTANTIATE_TEST_SUITE_P(
    Table, Shortening,
    testing::Values(
        ShortenCase{"fits", "C:\\App\\a.txt", 40, "C:\\App\\a.txt"},
        ShortenCase{"fits exactly", "C:\\App\\a.txt", 12, "C:\\App\\a.txt"},
        ShortenCase{"last folder goes", "C:\\Program Files\\Application\\Subfolder\\file.txt", 41,
                    "C:\\Program Files\\Application\\...\\file.txt"},
        ShortenCase{"two folders go", "C:\\Program Files\\Application\\Subfolder\\file.txt", 40,
                    "C:\\Program Files\\...\\file.txt"},
        ShortenCase{"all folders go", "C:\\Program Files\\Application\\Subfolder\\file.txt", 20,
                    "C:\\...\\file.txt"},
        ShortenCase{"single folder left: name cut",
                    "C:\\Program Files\\Application\\Subfolder\\file.txt", 14, "C:\\...\\file..."},
        ShortenCase{"name wider than the label", "C:\\A\\averyveryverylongname.txt", 20,
                    "C:\\...\\averyveryv..."},
        ShortenCase{"bare name", "averyveryverylongname.txt", 14, ":\\...\\avery..."},
        ShortenCase{"nothing fits: shortest form", "C:\\A\\file.txt", 5, "C:\\...\\..."},
        ShortenCase{"only dots left", "C:\\...\\...\\...\\...\\file.txt", 16, "C:\\...\\file.t..."},
        ShortenCase{"runs of backslashes", "C:\\\\Program Files\\\\App\\\\file.txt", 31,
                    "C:\\\\Program Files\\\\...\\file.txt"},
        ShortenCase{"network path: no colon", "\\\\server\\share\\averyverylongfile.txt", 30,
                    "\\\\server\\share\\:\\...\\averyv..."}),
    [](const testing::TestParamInfo<ShortenCase>& info) {
        // Turns the label into a valid test name, with non-alphanumeric characters replaced by
        // '_'.
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// With the form's own font at a label width of 369 pixels, the result must fit, must not shrink
// below 200 pixels, and must keep both the leading "C:\Program Files\" and the whole file name. A
// short path passes through unchanged.
TEST(ShorteningWithTheFormFont, FitsTheRealLabel) {
    Freed<TAskForOverwrite> form(new TAskForOverwrite(nullptr));
    const TFont& font = form->FLabel->Font;
    auto measure = [&font](const std::string& t) { return TextWidth(font, t); };
    const std::string deep = "C:\\Program Files\\Очень длинное имя папки\\Ещё одна папка\\И ещё "
                             "одна папка с длинным именем\\Последняя\\kestrum-setup-data.dll";
    const std::string shown = ShortenFileLabel(deep, 369, measure);
    EXPECT_LE(measure(shown), 369);
    EXPECT_GT(measure(shown), 200);
    EXPECT_THAT(shown, testing::StartsWith("C:\\Program Files\\"));
    EXPECT_THAT(shown, testing::EndsWith("...\\kestrum-setup-data.dll"));
    EXPECT_EQ(ShortenFileLabel("C:\\a.txt", 369, measure), "C:\\a.txt");
}

TEST_F(Prompt, EveryAnswer) {
    struct Case {
        const char* button;
        int result;
        int remembered;
    } cases[] = {{"Да", 2, 2}, {"Нет", 0, 2}, {"Да для всех", 2, 1}, {"Нет для всех", 0, 0}};
    for (const Case& c : cases) {
        // Reset on every pass, because the "for all" answers overwrite the remembered value.
        GroupEntries[1].OverwriteAnswer = 2;
        DialogAnswerer answer(Caption, c.button);
        EXPECT_EQ(PromptOverwrite(1, 1), c.result) << c.button;
        EXPECT_TRUE(answer.Wait().Pressed) << c.button;
        EXPECT_EQ(GroupEntries[1].OverwriteAnswer, c.remembered) << c.button;
    }
}

// Esc answers "no" for this file but leaves the remembered answer at 2, so the next file is still
// asked about.
TEST_F(Prompt, EscAnswersNoForThisFileOnly) {
    DialogAnswerer answer(Caption, [](HWND w, const SeenDialog&) {
        DialogAnswerer::PostKey(w, VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(PromptOverwrite(1, 1), 0);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(GroupEntries[1].OverwriteAnswer, 2);
}

// With a remembered answer, no dialog appears at all: Found is false. The remembered value is
// returned as is, with 1 giving 2 and 0 giving 0.
TEST_F(Prompt, RememberedAnswerShowsNoForm) {
    for (int remembered : {0, 1}) {
        GroupEntries[1].OverwriteAnswer = static_cast<uint8_t>(remembered);
        DialogAnswerer answer(Caption, "Да");
        EXPECT_EQ(PromptOverwrite(1, 1), remembered == 1 ? 2 : 0);
        EXPECT_FALSE(answer.Finish().Found);
        EXPECT_EQ(GroupEntries[1].OverwriteAnswer, remembered);
    }
}

TEST_F(Prompt, ShowsTheFileAndTheGroupInQuotes) {
    DialogAnswerer answer(Caption, "Да");
    PromptOverwrite(1, 1);
    const SeenDialog seen = answer.Wait();
    EXPECT_THAT(seen.Texts, testing::Contains("C:\\Program Files\\Kestrum\\kestrum.exe"));
    EXPECT_THAT(seen.Texts, testing::Contains("Заменить этот файл из группы \"Программа\"?"));
    EXPECT_THAT(seen.Texts,
                testing::Contains("Файл, уже существующий на диске, имеет более позднюю версию "
                                  "или дату создания, чем файл из установочного пакета."));
    // The client size, the position and the four TBitBtn buttons (one per answer) pin down the
    // form's layout.
    EXPECT_EQ(seen.ClientRect.right, 376);
    EXPECT_EQ(seen.ClientRect.bottom, 105);
    EXPECT_EQ(seen.Bounds.left, 212);
    EXPECT_EQ(seen.Bounds.top, 126);
    EXPECT_EQ(seen.OfClass("TBitBtn").size(), 4u);
}

// The handler gives up, so that Pressed fails, if the plain Yes and No buttons are enabled or can
// be pressed. Esc and the close box must both leave the form open. Only "yes for all" ends it,
// which returns 2 and remembers 1.
TEST_F(Prompt, AllOrNothingOffersOnlyTheAnswersForAll) {
    GroupEntries[1].AllOrNothing = true;
    bool stayed = false;
    DialogAnswerer answer(Caption, [&stayed](HWND w, const SeenDialog& seen) {
        if (!seen.Find("Да") || seen.Find("Да")->Enabled || seen.Find("Нет")->Enabled)
            return false;
        if (DialogAnswerer::PressButton(w, "Нет") || DialogAnswerer::PressButton(w, "Да"))
            return false;
        DialogAnswerer::PostKey(w, VK_ESCAPE);
        DialogAnswerer::Close(w);
        DialogAnswerer::Settle(w);
        stayed = IsWindowVisible(w) != FALSE;
        return DialogAnswerer::PressButton(w, "Да для всех");
    });
    EXPECT_EQ(PromptOverwrite(1, 1), 2);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(GroupEntries[1].OverwriteAnswer, 1);
}

// Closing the window is ignored, and the form stays until a button is pressed.
TEST_F(Prompt, CloseBoxDoesNotCloseIt) {
    bool stayed = false;
    DialogAnswerer answer(Caption, [&stayed](HWND w, const SeenDialog&) {
        DialogAnswerer::Close(w);
        DialogAnswerer::Settle(w);
        stayed = IsWindowVisible(w) != FALSE;
        return DialogAnswerer::PressButton(w, "Нет для всех");
    });
    EXPECT_EQ(PromptOverwrite(1, 1), 0);
    answer.Wait();
    EXPECT_TRUE(stayed);
}

// After the answer, the global AskForOverwrite is null. The window itself may be destroyed later,
// so messages are pumped until the handle is gone.
TEST_F(Prompt, FormIsReleasedAfterTheAnswer) {
    HWND window = nullptr;
    DialogAnswerer answer(Caption, [&window](HWND w, const SeenDialog&) {
        window = w;
        return DialogAnswerer::PressButton(w, "Да");
    });
    PromptOverwrite(1, 1);
    answer.Wait();
    EXPECT_EQ(AskForOverwrite, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
}
