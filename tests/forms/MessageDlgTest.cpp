/*
 * Tests MessageDlg, ShowMessage and MessageDlgPos by answering the real modal dialog from a
 * DialogAnswerer. Each one is built for a caption before the call and acts on the dialog when it
 * appears (pressing a button, posting keys or reading fonts). Its Wait returns a SeenDialog
 * snapshot of the controls, styles and bounds, which the test checks after the call returns. The
 * checks cover the caption and icon of each type, button order, size, default and cancel
 * behaviour, results, layout, long and ampersand text, a given position, and the disabling of
 * other windows. Each test runs with the same application title, restored afterwards.
 */
#include <windows.h>

#include "DialogAnswerer.h"
#include "Dialogs.h"
#include "FormsTesting.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <algorithm>

using testing::Contains;
using testing::ElementsAreArray;

namespace {

// Becomes the application title in every test. Dialog types with no caption of their own, and
// ShowMessage, show it.
const char* const Title = "Проверка диалогов";

// Every test here sees the same application title.
class MessageDlgTest : public testing::Test {
protected:
    void SetUp() override {
        // The old title is kept and put back so tests outside this fixture see their own.
        saved = Application.Title;
        Application.Title = Title;
    }
    void TearDown() override { Application.Title = saved; }
    std::string saved;
};

// The dialog's buttons, left to right.
std::vector<const SeenControl*> ButtonsOf(const SeenDialog& seen) {
    // Sorted by left edge so the texts compare in on-screen order.
    std::vector<const SeenControl*> buttons = seen.OfClass("TButton");
    std::sort(buttons.begin(), buttons.end(), [](const SeenControl* a, const SeenControl* b) {
        return a->Bounds.left < b->Bounds.left;
    });
    return buttons;
}

std::vector<std::string> TextsOf(const std::vector<const SeenControl*>& controls) {
    std::vector<std::string> texts;
    for (const SeenControl* c : controls)
        texts.push_back(c->Text);
    return texts;
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// A zeroed LOGFONTW comes back when the window reports no font. The timeout keeps a hung window
// from blocking the test.
LOGFONTW FontOf(HWND window) {
    LOGFONTW lf{};
    DWORD_PTR font = 0;
    SendMessageTimeoutW(window, WM_GETFONT, 0, 0, SMTO_NORMAL, 30000, &font);
    if (font)
        GetObjectW(reinterpret_cast<HFONT>(font), sizeof lf, &lf);
    return lf;
}

LOGFONTW SystemMessageFont() {
    // cbSize must be filled in before the call, or SystemParametersInfoW rejects the structure.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    return metrics.lfMessageFont;
}

// The width of the widest text in the font, as a single line with '&' marking the accelerator.
int WidestText(const LOGFONTW& lf, const std::vector<std::string>& texts) {
    // DT_CALCRECT on a zero rectangle returns the text's width in r.right. Without DT_NOPREFIX the
    // '&' is not measured as a character, so "&Да" counts as the width of "Да". The old font is
    // selected back before the new one is deleted.
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    int widest = 0;
    for (const std::string& t : texts) {
        const std::wstring wide = ToWide(t);
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        widest = std::max<int>(widest, r.right);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return widest;
}

// ---- caption and icon per type ----

struct TypeCase {
    TMsgDlgType type;
    // A null caption means the application's title, and a null icon means no icon is expected.
    const char* caption; // null: the application's title
    LPCSTR icon;         // null: none
};

// One row per dialog type. mtCustom expects the application title and no icon.
const TypeCase TypeCases[] = {
    {mtWarning, "Предупреждение", IDI_EXCLAMATION},
    {mtError, "Ошибка", IDI_HAND},
    {mtInformation, "Информация", IDI_ASTERISK},
    {mtConfirmation, "Подтверждение", IDI_QUESTION},
    {mtCustom, nullptr, nullptr},
};

// Gives each parameter a readable name in test output.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << "type " << c.type;
}

class MessageDlgTypes : public MessageDlgTest, public testing::WithParamInterface<TypeCase> {};

} // namespace

TEST_P(MessageDlgTypes, CaptionAndIconOfTheType) {
    const TypeCase& c = GetParam();
    // Each type's caption is what the answerer looks for, so a wrong caption shows up as a dialog
    // never found.
    const std::string caption = c.caption ? c.caption : Title;
    HICON shownIcon = nullptr;
    int images = 0;
    DialogAnswerer a(caption, [&](HWND window, const SeenDialog& seen) {
        const auto found = seen.OfClass("TImage");
        images = static_cast<int>(found.size());
        if (!found.empty()) {
            DWORD_PTR icon = 0;
            // Reads the icon from the first TImage. A system icon loaded with a null instance is
            // shared, so the handles compare equal.
            SendMessageTimeoutW(found.front()->Handle, STM_GETICON, 0, 0, SMTO_NORMAL, 30000,
                                &icon);
            shownIcon = reinterpret_cast<HICON>(icon);
        }
        return DialogAnswerer::PressButton(window, "OK");
    });
    const int r = MessageDlg("Текст сообщения", c.type, {mbOK}, 0);
    const SeenDialog seen = a.Wait();

    ASSERT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(seen.ClassName, "TMessageForm");
    EXPECT_EQ(seen.Caption, caption);
    EXPECT_THAT(seen.Texts, Contains("Текст сообщения"));
    if (c.icon) {
        EXPECT_EQ(images, 1);
        EXPECT_EQ(shownIcon, LoadIconW(nullptr, ResourceIdW(c.icon)));
    } else {
        EXPECT_EQ(images, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, MessageDlgTypes, testing::ValuesIn(TypeCases));

// ---- buttons: order, texts, default and cancel ----

namespace {

struct ButtonsCase {
    const char* name;
    TMsgDlgButtons buttons;
    std::vector<std::string> texts; // left to right
    const char* defaultText;
    int defaultResult;
    // The result of Esc; 0 means there is no cancel button and Esc must do nothing.
    int cancelResult; // of Esc; 0: no cancel button
};

// The on-screen order is fixed as Yes, No, OK, Cancel whatever the order given, as in
// OrderIsFixed. The default is OK when present, otherwise the first button. Esc gives Cancel when
// present, otherwise No (YesNo, YesNoOK) or OK when OK stands alone. Abort/Retry/Ignore has no
// cancel at all.
const ButtonsCase ButtonsCases[] = {
    {"OK", {mbOK}, {"OK"}, "OK", mrOk, mrOk},
    {"OKCancel", {mbOK, mbCancel}, {"OK", "Отменить"}, "OK", mrOk, mrCancel},
    {"YesNo", {mbYes, mbNo}, {"&Да", "&Нет"}, "&Да", mrYes, mrNo},
    {"YesNoCancel", mbYesNoCancel, {"&Да", "&Нет", "Отменить"}, "&Да", mrYes, mrCancel},
    {"OrderIsFixed",
     {mbCancel, mbOK, mbNo, mbYes},
     {"&Да", "&Нет", "OK", "Отменить"},
     "OK",
     mrOk,
     mrCancel},
    {"YesNoOK", {mbOK, mbNo, mbYes}, {"&Да", "&Нет", "OK"}, "OK", mrOk, mrNo},
    {"AbortRetryIgnore",
     mbAbortRetryIgnore,
     {"&Прервать", "&Повторить", "П&ропустить"},
     "&Прервать",
     mrAbort,
     0},
};

void PrintTo(const ButtonsCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageDlgButtons : public MessageDlgTest, public testing::WithParamInterface<ButtonsCase> {};

// Names each instance after its case, e.g.
// "Sets/MessageDlgButtons.EnterPressesTheDefaultButton/YesNo".
std::string CaseName(const testing::TestParamInfo<ButtonsCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(MessageDlgButtons, TextsInOrderWithTheDefaultButtonFocused) {
    const ButtonsCase& c = GetParam();
    LOGFONTW buttonFont{};
    DialogAnswerer a("Подтверждение", [&](HWND window, const SeenDialog& s) {
        // The font is read inside the callback, while the button's window still exists.
        if (const SeenControl* b = s.Find(c.defaultText))
            buttonFont = FontOf(b->Handle);
        return DialogAnswerer::PressButton(window, c.defaultText);
    });
    const int r = MessageDlg("Продолжить?", mtConfirmation, c.buttons, 0);
    const SeenDialog seen = a.Wait();

    ASSERT_TRUE(seen.Found);
    const auto buttons = ButtonsOf(seen);
    EXPECT_THAT(TextsOf(buttons), ElementsAreArray(c.texts));
    // 75 pixels, or the widest text in the buttons' own font and 8 (the font is the machine's).
    ASSERT_NE(buttonFont.lfFaceName[0], L'\0');
    // For instance, a widest text of 60 gives max(75, 68) = 75, and 80 gives 88. Every button
    // shares the one width and is 25 high.
    const int width = std::max(75, WidestText(buttonFont, c.texts) + 8);
    std::vector<std::string> defaults;
    for (const SeenControl* b : buttons) {
        EXPECT_EQ(Width(b->Bounds), width) << b->Text;
        EXPECT_EQ(Height(b->Bounds), 25) << b->Text;
        if ((b->Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            defaults.push_back(b->Text);
    }
    // Exactly one button has the default push-button style, and it is the expected default; it
    // also holds the focus.
    EXPECT_THAT(defaults, ElementsAreArray({std::string(c.defaultText)}));
    const SeenControl* focused = seen.Find(c.defaultText);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(seen.Focus, focused->Handle);
    EXPECT_EQ(r, c.defaultResult);
}

TEST_P(MessageDlgButtons, EnterPressesTheDefaultButton) {
    const ButtonsCase& c = GetParam();
    DialogAnswerer a("Подтверждение", [](HWND window, const SeenDialog&) {
        // The answer only posts Enter and returns true. The dialog's own handling must close it
        // with the default button's result.
        DialogAnswerer::PostKey(window, VK_RETURN);
        return true;
    });
    const int r = MessageDlg("Продолжить?", mtConfirmation, c.buttons, 0);
    EXPECT_TRUE(a.Wait().Found);
    EXPECT_EQ(r, c.defaultResult);
}

TEST_P(MessageDlgButtons, EscPressesTheCancelButton) {
    const ButtonsCase& c = GetParam();
    bool stillShown = false;
    DialogAnswerer a("Подтверждение", [&](HWND window, const SeenDialog&) {
        DialogAnswerer::PostKey(window, VK_ESCAPE);
        // With a cancel button, Esc alone must end the dialog.
        if (c.cancelResult != 0)
            return true;
        // No cancel button: Esc does nothing.
        DialogAnswerer::Settle(window);
        stillShown = IsWindowVisible(window) != FALSE;
        return DialogAnswerer::PressButton(window, c.defaultText);
    });
    const int r = MessageDlg("Продолжить?", mtConfirmation, c.buttons, 0);
    EXPECT_TRUE(a.Wait().Pressed);
    if (c.cancelResult != 0) {
        EXPECT_EQ(r, c.cancelResult);
    } else {
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(r, c.defaultResult);
    }
}

TEST_P(MessageDlgButtons, CloseBoxGivesCancel) {
    const ButtonsCase& c = GetParam();
    // Closing through the caption's close box gives mrCancel for every set, even those with no
    // cancel button.
    DialogAnswerer a("Подтверждение", DialogAnswerer::CloseBox);
    const int r = MessageDlg("Продолжить?", mtConfirmation, c.buttons, 0);
    EXPECT_TRUE(a.Wait().Found);
    EXPECT_EQ(r, mrCancel);
}

INSTANTIATE_TEST_SUITE_P(Sets, MessageDlgButtons, testing::ValuesIn(ButtonsCases), CaseName);

TEST_F(MessageDlgTest, EscWithoutCancelButtonLeavesTheDialogOpen) {
    bool stillShown = false;
    // Abort/Retry/Ignore under an error caption. Esc leaves it open, and pressing Retry then gives
    // mrRetry.
    DialogAnswerer a("Ошибка", [&](HWND window, const SeenDialog&) {
        DialogAnswerer::PostKey(window, VK_ESCAPE);
        DialogAnswerer::Settle(window);
        stillShown = IsWindowVisible(window) != FALSE;
        return DialogAnswerer::PressButton(window, "Повторить");
    });
    const int r = MessageDlg("Сбой чтения", mtError, mbAbortRetryIgnore, 0);
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(r, mrRetry);
}

TEST_F(MessageDlgTest, AcceleratorKeyPressesItsButton) {
    DialogAnswerer a("Подтверждение", [](HWND window, const SeenDialog& seen) {
        // 'н' is the accelerator of "&Нет". It is sent to the focused control when there is one,
        // otherwise to the dialog, and the lParam of 1 is the repeat count.
        PostMessageW(seen.Focus ? seen.Focus : window, WM_CHAR, L'н', 1);
        return true;
    });
    const int r = MessageDlg("Заменить файл?", mtConfirmation, mbYesNoCancel, 0);
    EXPECT_TRUE(a.Wait().Found);
    EXPECT_EQ(r, mrNo);
}

// ---- results ----

namespace {

struct ResultCase {
    TMsgDlgButtons buttons;
    // The button's text as the answerer matches it, written without the '&'.
    const char* press;
    int result;
};

const ResultCase ResultCases[] = {
    {{mbOK}, "OK", mrOk},
    {{mbOK, mbCancel}, "Отменить", mrCancel},
    {{mbOK, mbCancel}, "OK", mrOk},
    {{mbYes, mbNo}, "Да", mrYes},
    {{mbYes, mbNo}, "Нет", mrNo},
    {mbYesNoCancel, "Отменить", mrCancel},
    {mbAbortRetryIgnore, "Прервать", mrAbort},
    {mbAbortRetryIgnore, "Повторить", mrRetry},
    {mbAbortRetryIgnore, "Пропустить", mrIgnore},
    {{mbYes, mbNo, mbAll}, "Все", mrAll},
    {mbYesAllNoAllCancel, "Нет для всех", mrNoToAll},
    {mbYesAllNoAllCancel, "Да для всех", mrYesToAll},
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << "buttons " << c.buttons.Bits() << " result " << c.result;
}

class MessageDlgResults : public MessageDlgTest, public testing::WithParamInterface<ResultCase> {};

} // namespace

TEST_P(MessageDlgResults, ButtonGivesItsResult) {
    const ResultCase& c = GetParam();
    // Builds the answerer from the button text alone; it presses that button when the warning
    // dialog appears.
    DialogAnswerer a("Предупреждение", c.press);
    const int r = MessageDlg("Выбор", mtWarning, c.buttons, 0);
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_EQ(r, c.result);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MessageDlgResults, testing::ValuesIn(ResultCases));

// The dialog's results equal the system's command IDs: pressing the button with IDYES makes
// MessageDlg return IDYES, and so on.
TEST_F(MessageDlgTest, CommandIdsAreTheResults) {
    const struct {
        TMsgDlgButtons buttons;
        int id;
    } cases[] = {{{mbYes, mbNo}, IDYES},
                 {{mbYes, mbNo}, IDNO},
                 {{mbOK, mbCancel}, IDOK},
                 {{mbOK, mbCancel}, IDCANCEL},
                 {mbAbortRetryIgnore, IDRETRY}};
    for (const auto& c : cases) {
        // Each loop pass gets its own answerer, built before its dialog is shown.
        DialogAnswerer a("Информация", c.id);
        const int r = MessageDlg("Команда", mtInformation, c.buttons, 0);
        EXPECT_TRUE(a.Wait().Pressed);
        EXPECT_EQ(r, c.id);
    }
}

// ---- layout ----

TEST_F(MessageDlgTest, LaidOutLikeTheClassLibrarysDialog) {
    SeenDialog seen;
    LOGFONTW labelFont{}, buttonFont{};
    // Fonts are read inside the callback while the controls exist; the snapshot keeps only bounds
    // and texts for afterwards. Pressing No also checks that result.
    DialogAnswerer a("Ошибка", [&](HWND window, const SeenDialog& s) {
        if (const SeenControl* text = s.Find("Файл не найден"))
            labelFont = FontOf(text->Handle);
        if (const SeenControl* yes = s.Find("Да"))
            buttonFont = FontOf(yes->Handle);
        return DialogAnswerer::PressButton(window, "Нет");
    });
    const int r = MessageDlg("Файл не найден", mtError, {mbYes, mbNo}, 0);
    seen = a.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(r, mrNo);

    const SeenControl* text = seen.Find("Файл не найден");
    const auto images = seen.OfClass("TImage");
    const auto buttons = ButtonsOf(seen);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(buttons.size(), 2u);
    const RECT icon = images[0]->Bounds;
    const RECT label = text->Bounds;
    // The bounds are compared with the client origin, so all of them are read in screen
    // coordinates.
    const POINT origin = seen.ClientOrigin;
    const int clientWidth = seen.ClientRect.right;

    // Icon at the left, the text beside it at the same height, both below the client's top.
    EXPECT_GT(icon.left, origin.x);
    EXPECT_EQ(Width(icon), GetSystemMetrics(SM_CXICON));
    EXPECT_LT(icon.right, label.left);
    EXPECT_EQ(icon.top, label.top);
    EXPECT_GT(icon.top, origin.y);
    // Buttons in a row below both, centred, evenly spaced.
    const RECT first = buttons[0]->Bounds, second = buttons[1]->Bounds;
    EXPECT_EQ(first.top, second.top);
    EXPECT_GT(first.top, std::max(icon.bottom, label.bottom));
    EXPECT_LT(first.right, second.left);
    // The left margin, from the client's left to the first button, must match the right margin,
    // from the second button to the client's right, within a pixel.
    EXPECT_LE(std::abs((first.left - origin.x) - (origin.x + clientWidth - second.right)), 1);
    EXPECT_GT(origin.y + seen.ClientRect.bottom, first.bottom);
    // A dialog frame, centred on the screen.
    EXPECT_TRUE(seen.ExStyle & WS_EX_DLGMODALFRAME);
    EXPECT_TRUE(seen.Style & WS_CAPTION);
    EXPECT_TRUE(seen.Style & WS_SYSMENU);
    EXPECT_FALSE(seen.Style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
              screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Centred within a pixel: the left edge equals (screen width − dialog width) / 2.
    EXPECT_LE(std::abs(seen.Bounds.left - (screenWidth - Width(seen.Bounds)) / 2), 1);
    EXPECT_LE(std::abs(seen.Bounds.top - (screenHeight - Height(seen.Bounds)) / 2), 1);
    // The system's message font, for the text and the buttons.
    const LOGFONTW system = SystemMessageFont();
    EXPECT_STREQ(labelFont.lfFaceName, system.lfFaceName);
    EXPECT_EQ(labelFont.lfHeight, system.lfHeight);
    EXPECT_STREQ(buttonFont.lfFaceName, system.lfFaceName);
    EXPECT_EQ(buttonFont.lfHeight, system.lfHeight);
}

TEST_F(MessageDlgTest, LongMessageIsShownWhole) {
    std::string message;
    // 400 numbered words followed by "КОНЕЦ", far too long for one line.
    for (int i = 1; i <= 400; ++i)
        message += "слово" + std::to_string(i) + " ";
    message += "КОНЕЦ";

    // A one-word dialog is shown first so its height is the base for the growth check.
    DialogAnswerer shortOne("Информация", "OK");
    MessageDlg("Коротко", mtInformation, {mbOK}, 0);
    const SeenDialog small = shortOne.Wait();
    DialogAnswerer longOne("Информация", "OK");
    MessageDlg(message, mtInformation, {mbOK}, 0);
    const SeenDialog big = longOne.Wait();
    ASSERT_TRUE(small.Found);
    ASSERT_TRUE(big.Found);

    const SeenControl* text = big.Find(message);
    ASSERT_NE(text, nullptr);
    const RECT label = text->Bounds;
    // The text needs this much room at the label's width, in the message font.
    HDC dc = GetDC(nullptr);
    const LOGFONTW lf = SystemMessageFont();
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring wide = ToWide(message);
    // DrawTextW with DT_CALCRECT keeps the label's width and returns the height the wrapped text
    // needs in need.bottom, with '&' kept as a character as in the dialog.
    RECT need{0, 0, Width(label), 0};
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &need,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);

    // The label is tall enough for the whole text, more than 10 lines high, and at most half the
    // screen wide.
    EXPECT_GE(Height(label), need.bottom);
    EXPECT_GT(Height(label), 10 * tm.tmHeight);
    EXPECT_LE(Width(label), GetSystemMetrics(SM_CXSCREEN) / 2);
    // The dialog grew by the text's height (the icon set the short one's); the label lies inside
    // it, above the button.
    const SeenControl* shortText = small.Find("Коротко");
    ASSERT_NE(shortText, nullptr);
    // The short dialog's body is the taller of its text and the icon. For instance, 13-pixel text
    // beside a 32-pixel icon gives 32, so a 300-pixel label should make the dialog 268 taller.
    const int smallBody = std::max<int>(Height(shortText->Bounds), GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(Height(big.Bounds) - Height(small.Bounds), Height(label) - smallBody);
    EXPECT_LE(label.bottom, big.ClientOrigin.y + big.ClientRect.bottom);
    const auto buttons = ButtonsOf(big);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_GT(buttons[0]->Bounds.top, label.bottom);
}

TEST_F(MessageDlgTest, AmpersandsInTheMessageAreShownAsThey) {
    DialogAnswerer a("Информация", "OK");
    MessageDlg("R&D", mtInformation, {mbOK}, 0);
    const SeenDialog seen = a.Wait();
    const SeenControl* text = seen.Find("R&D");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, "R&D");
    // SS_NOPREFIX makes the label show '&' as itself instead of underlining the next letter.
    EXPECT_TRUE(text->Style & SS_NOPREFIX);
}

TEST_F(MessageDlgTest, ShowMessageHasTheTitleAndOK) {
    // ShowMessage's caption is the application title, with a single OK button and no icon.
    DialogAnswerer a(Title, "OK");
    ShowMessage("Установка завершена");
    const SeenDialog seen = a.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_THAT(TextsOf(ButtonsOf(seen)), ElementsAreArray({std::string("OK")}));
    EXPECT_THAT(seen.Texts, Contains("Установка завершена"));
    EXPECT_TRUE(seen.OfClass("TImage").empty());
}

TEST_F(MessageDlgTest, PositionGiven) {
    DialogAnswerer a("Информация", "OK");
    // 40 and 50 become the dialog's left and top, instead of the centred position.
    MessageDlgPos("Здесь", mtInformation, {mbOK}, 0, 40, 50);
    const SeenDialog seen = a.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Bounds.left, 40);
    EXPECT_EQ(seen.Bounds.top, 50);
}

TEST_F(MessageDlgTest, OtherWindowsAreDisabledWhileItIsShown) {
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Главное окно";
    form->Show();
    HWND main = form->Handle;
    bool enabledMeanwhile = true;
    DialogAnswerer a("Информация", [&](HWND window, const SeenDialog&) {
        // Read while the dialog is up: the main form must be disabled then. After the dialog
        // closes, the form must be enabled and active again.
        enabledMeanwhile = IsWindowEnabled(main) != FALSE;
        return DialogAnswerer::PressButton(window, "OK");
    });
    MessageDlg("Сообщение", mtInformation, {mbOK}, 0);
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(form->Handle));
    EXPECT_EQ(GetActiveWindow(), form->Handle);
}
