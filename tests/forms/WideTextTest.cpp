/*
 * Tests the conversion between narrow text, read as code page 1251, and UTF-16 in both directions.
 * It also checks that form, label, button and application captions reach their native windows as
 * UTF-16 and read back through the caption properties. A value-parameterized suite runs every row
 * of the case table through ToWide and both argument forms of FromWide. The plain tests cover raw
 * byte values, characters with no 1251 form, a length limit, and text set on a window from outside
 * the property.
 */
#include <windows.h>

#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pairs a narrow literal with the wide literal holding the same text, so one row checks ToWide one
// way and FromWide the other.
struct TextCase {
    const char* narrow; // 1251 at run time
    const wchar_t* wide;
};

const TextCase TextCases[] = {
    {"", L""},
    {"Setup 1.0", L"Setup 1.0"},
    {"Процедура установки", L"Процедура установки"},
    {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", L"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
    {"абвгдежзийклмнопрстуфхцчшщъыьэюя", L"абвгдежзийклмнопрстуфхцчшщъыьэюя"},
    {"Ёё №5 «кавычки» — тире", L"Ёё №5 «кавычки» — тире"},
    {"C:\\Program Files\\Кеструм\\", L"C:\\Program Files\\Кеструм\\"},
    {"строка 1\r\nстрока 2", L"строка 1\r\nстрока 2"},
};

// Lets gtest name a failing row by its byte count rather than printing the text. For single-byte
// 1251 text, the byte count equals the character count.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "text of " << strlen(c.narrow) << " characters";
}

class WideTextCases : public testing::TestWithParam<TextCase> {};

} // namespace

TEST_P(WideTextCases, ConvertsBothWays) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ToWide(c.narrow), std::wstring(c.wide));
    EXPECT_EQ(FromWide(c.wide), std::string(c.narrow));
    // FromWide is called once with the pointer and once with a std::wstring; both argument forms
    // must give the same narrow text.
    EXPECT_EQ(FromWide(std::wstring(c.wide)), std::string(c.narrow));
}

INSTANTIATE_TEST_SUITE_P(Texts, WideTextCases, testing::ValuesIn(TextCases));

TEST(WideText, ConvertsByteValuesOfCodePage1251) {
    // The bytes themselves, whatever the machine's ANSI code page.
    EXPECT_EQ(ToWide(std::string("\xC0\xDF\xE0\xFF\xA8\xB8\xB9\x96\x97")),
              std::wstring(L"\u0410\u042F\u0430\u044F\u0401\u0451\u2116\u2013\u2014"));
}

TEST(WideText, CharactersOutside1251BecomeQuestionMarks) {
    // The middle character has no 1251 form, so it becomes a single '?' while the letters around
    // it convert unchanged.
    EXPECT_EQ(FromWide(L"a\u4E2Db"), "a?b");
}

TEST(WideText, StopsAtLengthGiven) {
    // The length counts wide characters: 3 takes the first three of the six letters and gives
    // three narrow bytes.
    EXPECT_EQ(FromWide(L"Привет", 3), "При");
}

TEST(WideText, CyrillicCaptionsRoundTripThroughWindows) {
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Процедура установки";
    auto* label = new TLabel(form.get());
    label->Parent = form.get();
    label->Caption = "Выберите папку для установки";
    auto* button = new TButton(form.get());
    button->Parent = form.get();
    button->Caption = "&Далее >";

    // Each row pairs a window with the UTF-16 text it must hold and the narrow text its control's
    // Caption must return.
    struct Shown {
        HWND window;
        const wchar_t* text;
        TControl* control;
        const char* narrow;
    } shown[] = {
        {form->Handle, L"Процедура установки", form.get(), "Процедура установки"},
        {label->Handle, L"Выберите папку для установки", label, "Выберите папку для установки"},
        {button->Handle, L"&Далее >", button, "&Далее >"},
    };
    for (const Shown& s : shown) {
        wchar_t buffer[256] = {};
        // GetWindowTextW asks the window for UTF-16 directly, so a match shows the caption was
        // converted from 1251 before it was set and not passed through as bytes.
        GetWindowTextW(s.window, buffer, 256);
        EXPECT_STREQ(buffer, s.text);
        // Read back from the window.
        EXPECT_EQ(s.control->Caption(), s.narrow);
    }

    // A text set on the window from outside reads back through the property.
    SetWindowTextW(form->Handle, L"Удаление программы");
    // The text was set through SetWindowTextW and never went through the property, so Caption()
    // must take its value from the window.
    EXPECT_EQ(form->Caption(), "Удаление программы");
    // A caption changed after the window exists reaches it.
    label->Caption = "Готово";
    wchar_t buffer[64] = {};
    GetWindowTextW(label->Handle, buffer, 64);
    EXPECT_STREQ(buffer, L"Готово");
}

TEST(WideText, ApplicationTitleIsTheApplicationWindowsText) {
    // Application is global, so the title is saved here and put back at the end. EXPECT failures
    // do not leave the test, so the restore still runs.
    const std::string saved = Application.Title;
    Application.Title = "Процедура установки";
    wchar_t buffer[64] = {};
    // The title must appear as the text of the application's own window handle.
    GetWindowTextW(Application.Handle, buffer, 64);
    EXPECT_STREQ(buffer, L"Процедура установки");
    EXPECT_EQ(Application.Title(), "Процедура установки");
    Application.Title = saved;
}
