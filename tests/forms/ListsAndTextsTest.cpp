// Memos, list boxes, bevels and check boxes on modal forms, driven by keys and presses as a person
// would, and the form's key preview.
#include <windows.h>

#include "Buttons.h"
#include "DialogAnswerer.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormTestTools.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using testing::ElementsAre;

namespace {

// Each test gets a fresh tool-window form, centred on the screen, with a 365x167 client area.
class OnForm : public testing::Test {
protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->Caption = "Списки и тексты";
        form->BorderStyle = bsToolWindow;
        form->Position = poScreenCenter;
        form->ClientWidth = 365;
        form->ClientHeight = 167;
    }
    // Shorthand for putting a control of type T on the fixture's form.
    template <class T> T* Add(int left, int top, int width, int height) {
        return AddControl<T>(form.get(), left, top, width, height);
    }
    Freed<TForm> form;
};

// Writes the bytes unchanged in binary mode. The process id in the name keeps separate test
// processes from sharing a file. The caller deletes it.
std::string TempFile(const std::string& name, const std::string& bytes) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string path =
        std::string(base) + name + "-" + std::to_string(GetCurrentProcessId()) + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Holds Shift down in this thread's key state (posted keys leave it as it is) for a scope.
struct ShiftHeld {
    // A set high bit, 0x80, marks a key as down in the state array. Both VK_SHIFT and VK_LSHIFT
    // are set, so a handler checking either one sees Shift held.
    ShiftHeld() { Set(0x80); }
    ~ShiftHeld() { Set(0); }
    static void Set(BYTE state) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = state;
        SetKeyboardState(keys);
    }
};

} // namespace

// ---- TMemo ----

TEST_F(OnForm, MemoLinesBeforeAndAfterItsWindow) {
    // Lines are stored before the window exists. HandleNeeded creates it, and the window text
    // joins the lines with CRLF.
    auto* memo = Add<TMemo>(4, 4, 357, 89);
    memo->Lines.Add("На вашем компьютере установлена библиотека Borland Database ");
    memo->Lines.Add("Engine для работы с базами данных.");
    EXPECT_EQ(memo->Lines.Count(), 2);
    EXPECT_FALSE(memo->HandleAllocated());
    memo->HandleNeeded();
    EXPECT_EQ(GetWindowText1251(memo->Handle),
              "На вашем компьютере установлена библиотека Borland Database \r\n"
              "Engine для работы с базами данных.");
    memo->Lines.Add("Удалить?");
    // Starting from [first, second, "Удалить?"]: Insert gives [Первая, first, second, Удалить?],
    // Put(1) gives [Первая, Вторая, second, Удалить?], and Delete(2) gives [Первая, Вторая,
    // Удалить?].
    memo->Lines.Insert(0, "Первая");
    memo->Lines.Put(1, "Вторая");
    memo->Lines.Delete(2);
    EXPECT_THAT(memo->Lines.ToStringList().Items, ElementsAre("Первая", "Вторая", "Удалить?"));
    EXPECT_EQ(SendMessageW(memo->Handle, EM_GETLINECOUNT, 0, 0), 3);
    // Index 3 is one past the last line.
    EXPECT_THROW(memo->Lines.Get(3), EStringListError);
    memo->Lines.Clear();
    EXPECT_EQ(memo->Lines.Count(), 0);
    EXPECT_EQ(memo->Text(), "");
}

TEST_F(OnForm, MemoStylesFollowItsProperties) {
    // Each case lists style bits that must be set, style bits that must be clear, and the same for
    // the extended style. By default word wrap means no horizontal autoscroll, and there is no
    // vertical bar.
    struct Case {
        const char* name;
        std::function<void(TMemo*)> set;
        DWORD style, noStyle, exStyle, noExStyle;
    } cases[] = {
        {"defaults", [](TMemo*) {}, ES_MULTILINE | WS_TABSTOP, ES_AUTOHSCROLL | WS_VSCROLL,
         WS_EX_CLIENTEDGE, 0},
        {"read-only", [](TMemo* m) { m->ReadOnly = true; }, ES_READONLY, 0, 0, 0},
        {"both bars, no wrap",
         [](TMemo* m) {
             m->ScrollBars = ssBoth;
             m->WordWrap = false;
         },
         WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL, 0, 0, 0},
        {"vertical bar", [](TMemo* m) { m->ScrollBars = ssVertical; }, WS_VSCROLL, WS_HSCROLL, 0,
         0},
        {"centred, no border",
         [](TMemo* m) {
             m->Alignment = taCenter;
             m->BorderStyle = bsNone;
         },
         ES_CENTER, 0, 0, WS_EX_CLIENTEDGE},
    };
    for (const Case& c : cases) {
        // Each property is set both before and after the window is created. The text must come out
        // the same either way.
        for (bool before : {true, false}) {
            auto* memo = Add<TMemo>(4, 4, 357, 89);
            memo->Text = "строка";
            if (!before)
                memo->HandleNeeded();
            c.set(memo);
            const DWORD style = static_cast<DWORD>(GetWindowLongW(memo->Handle, GWL_STYLE));
            const DWORD ex = static_cast<DWORD>(GetWindowLongW(memo->Handle, GWL_EXSTYLE));
            const std::string what = std::string(c.name) + (before ? " before" : " after");
            EXPECT_EQ(style & c.style, c.style) << what;
            EXPECT_EQ(style & c.noStyle, 0u) << what;
            EXPECT_EQ(ex & c.exStyle, c.exStyle) << what;
            EXPECT_EQ(ex & c.noExStyle, 0u) << what;
            EXPECT_EQ(memo->Text(), "строка") << what;
            // Freed so the next memo is the only one on the form.
            memo->Free();
        }
    }
}

TEST_F(OnForm, MemoWrapsLongLinesButKeepsThemOneLine) {
    auto* memo = Add<TMemo>(4, 4, 200, 89);
    const std::string line(20, ' ');
    std::string text;
    // 30 words of 6 characters make 180 characters. In a 200-pixel-wide memo that wraps to more
    // than two shown lines, while Lines still holds one line.
    for (int i = 0; i < 30; ++i)
        text += "слово ";
    memo->Lines.Add(text);
    memo->HandleNeeded();
    EXPECT_EQ(memo->Lines.Count(), 1);
    EXPECT_GT(SendMessageW(memo->Handle, EM_GETLINECOUNT, 0, 0), 2);
    // With wrapping off, the shown line count falls back to 1.
    memo->WordWrap = false;
    EXPECT_EQ(SendMessageW(memo->Handle, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(OnForm, MemoLoadsAFileOfManyLinesAndScrollsIt) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "Строка " + std::to_string(i) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
    const std::string path = TempFile("memo", bytes);
    auto* memo = Add<TMemo>(0, 0, 365, 137);
    memo->ReadOnly = true;
    memo->ScrollBars = ssBoth;
    memo->WordWrap = false;
    memo->Lines.LoadFromFile(path);
    // The file is removed right after loading, so the final load from the same path must fail with
    // EFOpenError.
    DeleteFileA(path.c_str());
    EXPECT_EQ(memo->Lines.Count(), 2000);
    EXPECT_EQ(memo->Lines[1999], "Строка 1999");
    form->Show();
    EXPECT_EQ(SendMessageW(memo->Handle, EM_GETLINECOUNT, 0, 0), 2000);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(GetScrollInfo(memo->Handle, SB_VERT, &info));
    // A range larger than one page means the vertical bar can really scroll.
    EXPECT_GT(info.nMax - info.nMin + 1, static_cast<int>(info.nPage));
    SendMessageW(memo->Handle, WM_VSCROLL, SB_BOTTOM, 0);
    // After SB_BOTTOM the first visible line is near the end. The 1900 threshold leaves room for
    // however many lines fit the 137-pixel height.
    EXPECT_GT(memo->FirstVisibleLine(), 1900);
    EXPECT_THROW(memo->Lines.LoadFromFile(path), EFOpenError);
}

TEST_F(OnForm, ReadOnlyMemoKeepsItsTextWhenTypedInto) {
    auto* memo = Add<TMemo>(4, 4, 357, 89);
    memo->ReadOnly = true;
    memo->Text = "Только для чтения";
    auto* ok = Add<TButton>(284, 140, 75, 25);
    ok->Caption = "OK";
    ok->ModalResult = mrOk;
    // ActiveControl gives the memo the focus when the form shows, so the posted character reaches
    // it. A read-only memo ignores it.
    form->ActiveControl = memo;
    DialogAnswerer answer("Списки и тексты", [](HWND w, const SeenDialog&) {
        const HWND focus = FocusOf(w);
        PostMessageW(focus, WM_CHAR, L'ж', 1);
        DialogAnswerer::Settle(w);
        return DialogAnswerer::PressButton(w, "OK");
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(memo->Text(), "Только для чтения");
}

// In an editable memo Enter is typed into the text; Tab and Esc stay the form's.
TEST_F(OnForm, MemoTakesEnterButLeavesTabAndEscToTheForm) {
    auto* memo = Add<TMemo>(4, 4, 357, 89);
    auto* ok = Add<TButton>(200, 140, 75, 25);
    ok->Caption = "OK";
    ok->ModalResult = mrOk;
    ok->Default = true;
    auto* cancel = Add<TButton>(284, 140, 75, 25);
    cancel->Caption = "Отмена";
    cancel->ModalResult = mrCancel;
    cancel->Cancel = true;
    form->ActiveControl = memo;
    HWND focusAfterTab = nullptr;
    // Trace: 'а' is typed, Enter goes into the editable memo as a line break, and 'б' is typed,
    // leaving [а, б]. Tab moves the focus to OK, and Esc presses the Cancel button, giving
    // mrCancel.
    DialogAnswerer answer("Списки и тексты", [&](HWND w, const SeenDialog&) {
        PostMessageW(FocusOf(w), WM_CHAR, L'а', 1);
        Key(w, VK_RETURN);
        PostMessageW(FocusOf(w), WM_CHAR, L'б', 1);
        // Posted characters are not waited for by Key, so they are settled before Tab moves the
        // focus away.
        DialogAnswerer::Settle(w);
        Key(w, VK_TAB);
        focusAfterTab = FocusOf(w);
        Key(w, VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(focusAfterTab, ok->Handle());
    EXPECT_THAT(memo->Lines.ToStringList().Items, ElementsAre("а", "б"));
}

// ---- TListBox ----

TEST_F(OnForm, ListBoxItemsAndSelectionGoToItsWindow) {
    auto* list = Add<TListBox>(4, 4, 357, 133);
    TObject a, b;
    // Each string can carry an object pointer. The pointers must follow their strings through
    // inserts and deletes.
    list->Items.AddObject("C:\\Программы\\файл.dll", &a);
    list->Items.Add("Запись в реестре HKLM\\Software");
    // The index is kept before the window exists and applied when it is made, as LB_GETCURSEL
    // shows.
    list->ItemIndex = 1;
    EXPECT_EQ(list->ItemIndex(), 1);
    list->HandleNeeded();
    EXPECT_EQ(SendMessageW(list->Handle, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list->Handle, LB_GETCURSEL, 0, 0), 1);
    // Trace: [dll(a), registry] becomes [первый(b), dll(a), registry] after the insert, then
    // [первый, dll, заменён] after Put(2).
    list->Items.InsertObject(0, "первый", &b);
    list->Items.Put(2, "заменён");
    EXPECT_EQ(SendMessageW(list->Handle, LB_GETCOUNT, 0, 0), 3);
    wchar_t text[64] = {};
    SendMessageW(list->Handle, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(FromWide(text), "заменён");
    EXPECT_EQ(list->Items.GetObject(0), &b);
    EXPECT_EQ(list->Items.GetObject(1), &a);
    EXPECT_EQ(list->Items.IndexOfObject(&a), 1);
    // IndexOf ignores case, Cyrillic letters included.
    EXPECT_EQ(list->Items.IndexOf("ПЕРВЫЙ"), 0);
    list->Items.Delete(0);
    EXPECT_EQ(list->Items[0], "C:\\Программы\\файл.dll");
    EXPECT_THROW(list->Items.Delete(5), EStringListError);
    // An index past the end leaves nothing selected, reading back -1, rather than throwing.
    list->ItemIndex = 7;
    EXPECT_EQ(list->ItemIndex(), -1);
    // 13 pixels is the item height expected for the form's default font.
    EXPECT_EQ(SendMessageW(list->Handle, LB_GETITEMHEIGHT, 0, 0), 13);
    list->Clear();
    EXPECT_EQ(SendMessageW(list->Handle, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(OnForm, ListBoxColumnsShareItsWidth) {
    auto* list = Add<TListBox>(4, 4, 300, 60);
    list->ItemHeight = 13;
    for (int i = 0; i < 12; ++i)
        list->Items.Add("Элемент " + std::to_string(i));
    // Two columns share the client width evenly, so item 0 is half as wide as the client area.
    list->Columns = 2;
    list->HandleNeeded();
    EXPECT_TRUE(GetWindowLongW(list->Handle, GWL_STYLE) & LBS_MULTICOLUMN);
    RECT client;
    GetClientRect(list->Handle, &client);
    const RECT first = list->ItemRect(0);
    EXPECT_EQ(first.right - first.left, client.right / 2);
    EXPECT_EQ(first.bottom - first.top, 13);
    // The items that do not fit the first column go on in the next one.
    const int perColumn = client.bottom / 13;
    const RECT next = list->ItemRect(perColumn);
    EXPECT_EQ(next.left, client.right / 2);
    EXPECT_EQ(next.top, 0);
}

// The fault list: a tool window whose list has the focus, walked with the keys, closed by Esc
// through the form's key preview unless Shift is held.
TEST_F(OnForm, FaultListIsWalkedWithKeysAndClosedByEsc) {
    // Twenty items, so End moves far from the start.
    auto* list = Add<TListBox>(4, 4, 357, 133);
    for (int i = 0; i < 20; ++i)
        list->Items.Add("C:\\Программа\\файл" + std::to_string(i) + ".dll");
    auto* ok = Add<TBitBtn>(284, 140, 75, 25);
    ok->Kind = bkOK;
    list->ItemIndex = 0;
    form->ActiveControl = list;
    form->KeyPreview = true;
    std::vector<std::string> keys;
    // With KeyPreview the form sees each key before the list does. Esc is logged with its Shift
    // state, and only a plain Esc closes the form.
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
        if (key == VK_ESCAPE)
            keys.push_back(shift.Contains(ssShift) ? "Shift+Esc" : "Esc");
        if (key == VK_ESCAPE && shift.Empty())
            form->Close();
    };
    std::vector<int> clicks;
    // OnClick also fires when the selection is moved with the keys. Each new index is recorded.
    list->OnClick = [&](TObject*) { clicks.push_back(list->ItemIndex); };

    HWND focus = nullptr;
    int afterShiftEsc = 0;
    {
        // Shift stays held for the whole first run. The scope releases it before the second run.
        ShiftHeld shift;
        DialogAnswerer answer("Списки и тексты", [&](HWND w, const SeenDialog& seen) {
            focus = seen.Focus;
            Key(w, VK_DOWN);
            Key(w, VK_DOWN);
            Key(w, VK_END);
            Key(w, VK_ESCAPE);
            // Shift+Esc is logged but must not close the form, so it is still visible here. OK
            // then ends the run.
            afterShiftEsc = IsWindowVisible(w);
            return DialogAnswerer::PressButton(w, "OK");
        });
        EXPECT_EQ(form->ShowModal(), mrOk);
        EXPECT_TRUE(answer.Wait().Pressed);
    }
    EXPECT_EQ(focus, list->Handle());
    EXPECT_TRUE(afterShiftEsc);
    EXPECT_EQ(list->ItemIndex(), 19);
    // Shift held: the down arrows widen nothing in a single-selection list; they still move.
    EXPECT_THAT(clicks, ElementsAre(1, 2, 19));

    // Without Shift, one Down and then Esc call form->Close, which ends the run with mrCancel.
    clicks.clear();
    list->ItemIndex = 0;
    DialogAnswerer answer("Списки и тексты", [&](HWND w, const SeenDialog&) {
        Key(w, VK_DOWN);
        Key(w, VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_THAT(clicks, ElementsAre(1));
    EXPECT_THAT(keys, ElementsAre("Shift+Esc", "Esc"));
}

TEST_F(OnForm, ListBoxItemsAreChosenWithTheMouse) {
    auto* list = Add<TListBox>(4, 4, 357, 133);
    for (int i = 0; i < 5; ++i)
        list->Items.Add("Строка " + std::to_string(i));
    int clicks = 0, doubleClicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->OnDblClick = [&](TObject*) { ++doubleClicks; };
    form->Show();
    const RECT r = list->ItemRect(3);
    // MAKELPARAM packs client coordinates, x in the low word and y in the high word, here the
    // centre of item 3.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(list->Handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list->Handle, WM_LBUTTONUP, 0, at);
    // The down and up pair selects item 3 and fires OnClick once.
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(list->ItemAtPos(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), 3);
    PostMessageW(list->Handle, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list->Handle, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(PumpUntil([&] { return doubleClicks == 1; }));
}

// ---- TBevel ----

TEST_F(OnForm, BevelShapesAreDrawnOverTheParent) {
    // Lowered lines draw shadow then highlight, and raised lines reverse that order. Pixels away
    // from a line, and every pixel of a spacer, keep the face colour.
    struct Case {
        TBevelShape shape;
        TBevelStyle style;
        // Pixels (x, y) of a 40 x 20 bevel and the system colour each must have.
        std::vector<std::tuple<int, int, int>> pixels;
    } cases[] = {
        {bsTopLine,
         bsLowered,
         {{5, 0, COLOR_BTNSHADOW},
          {5, 1, COLOR_BTNHIGHLIGHT},
          {5, 10, COLOR_BTNFACE},
          {5, 19, COLOR_BTNFACE}}},
        {bsBottomLine,
         bsLowered,
         {{5, 18, COLOR_BTNSHADOW}, {5, 19, COLOR_BTNHIGHLIGHT}, {5, 0, COLOR_BTNFACE}}},
        {bsLeftLine,
         bsLowered,
         {{0, 5, COLOR_BTNSHADOW}, {1, 5, COLOR_BTNHIGHLIGHT}, {20, 5, COLOR_BTNFACE}}},
        {bsRightLine, bsRaised, {{38, 5, COLOR_BTNHIGHLIGHT}, {39, 5, COLOR_BTNSHADOW}}},
        {bsBox,
         bsLowered,
         {{0, 10, COLOR_BTNSHADOW},
          {20, 0, COLOR_BTNSHADOW},
          {39, 10, COLOR_BTNHIGHLIGHT},
          {20, 19, COLOR_BTNHIGHLIGHT},
          {20, 10, COLOR_BTNFACE}}},
        {bsBox, bsRaised, {{0, 10, COLOR_BTNHIGHLIGHT}, {39, 10, COLOR_BTNSHADOW}}},
        {bsSpacer, bsLowered, {{0, 0, COLOR_BTNFACE}, {5, 1, COLOR_BTNFACE}}},
    };
    form->Show();
    for (const Case& c : cases) {
        auto* bevel = Add<TBevel>(20, 20, 40, 20);
        bevel->Shape = c.shape;
        bevel->Style = c.style;
        // Pixels are read only after painting has finished, so they show this case's drawing.
        bevel->Repaint();
        ASSERT_TRUE(PumpUntilPainted(form->Handle));
        // The coordinates are relative to the bevel's own window.
        HDC dc = GetDC(bevel->Handle);
        for (auto [x, y, colour] : c.pixels)
            EXPECT_EQ(GetPixel(dc, x, y), GetSysColor(colour))
                << "shape " << c.shape << " style " << c.style << " at " << x << "," << y;
        ReleaseDC(bevel->Handle, dc);
        bevel->Free();
    }
}

TEST_F(OnForm, BevelLiesBelowItsSiblingsAndTakesNoMouse) {
    auto* button = Add<TButton>(10, 92, 75, 25);
    auto* bevel = Add<TBevel>(2, 89, 405, 8);
    bevel->Shape = bsTopLine;
    form->Show();
    // The bevel is added after the button, yet it must sit last in the z-order, below its
    // siblings.
    EXPECT_EQ(GetWindow(button->Handle, GW_HWNDLAST), bevel->Handle());
    // HTTRANSPARENT passes mouse input to the window beneath the bevel.
    EXPECT_EQ(SendMessageW(bevel->Handle, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTTRANSPARENT);
    EXPECT_FALSE(GetWindowLongW(bevel->Handle, GWL_STYLE) & WS_TABSTOP);
}

// ---- TCheckBox on a modal form ----

namespace {

// The engine question's layout: a memo that is no tab stop, a check box, "Да" and "Нет" (the
// default and the cancel button).
struct QuestionForm {
    // The memo is read-only, borderless, face-coloured and no tab stop, so the check box is the
    // first control to get the focus. "Нет" is both Default and Cancel, so Enter and Esc both
    // answer no.
    explicit QuestionForm(TForm* form) {
        form->Caption = "Удаление Borland Database Engine";
        form->ClientWidth = 365;
        form->ClientHeight = 142;
        memo = new TMemo(form);
        memo->Parent = form;
        memo->SetBounds(4, 4, 357, 89);
        memo->ReadOnly = true;
        memo->BorderStyle = bsNone;
        memo->TabStop = false;
        memo->Color = clBtnFace;
        memo->Alignment = taCenter;
        memo->Lines.Add("Удалить Borland Database Engine с вашего компьютера?");
        sql = new TCheckBox(form);
        sql->Parent = form;
        sql->SetBounds(4, 96, 357, 17);
        sql->Caption = "Удалить SQL Links (средство доступа к данным SQL-баз)";
        yes = new TBitBtn(form);
        yes->Parent = form;
        yes->SetBounds(68, 116, 85, 25);
        yes->Caption = "Да";
        yes->ModalResult = mrOk;
        no = new TBitBtn(form);
        no->Parent = form;
        no->SetBounds(212, 116, 85, 25);
        no->Caption = "Нет";
        no->ModalResult = mrCancel;
        no->Default = true;
        no->Cancel = true;
    }
    TMemo* memo;
    TCheckBox* sql;
    TBitBtn* yes;
    TBitBtn* no;
};

struct CheckCase {
    const char* name;
    // The steps run inside the answerer on the dialog's window. checked is the state the check box
    // must end in.
    std::function<void(HWND)> steps;
    int result;
    bool checked;
};

// Space toggles the focused check box on, and Enter presses the default "Нет", giving mrCancel.
// Tab moves the focus to "Да", which takes the default look, so Enter there gives mrOk. Two Spaces
// toggle the box back off, and the close box changes nothing.
const CheckCase CheckCases[] = {
    {"SpaceThenEnterAnswersNo",
     [](HWND w) {
         Key(w, VK_SPACE);
         Key(w, VK_RETURN);
     },
     mrCancel, true},
    {"SpaceTabEnterAnswersYes",
     [](HWND w) {
         Key(w, VK_SPACE);
         Key(w, VK_TAB);
         Key(w, VK_RETURN);
     },
     mrOk, true},
    {"SpaceTwiceThenYes",
     [](HWND w) {
         Key(w, VK_SPACE);
         Key(w, VK_SPACE);
         DialogAnswerer::PressButton(w, "Да");
     },
     mrOk, false},
    {"ClickThenYes",
     [](HWND w) {
         DialogAnswerer::PressButton(w, "Удалить SQL Links (средство доступа к данным SQL-баз)");
         DialogAnswerer::Settle(w);
         DialogAnswerer::PressButton(w, "Да");
     },
     mrOk, true},
    {"ClickThenEsc",
     [](HWND w) {
         DialogAnswerer::PressButton(w, "Удалить SQL Links (средство доступа к данным SQL-баз)");
         DialogAnswerer::Settle(w);
         Key(w, VK_ESCAPE);
     },
     mrCancel, true},
    {"CloseBox", [](HWND w) { DialogAnswerer::Close(w); }, mrCancel, false},
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckBoxOnModalForm : public testing::TestWithParam<CheckCase> {};

} // namespace

TEST_P(CheckBoxOnModalForm, IsDrivenAndReadBack) {
    const CheckCase& c = GetParam();
    Freed<TForm> form(new TForm(nullptr));
    form->BorderStyle = bsToolWindow;
    form->Position = poDesktopCenter;
    QuestionForm q(form.get());
    HWND focus = nullptr;
    DialogAnswerer answer("Удаление Borland Database Engine", [&](HWND w, const SeenDialog& seen) {
        focus = seen.Focus;
        c.steps(w);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), c.result);
    EXPECT_TRUE(answer.Wait().Pressed);
    // The check box must have the first focus, because the memo is no tab stop.
    EXPECT_EQ(focus, q.sql->Handle());
    EXPECT_EQ(q.sql->Checked(), c.checked);
}

// Names each instance after its table entry.
INSTANTIATE_TEST_SUITE_P(Keys, CheckBoxOnModalForm, testing::ValuesIn(CheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- key events of controls ----

// The form sees the keys first with KeyPreview; a key set to 0 goes no further: not to the
// control, not to the dialog keys.
TEST_F(OnForm, KeysGoToTheFormFirstThenToTheControl) {
    auto* edit = Add<TEdit>(4, 4, 200, 21);
    auto* ok = Add<TButton>(284, 140, 75, 25);
    ok->Caption = "OK";
    ok->ModalResult = mrOk;
    ok->Default = true;
    form->ActiveControl = edit;
    form->KeyPreview = true;
    std::vector<std::string> seen;
    // Trace: 'а' passes the form and the edit turns it into 'б'. '7' is set to 0 by the form, so
    // the edit never sees it. The log is therefore form, edit, form, and the text ends as "б".
    form->OnKeyPress = [&](TObject*, wchar_t& key) {
        seen.push_back("form char");
        if (key >= L'0' && key <= L'9')
            key = 0; // no digits
    };
    edit->OnKeyPress = [&](TObject*, wchar_t& key) {
        seen.push_back("edit char");
        if (key == L'а')
            key = L'б';
    };
    int enters = 0;
    edit->OnKeyDown = [&](TObject* sender, WORD& key, TShiftState) {
        EXPECT_EQ(sender, edit);
        // The first Enter is zeroed here, so it never presses the default button. The second Enter
        // gets through and presses OK.
        if (key == VK_RETURN && ++enters == 1)
            key = 0; // the first Enter is the edit's own
    };
    DialogAnswerer answer("Списки и тексты", [&](HWND w, const SeenDialog& seen) {
        PostMessageW(seen.Focus, WM_CHAR, L'а', 1);
        PostMessageW(seen.Focus, WM_CHAR, L'7', 1);
        DialogAnswerer::Settle(w);
        Key(w, VK_RETURN);
        // Visibility after the first Enter shows that the zeroed key left the form open.
        const bool stayed = IsWindowVisible(w);
        Key(w, VK_RETURN);
        return stayed;
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(edit->Text(), "б");
    EXPECT_EQ(enters, 2);
    EXPECT_THAT(seen, ElementsAre("form char", "edit char", "form char"));
}
