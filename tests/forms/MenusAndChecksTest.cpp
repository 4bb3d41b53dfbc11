// The flat speed button with its drop-down menu of items made at run time, and the check-list
// box, driven with the mouse and the keys.
#include <windows.h>

#include "DialogAnswerer.h"
#include "Forms.h"
#include "FormTestTools.h"
#include "FormsTesting.h"
#include "Menus.h"
#include "RxCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <atomic>

using testing::ElementsAre;
using testing::Pair;

namespace {

struct MenuItemSeen {
    std::string Text;
    bool Grayed = false;
};

// EnumWindows callback. It stops at the first visible window of this process whose class is
// "#32768", which is the system's pop-up menu class, and stores that handle in the HWND that data
// points to. Returning FALSE ends the enumeration; class names longer than the 16-character buffer
// are cut, so they never match.
BOOL CALLBACK IsMenuWindow(HWND w, LPARAM data) {
    wchar_t cls[16] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    GetClassNameW(w, cls, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(w) && lstrcmpW(cls, L"#32768") == 0) {
        *reinterpret_cast<HWND*>(data) = w;
        return FALSE;
    }
    return TRUE;
}

// Watches for the pop-up menu of this process from a thread of its own: once it is shown, reads
// its items and posts the keys (to the thread that shows it), then waits until it has closed.
class MenuWatcher {
public:
    // The thread starts at once, so construct the watcher before the press that opens the menu.
    // The creating thread's desktop is captured so the watcher searches that same desktop.
    explicit MenuWatcher(std::vector<UINT> keys) : FKeys(std::move(keys)) {
        FDesktop = GetThreadDesktop(GetCurrentThreadId());
        FThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // Waiting here means a test that leaves early on a failed ASSERT still never destroys the
    // watcher while its thread is running.
    ~MenuWatcher() { Wait(); }
    // Waits for the watcher, handling this thread's messages meanwhile.
    void Wait() {
        if (!FThread)
            return;
        // Messages are pumped meanwhile because the menu and its modal loop live on this thread,
        // and the posted keys act only while it pumps. The infinite wait after it makes sure the
        // thread has really ended even if the pumping gave up first.
        PumpUntil([this] { return WaitForSingleObject(FThread, 0) == WAIT_OBJECT_0; }, 60000);
        WaitForSingleObject(FThread, INFINITE);
        CloseHandle(FThread);
        FThread = nullptr;
    }
    // Written by the watcher thread and to be read only after Wait. Found means the menu appeared.
    // Closed means it disappeared again within the wait. Items and Bounds stay empty when Found is
    // false.
    bool Found = false, Closed = false;
    RECT Bounds{};
    std::vector<MenuItemSeen> Items;

private:
    static HWND FindMenu() {
        HWND found = nullptr;
        EnumWindows(IsMenuWindow, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static DWORD WINAPI Run(void* data) {
        auto* self = static_cast<MenuWatcher*>(data);
        SetThreadDesktop(self->FDesktop);
        HWND menu = nullptr;
        // If the menu never appears within the wait, menu stays null and the thread ends with
        // Found false and nothing read.
        DialogAnswerer::WaitUntil([&] { return (menu = FindMenu()) != nullptr; });
        if (!menu)
            return 0;
        self->Found = true;
        // The menu is left to settle before its rectangle and items are read, so the values belong
        // to the fully shown menu.
        DialogAnswerer::Settle(menu);
        GetWindowRect(menu, &self->Bounds);
        // MN_GETHMENU gives the HMENU behind the pop-up window. If it returns zero, the loop reads
        // no items.
        auto handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
        for (int i = 0; handle && i < GetMenuItemCount(handle); ++i) {
            wchar_t text[128] = {};
            // Captions longer than 127 characters come back cut to the buffer.
            GetMenuStringW(handle, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            self->Items.push_back(
                {FromWide(text),
                 (GetMenuState(handle, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0});
        }
        // Keys go in the given order, each followed by a settle so the menu has acted on one
        // before the next arrives.
        for (UINT key : self->FKeys) {
            DialogAnswerer::PostKey(menu, key);
            DialogAnswerer::Settle(menu);
        }
        // Closed is true only if the window becomes invisible within the wait; the keys must have
        // closed the menu.
        self->Closed = DialogAnswerer::WaitUntil([&] { return !IsWindowVisible(menu); });
        return 0;
    }
    std::vector<UINT> FKeys;
    HDESK FDesktop = nullptr;
    HANDLE FThread = nullptr;
};

// The Start page's drives button and its menu: one item per drive, a full one disabled.
struct DrivesButton {
    // A dialog-style form with a flat speed button at its top right whose DropDownMenu is a pop-up
    // of three drive items, the middle one (D:) disabled. The form owns the menu, the button and
    // the items. Each item's OnClick records the first two characters of its caption, e.g. "C:
    // Свободно 81920 Kb" gives "C:".
    DrivesButton() {
        form.reset(new TForm(nullptr));
        form->Caption = "Установка программы ";
        form->BorderStyle = bsDialog;
        form->Position = poScreenCenter;
        form->ClientWidth = 536;
        form->ClientHeight = 345;
        menu = new TPopupMenu(form.get());
        button = new TRxSpeedButton(form.get());
        button->Parent = form.get();
        button->SetBounds(444, 1, 89, 19);
        button->Caption = "Диски";
        button->Flat = true;
        button->DropDownMenu = menu;
        struct Drive {
            const char* caption;
            bool enabled;
        } drives[] = {{"C: Свободно 81920 Kb", true},
                      {"D: Свободно 100 Kb", false},
                      {"Z: Свободно 4194303 Kb", true}};
        for (const Drive& d : drives) {
            auto* item = new TMenuItem(form.get());
            item->Caption = d.caption;
            item->Enabled = d.enabled;
            item->OnClick = [this](TObject* sender) {
                // The clicked item arrives as sender, so one handler serves all three items.
                chosen.push_back(static_cast<TMenuItem*>(sender)->Caption.substr(0, 2));
            };
            menu->Items->Add(item);
        }
    }
    Freed<TForm> form;
    TPopupMenu* menu;
    TRxSpeedButton* button;
    std::vector<std::string> chosen;
};

} // namespace

// ---- TRxSpeedButton, TPopupMenu ----

TEST(SpeedButton, PressDropsTheMenuBelowAndTheChosenItemRuns) {
    // The outside press opens the menu. Down from no selection selects the first item, C:
    // (enabled), and Return chooses it. The menu must open with its top-left at the button's
    // bottom-left, and the item's OnClick runs only once the messages are pumped after the menu
    // has closed. The button must not be left pressed.
    DrivesButton d;
    d.form->Show();
    MenuWatcher watch({VK_DOWN, VK_RETURN});
    ASSERT_TRUE(DialogAnswerer::PressButton(d.form->Handle, "Диски"));
    watch.Wait();
    ASSERT_TRUE(watch.Found);
    EXPECT_TRUE(watch.Closed);
    ASSERT_EQ(watch.Items.size(), 3u);
    EXPECT_EQ(watch.Items[0].Text, "C: Свободно 81920 Kb");
    EXPECT_FALSE(watch.Items[0].Grayed);
    EXPECT_TRUE(watch.Items[1].Grayed);
    EXPECT_EQ(watch.Items[2].Text, "Z: Свободно 4194303 Kb");
    RECT b;
    GetWindowRect(d.button->Handle, &b);
    EXPECT_EQ(watch.Bounds.left, b.left);
    EXPECT_EQ(watch.Bounds.top, b.bottom);
    ASSERT_TRUE(PumpUntil([&] { return !d.chosen.empty(); }));
    EXPECT_THAT(d.chosen, ElementsAre("C:"));
    EXPECT_FALSE(d.button->Pressed());
}

// Pressing the mouse drops the menu straight away. Esc closes it with no item run. The later
// button-up must not count as a click either, so OnClick stays unrun.
TEST(SpeedButton, MouseDownDropsTheMenuAndEscClosesItWithNoChoice) {
    DrivesButton d;
    int clicks = 0;
    d.button->OnClick = [&](TObject*) { ++clicks; };
    d.form->Show();
    MenuWatcher watch({VK_ESCAPE});
    PostMessageW(d.button->Handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    watch.Wait();
    ASSERT_TRUE(watch.Found);
    EXPECT_TRUE(watch.Closed);
    PostMessageW(d.button->Handle, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // The button stays pressed until the mouse-up is handled. Pumping until then, and once more,
    // makes sure a late click or choice would already have been recorded.
    PumpUntil([&] { return !d.button->Pressed(); });
    Application.ProcessMessages();
    EXPECT_TRUE(d.chosen.empty());
    EXPECT_EQ(clicks, 0);
}

TEST(SpeedButton, ALaterItemIsChosenWithTheKeys) {
    DrivesButton d;
    d.form->Show();
    // Down to Z: past the disabled D (the keys may stop on it or pass it: End reaches the last).
    MenuWatcher watch({VK_END, VK_RETURN});
    ASSERT_TRUE(DialogAnswerer::PressButton(d.form->Handle, "Диски"));
    watch.Wait();
    ASSERT_TRUE(PumpUntil([&] { return !d.chosen.empty(); }));
    EXPECT_THAT(d.chosen, ElementsAre("Z:"));
}

TEST(SpeedButton, WithoutAMenuAClickRunsOnClick) {
    DrivesButton d;
    // With no drop-down menu the button acts as a plain button: a mouse press and release gives
    // exactly one OnClick.
    d.button->DropDownMenu = nullptr;
    int clicks = 0;
    d.button->OnClick = [&](TObject*) { ++clicks; };
    d.form->Show();
    // The button takes no tab stop, and its window text is the caption.
    EXPECT_FALSE(GetWindowLongW(d.button->Handle, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetWindowText1251(d.button->Handle), "Диски");
    PostMessageW(d.button->Handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(d.button->Handle, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    // A press from outside too, but not while disabled.
    d.button->Enabled = false;
    // PressButton reports false when the button is disabled, and no click is counted. After
    // re-enabling, the second press brings the count to 2.
    EXPECT_FALSE(DialogAnswerer::PressButton(d.form->Handle, "Диски"));
    d.button->Enabled = true;
    ASSERT_TRUE(DialogAnswerer::PressButton(d.form->Handle, "Диски"));
    ASSERT_TRUE(PumpUntil([&] { return clicks == 2; }));
}

// Flat: the face shows the parent until the mouse comes over it.
TEST(SpeedButton, FlatButtonShowsAnEdgeOnlyUnderTheMouse) {
    DrivesButton d;
    d.form->Show();
    d.button->Repaint();
    ASSERT_TRUE(PumpUntilPainted(d.form->Handle));
    // Samples the button's left edge at x 0, y 9, the middle row of the 19-pixel-high button,
    // reading the screen through the button's DC.
    auto edge = [&] {
        HDC dc = GetDC(d.button->Handle);
        const COLORREF c = GetPixel(dc, 0, 9);
        ReleaseDC(d.button->Handle, dc);
        return c;
    };
    EXPECT_EQ(edge(), GetSysColor(COLOR_BTNFACE));
    // SendMessageW is synchronous, so the button has already handled the move and MouseInControl
    // is true on the next line.
    SendMessageW(d.button->Handle, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(d.button->MouseInControl());
    d.button->Repaint();
    ASSERT_TRUE(PumpUntilPainted(d.form->Handle));
    EXPECT_EQ(edge(), GetSysColor(COLOR_BTNHIGHLIGHT));
    SendMessageW(d.button->Handle, WM_MOUSELEAVE, 0, 0);
    d.button->Repaint();
    ASSERT_TRUE(PumpUntilPainted(d.form->Handle));
    EXPECT_EQ(edge(), GetSysColor(COLOR_BTNFACE));
}

TEST(MenuItem, ItemsComeAndGoWithTheirOwners) {
    // The menu owns both items, but their Parent is the menu's Items. Insert at 0 puts b ahead of
    // the earlier-added a.
    Freed<TPopupMenu> menu(new TPopupMenu(nullptr));
    auto* a = new TMenuItem(menu.get());
    auto* b = new TMenuItem(menu.get());
    a->Caption = "A";
    b->Caption = "B";
    menu->Items->Add(a);
    menu->Items->Insert(0, b);
    EXPECT_EQ(menu->Items->Count(), 2);
    EXPECT_EQ(menu->Items->Items(0), b);
    EXPECT_EQ(b->Parent(), menu->Items());
    int clicks = 0;
    a->OnClick = [&](TObject*) { ++clicks; };
    // Click on a disabled item runs no OnClick; once enabled, it runs once.
    a->Enabled = false;
    a->Click();
    EXPECT_EQ(clicks, 0);
    a->Enabled = true;
    a->Click();
    EXPECT_EQ(clicks, 1);
    // Freeing an item takes it out of its parent's list. After Clear, indexing the empty list
    // throws EStringListError.
    b->Free();
    EXPECT_EQ(menu->Items->Count(), 1);
    menu->Items->Clear();
    EXPECT_EQ(menu->Items->Count(), 0);
    EXPECT_THROW(menu->Items->Items(0), EStringListError);
}

// ---- TRxCheckListBox ----

namespace {

// Attached to each check-list item with its original position. A test can then tell an item apart
// from its index after inserts and deletes shift the list.
class TGroupObject : public TObject {
public:
    explicit TGroupObject(int index) : Index(index) {}
    int Index;
};

struct Components {
    // 24 groups in two columns of 13-pixel rows, all checked, with group 1 disabled. OnStateChange
    // records the group's original Index (through its object, so shifts don't matter) and the new
    // checked state. The close button's ModalResult mrOk ends ShowModal.
    Components() {
        form.reset(new TForm(nullptr));
        form->Caption = "Компоненты";
        form->BorderStyle = bsDialog;
        form->Position = poScreenCenter;
        form->ClientWidth = 536;
        form->ClientHeight = 300;
        box = new TRxCheckListBox(form.get());
        box->Parent = form.get();
        box->SetBounds(4, 23, 530, 236);
        box->Columns = 2;
        box->ItemHeight = 13;
        for (int g = 0; g < 24; ++g) {
            objects.emplace_back(new TGroupObject(g));
            box->Items.AddObject("Группа " + std::to_string(g), objects.back().get());
            box->SetEnabledItem(g, g != 1); // group 1 is required
            box->SetChecked(g, true);
        }
        box->OnStateChange = [this](TObject*, int index) {
            auto* o = static_cast<TGroupObject*>(box->Items.GetObject(index));
            changes.emplace_back(o->Index, box->GetChecked(index));
        };
        auto* close = new TButton(form.get());
        close->Parent = form.get();
        close->SetBounds(450, 265, 75, 25);
        close->Caption = "Закрыть";
        close->ModalResult = mrOk;
    }
    // Posts a click (or a double click) at a point of the box's client area.
    void Click(POINT p, bool twice = false) const {
        const LPARAM at = MAKELPARAM(p.x, p.y);
        PostMessageW(box->Handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(box->Handle, WM_LBUTTONUP, 0, at);
        if (twice) {
            PostMessageW(box->Handle, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            PostMessageW(box->Handle, WM_LBUTTONUP, 0, at);
        }
    }
    // The middle of the item's check box. For instance, a check rect from left 2 to right 15 gives
    // x (2 + 15) / 2 = 8.
    POINT BoxCentre(int index) const {
        const RECT r = box->CheckRect(index);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    POINT TextPoint(int index) const {
        const RECT r = box->ItemRect(index);
        // 60 pixels in from the item's left lies past the check box, on the caption.
        return {r.left + 60, (r.top + r.bottom) / 2};
    }
    Freed<TForm> form;
    TRxCheckListBox* box;
    std::vector<std::unique_ptr<TGroupObject>> objects;
    std::vector<std::pair<int, bool>> changes;
};

} // namespace

TEST(CheckListBox, StatesSetByTheProgramTellNoOne) {
    Components c;
    // Group 5 starts checked. A grayed state does not count as checked, and SetChecked(false)
    // gives cbUnchecked. None of these program-set changes fires OnStateChange.
    EXPECT_TRUE(c.box->GetChecked(5));
    c.box->SetState(5, cbGrayed);
    EXPECT_FALSE(c.box->GetChecked(5));
    EXPECT_EQ(c.box->GetState(5), cbGrayed);
    c.box->SetChecked(5, false);
    EXPECT_EQ(c.box->GetState(5), cbUnchecked);
    EXPECT_TRUE(c.changes.empty());
    EXPECT_FALSE(c.box->GetEnabledItem(1));
    // Index 24 is one past the last of the 24 items.
    EXPECT_THROW(c.box->GetState(24), EStringListError);
    // Items inserted and deleted keep the states of the others.
    c.box->Items.Insert(0, "Новая");
    EXPECT_EQ(c.box->GetState(6), cbUnchecked);
    EXPECT_EQ(c.box->GetState(0), cbUnchecked);
    EXPECT_FALSE(c.box->GetEnabledItem(2));
    c.box->Items.Delete(0);
    EXPECT_EQ(c.box->GetState(5), cbUnchecked);
    EXPECT_EQ(static_cast<TGroupObject*>(c.box->Items.GetObject(23))->Index, 23);
    // Creating the window keeps the states set before it. The box is an owner-drawn, fixed-height
    // list box using ItemHeight 13.
    c.box->HandleNeeded();
    EXPECT_EQ(c.box->GetState(5), cbUnchecked);
    EXPECT_TRUE(c.box->GetChecked(4));
    EXPECT_TRUE(GetWindowLongW(c.box->Handle, GWL_STYLE) & LBS_OWNERDRAWFIXED);
    EXPECT_EQ(SendMessageW(c.box->Handle, LB_GETITEMHEIGHT, 0, 0), 13);
}

TEST(CheckListBox, TheUserChangesTheBoxesWithMouseAndSpace) {
    Components c;
    // The callback runs once the modal form is up, while ShowModal pumps the posted clicks. The
    // expected change list shows that a click on the disabled group's box and a single click on
    // text record nothing. Space toggles the selected item, and a double click on the text toggles
    // that item.
    DialogAnswerer answer("Компоненты", [&](HWND w, const SeenDialog&) {
        c.Click(c.BoxCentre(2)); // unchecks group 2
        DialogAnswerer::Settle(w);
        c.Click(c.BoxCentre(1)); // required: stays
        DialogAnswerer::Settle(w);
        c.Click(c.TextPoint(20)); // only selects group 20 (second column)
        DialogAnswerer::Settle(w);
        Key(w, VK_SPACE);              // unchecks the selected group 20
        c.Click(c.TextPoint(3), true); // a double click on the text unchecks group 3
        DialogAnswerer::Settle(w);
        return DialogAnswerer::PressButton(w, "Закрыть");
    });
    EXPECT_EQ(c.form->ShowModal(), mrOk);
    EXPECT_TRUE(answer.Wait().Pressed);
    // Only the three user changes appear, in the order made, keyed by group.
    EXPECT_THAT(c.changes, ElementsAre(Pair(2, false), Pair(20, false), Pair(3, false)));
    EXPECT_TRUE(c.box->GetChecked(1));
    EXPECT_FALSE(c.box->GetChecked(2));
    EXPECT_FALSE(c.box->GetChecked(20));
    EXPECT_TRUE(c.box->GetChecked(21));
}

TEST(CheckListBox, ItemsFlowIntoTwoColumns) {
    Components c;
    c.form->Show();
    RECT client;
    GetClientRect(c.box->Handle, &client);
    // Number of whole 13-pixel rows in the client area. For instance, 232 pixels gives 232 / 13 =
    // 17, so item 17 would head the second column at top 0.
    const int perColumn = client.bottom / 13;
    const RECT first = c.box->ItemRect(0), next = c.box->ItemRect(perColumn);
    // Each column is half the client width, and ItemAtPos maps a point on the second column's
    // first item back to it.
    EXPECT_EQ(first.right - first.left, client.right / 2);
    EXPECT_EQ(next.left, client.right / 2);
    EXPECT_EQ(next.top, 0);
    EXPECT_EQ(c.box->ItemAtPos(c.TextPoint(perColumn)), perColumn);
}

// The picture is the state: a checked box holds its mark, an unchecked one is empty, the
// required group's text is grey.
TEST(CheckListBox, DrawsEachItemsStateAndEnabledLook) {
    Components c;
    c.box->SetChecked(3, false);
    c.form->Show();
    c.box->Repaint();
    ASSERT_TRUE(PumpUntilPainted(c.form->Handle));
    HDC dc = GetDC(c.box->Handle);
    // Counts the pixels of one colour inside a rectangle of the box's DC.
    auto count = [&](RECT r, COLORREF colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == colour;
        return n;
    };
    // The check rect shrunk by 2 on each side, so the box's frame is not counted, only what is
    // drawn inside it.
    auto inside = [&](int index) {
        RECT r = c.box->CheckRect(index);
        InflateRect(&r, -2, -2);
        return r;
    };
    const COLORREF mark = GetSysColor(COLOR_WINDOWTEXT);
    // Checked group 2 holds more than 5 mark-coloured pixels; unchecked group 3 holds none.
    EXPECT_GT(count(inside(2), mark), 5);
    EXPECT_EQ(count(inside(3), mark), 0);
    RECT text1 = c.box->ItemRect(1), text2 = c.box->ItemRect(2);
    // Both texts start 2 pixels right of the check box. Groups 1 and 2 share the first column, so
    // one check rect's right edge serves for both.
    text1.left = text2.left = c.box->CheckRect(1).right + 2;
    // The disabled group 1 is drawn in grey text. Enabled group 2 has no grey and is drawn in
    // window-text colour.
    EXPECT_GT(count(text1, GetSysColor(COLOR_GRAYTEXT)), 5);
    EXPECT_EQ(count(text2, GetSysColor(COLOR_GRAYTEXT)), 0);
    EXPECT_GT(count(text2, GetSysColor(COLOR_WINDOWTEXT)), 5);
    ReleaseDC(c.box->Handle, dc);
}
