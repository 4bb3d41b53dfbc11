// Containers and what they hold: group boxes with radio buttons made at run time, notebooks and
// the page manager that walks them, scroll boxes, aligned controls, hints, and the borderless
// disabled window that covers the screen.
#include <windows.h>
#include <commctrl.h>

#include "Buttons.h"
#include "DialogAnswerer.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormTestTools.h"
#include "FormsTesting.h"
#include "PageMngr.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

// Window rectangle in the client coordinates of the parent: the screen rectangle's two corners are
// mapped as two POINTs.
RECT InParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The setup-type page: a group box with a radio button and a comment per type and one more for
// the user's own choice, all made at run time.
struct SetupTypes {
    // Rows share the group's height: with height 255 and two types there are three rows, h = 255 /
    // 3 - 5 = 80 and half = 40, so the radios sit at tops 40, 120 and 200 and each comment label
    // one pixel lower on its row.
    explicit SetupTypes(TForm* form, int types) {
        group = new TGroupBox(form);
        group->Parent = form;
        group->SetBounds(4, 4, 529, 255);
        group->Caption = "Варианты установки:";
        const int rows = types + 1;
        const int h = group->Height / rows - 5, half = h / 2;
        for (int k = 0; k <= types; ++k) {
            auto* r = new TRadioButton(group);
            r->Parent = group;
            // Type radios get Tag k and the own-choice radio gets -1; clicks records these tags.
            r->Caption = k < types ? "Тип " + std::to_string(k) : "По выбору пользователя";
            r->SetBounds(4, half + h * k, TextWidth(form->Font, r->Caption) + 24, 17);
            r->Tag = k < types ? k : -1;
            // The first radio is checked before OnClick is set, so that check adds no click.
            r->Checked = k == 0;
            r->OnClick = [this](TObject* sender) {
                clicks.push_back(static_cast<TRadioButton*>(sender)->Tag);
            };
            radios.push_back(r);
        }
        for (int k = 0; k < types; ++k) {
            auto* l = new TLabel(group);
            l->Parent = group;
            l->SetBounds(150, half + h * k + 1, 300, h - 4);
            l->WordWrap = true;
            l->Transparent = true;
            l->Caption = "Описание " + std::to_string(k);
        }
        cancel = new TBitBtn(form);
        cancel->Parent = form;
        cancel->SetBounds(4, 265, 153, 25);
        // Kind is set before Caption, so the own caption replaces the one the kind gives while the
        // cancel role stays.
        cancel->Kind = bkCancel;
        cancel->Caption = "&Отменить установку";
    }
    TGroupBox* group;
    std::vector<TRadioButton*> radios;
    std::vector<int> clicks;
    TBitBtn* cancel;
};

// The caption ends with a space, and every DialogAnswerer below passes it with that space.
Freed<TForm> WizardLikeForm() {
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Установка программы ";
    form->BorderStyle = bsDialog;
    form->Position = poScreenCenter;
    form->ClientWidth = 536;
    form->ClientHeight = 345;
    return form;
}

} // namespace

// ---- TRadioButton, TGroupBox ----

TEST(RadioButton, OneOfAGroupIsCheckedAndOnlyItIsATabStop) {
    Freed<TForm> form = WizardLikeForm();
    SetupTypes s(form.get(), 2);
    auto tabStops = [&] {
        std::vector<bool> stops;
        for (TRadioButton* r : s.radios)
            stops.push_back((GetWindowLongW(r->Handle, GWL_STYLE) & WS_TABSTOP) != 0);
        return stops;
    };
    // Only the checked radio is a tab stop.
    EXPECT_THAT(tabStops(), ElementsAre(true, false, false));
    EXPECT_TRUE(s.clicks.empty()); // checked before OnClick was given
    // Checking one radio by program unchecks the others of the same parent, both in Checked and in
    // the control's BM_GETCHECK state.
    s.radios[2]->Checked = true;
    EXPECT_FALSE(s.radios[0]->Checked);
    EXPECT_EQ(SendMessageW(s.radios[0]->Handle, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(s.radios[2]->Handle, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_THAT(tabStops(), ElementsAre(false, false, true));
    // Unchecking the last one leaves none checked, and the tab stop goes back to the first radio.
    s.radios[2]->Checked = false;
    EXPECT_THAT(tabStops(), ElementsAre(true, false, false));
    // OnClick runs for the button that became checked only.
    EXPECT_THAT(s.clicks, ElementsAre(-1));
    // A radio button of another parent is of another group.
    auto* other = new TRadioButton(form.get());
    other->Parent = form.get();
    other->Checked = true;
    s.radios[1]->Checked = true;
    EXPECT_TRUE(other->Checked);
    // The group box is the real parent window of its radios.
    EXPECT_EQ(::GetParent(s.radios[1]->Handle), s.group->Handle());
}

// A keyboard or mouse script run in the shown dialog, with the Checked state expected for each
// radio and the tags expected in clicks.
struct RadioCase {
    const char* name;
    std::function<void(HWND)> steps;
    std::vector<bool> checked;
    std::vector<int> clicks;
};

void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioKeys : public testing::TestWithParam<RadioCase> {};

// Each script ends with Escape, which the cancel button answers, so ShowModal returns mrCancel;
// the radios are read after the modal loop has ended.
TEST_P(RadioKeys, DriveTheGroupAsAPersonWould) {
    const RadioCase& c = GetParam();
    Freed<TForm> form = WizardLikeForm();
    SetupTypes s(form.get(), 2);
    DialogAnswerer answer("Установка программы ", [&](HWND w, const SeenDialog&) {
        c.steps(w);
        Key(w, VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(answer.Wait().Pressed);
    std::vector<bool> checked;
    for (TRadioButton* r : s.radios)
        checked.push_back(r->Checked);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(s.clicks, c.clicks);
}

// Arrow keys move focus and check together: Down from type 0 checks type 1, and Up from the first
// wraps to the own choice; after Tab out and back, focus returns to the checked radio without a
// new click.
const RadioCase RadioCases[] = {
    {"NothingChanges", [](HWND) {}, {true, false, false}, {}},
    {"DownChecksTheNext", [](HWND w) { Key(w, VK_DOWN); }, {false, true, false}, {1}},
    {"DownDownReachesTheOwnChoice",
     [](HWND w) {
         Key(w, VK_DOWN);
         Key(w, VK_DOWN);
     },
     {false, false, true},
     {1, -1}},
    {"UpWrapsToTheLast", [](HWND w) { Key(w, VK_UP); }, {false, false, true}, {-1}},
    {"PressedWithTheMouse",
     [](HWND w) {
         DialogAnswerer::PressButton(w, "По выбору пользователя");
         DialogAnswerer::Settle(w);
     },
     {false, false, true},
     {-1}},
    {"TabLeavesTheGroupAndComesBackToTheChecked",
     [](HWND w) {
         Key(w, VK_DOWN);
         Key(w, VK_TAB);
         Key(w, VK_TAB);
     },
     {false, true, false},
     {1}},
};

INSTANTIATE_TEST_SUITE_P(Keys, RadioKeys, testing::ValuesIn(RadioCases),
                         [](const testing::TestParamInfo<RadioCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RadioButton, TabComesIntoTheGroupAtTheCheckedButton) {
    Freed<TForm> form = WizardLikeForm();
    SetupTypes s(form.get(), 3);
    // With four radios and the third checked, Tab from the cancel button enters the group at that
    // radio, and the next Tab leaves it for cancel again, skipping the others.
    s.radios[2]->Checked = true;
    form->ActiveControl = s.cancel;
    HWND afterTab = nullptr, afterSecondTab = nullptr;
    DialogAnswerer answer("Установка программы ", [&](HWND w, const SeenDialog&) {
        Key(w, VK_TAB);
        afterTab = FocusOf(w);
        Key(w, VK_TAB);
        afterSecondTab = FocusOf(w);
        Key(w, VK_ESCAPE);
        return true;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(afterTab, s.radios[2]->Handle());
    EXPECT_EQ(afterSecondTab, s.cancel->Handle());
}

TEST(RadioButton, DisabledButtonIsNotChecked) {
    Freed<TForm> form = WizardLikeForm();
    SetupTypes s(form.get(), 2);
    s.radios[1]->Enabled = false;
    DialogAnswerer answer("Установка программы ", [](HWND w, const SeenDialog&) {
        // PressButton fails on the disabled radio, and the callback turns that failure into
        // success.
        const bool pressed = DialogAnswerer::PressButton(w, "Тип 1");
        // Posted from outside even so: the button stays unchecked.
        const SeenDialog seen = DialogAnswerer::Read(w);
        const SeenControl* c = seen.Find("Тип 1");
        // The BN_CLICKED is posted to the radio's parent as the button would send it, then Settle
        // lets the dialog handle it; the radio must still stay unchecked.
        PostMessageW(GetParent(c->Handle), WM_COMMAND, MAKEWPARAM(c->Id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(c->Handle));
        DialogAnswerer::Settle(w);
        Key(w, VK_ESCAPE);
        return !pressed;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_TRUE(s.radios[0]->Checked);
    EXPECT_FALSE(s.radios[1]->Checked);
}

TEST(GroupBox, ShowsItsCaptionOnAnEtchedFrame) {
    Freed<TForm> form = WizardLikeForm();
    auto* group = new TGroupBox(form.get());
    group->Parent = form.get();
    group->SetBounds(3, 20, 531, 239);
    group->Caption = "Выбор местоположения каталогов:";
    form->Show();
    group->Repaint();
    ASSERT_TRUE(PumpUntilPainted(form->Handle));
    EXPECT_EQ(GetWindowText1251(group->Handle), "Выбор местоположения каталогов:");
    // AlignRect is the group's inner area: 2 pixels in from the left, right and bottom of the 531
    // by 239 box, giving 2, 529 and 237, and a top below the caption line.
    const RECT inner = group->AlignRect();
    EXPECT_EQ(inner.left, 2);
    EXPECT_EQ(inner.right, 529);
    EXPECT_EQ(inner.bottom, 237);
    EXPECT_GT(inner.top, 8);
    // At y 120, column 0 is expected in the shadow colour and column 1 in the highlight colour,
    // the two lines of an etched edge.
    HDC dc = GetDC(group->Handle);
    // The frame's left edge below the caption, and text pixels of the caption.
    EXPECT_EQ(GetPixel(dc, 0, 120), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 1, 120), GetSysColor(COLOR_BTNHIGHLIGHT));
    int dark = 0;
    // Counts text-coloured pixels in the caption strip from x 8 to 99, above the inner area.
    for (int x = 8; x < 100; ++x)
        for (int y = 0; y < inner.top; ++y)
            dark += GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(dark, 20);
    ReleaseDC(group->Handle, dc);
}

// ---- TNotebook ----

namespace {

// Five named pages, each with one edit named after its page, so pages and their contents can be
// told apart; nb returns the notebook.
Freed<TForm> NotebookForm(TNotebook*& nb) {
    Freed<TForm> form = WizardLikeForm();
    nb = new TNotebook(form.get());
    nb->Parent = form.get();
    nb->SetBounds(0, 52, 536, 293);
    nb->SetPages({"Start", "SetupType", "Custom", "Process", "Final"});
    for (int i = 0; i < nb->PageCount(); ++i) {
        auto* e = new TEdit(nb->Pages(i));
        e->Parent = nb->Pages(i);
        e->SetBounds(10, 10, 200, 21);
        e->Name = nb->Pages(i)->Caption;
    }
    return form;
}

} // namespace

TEST(Notebook, ShowsOnePageAtATimeAndTellsOfEachChange) {
    TNotebook* nb = nullptr;
    Freed<TForm> form = NotebookForm(nb);
    std::vector<int> changes;
    nb->OnPageChanged = [&](TObject*) { changes.push_back(nb->PageIndex); };
    form->Show();
    EXPECT_EQ(nb->PageIndex(), 0);
    // Only the page at PageIndex is visible.
    EXPECT_EQ(nb->ActivePage(), "Start");
    auto visible = [&] {
        std::vector<bool> v;
        for (int i = 0; i < nb->PageCount(); ++i)
            v.push_back(IsWindowVisible(nb->Pages(i)->Handle) != FALSE);
        return v;
    };
    EXPECT_THAT(visible(), ElementsAre(true, false, false, false, false));
    nb->PageIndex = 3;
    EXPECT_THAT(visible(), ElementsAre(false, false, false, true, false));
    // ActivePage matches names regardless of case.
    nb->ActivePage = "final";
    EXPECT_EQ(nb->PageIndex(), 4);
    nb->PageIndex = 4;  // already shown
    nb->PageIndex = 5;  // no such page
    nb->PageIndex = -1; // none
    nb->ActivePage = "Нет такой";
    EXPECT_EQ(nb->PageIndex(), 4);
    // Showing the current page again, an index out of range, -1 or an unknown name changes nothing
    // and fires no event, so only 3 and 4 were logged.
    EXPECT_THAT(changes, ElementsAre(3, 4));
    // PageByName and IndexOfPage also ignore case; an unknown name gives -1.
    EXPECT_EQ(nb->PageByName("CUSTOM"), nb->Pages(2));
    EXPECT_EQ(nb->PageByName("Custom")->PageIndex(), 2);
    EXPECT_EQ(nb->IndexOfPage("Нет"), -1);
    // Each page fills the notebook, 536 by 293, as a child window of it, and a page's controls are
    // children of the page window.
    const RECT page = InParent(nb->Pages(4)->Handle);
    EXPECT_EQ(page.right - page.left, 536);
    EXPECT_EQ(page.bottom - page.top, 293);
    EXPECT_EQ(GetParent(nb->Pages(4)->Handle), nb->Handle());
    EXPECT_EQ(GetParent(static_cast<TWinControl*>(nb->Pages(4)->Controls(0))->Handle),
              nb->Pages(4)->Handle());
}

TEST(Notebook, APageChangedFromItsOwnEventEndsOnTheLastOne) {
    TNotebook* nb = nullptr;
    Freed<TForm> form = NotebookForm(nb);
    std::vector<int> changes;
    // The handler changes the page again while handling page 3; the event fires for page 1 too,
    // and page 1 is the one left shown.
    nb->OnPageChanged = [&](TObject*) {
        changes.push_back(nb->PageIndex);
        if (nb->PageIndex == 3)
            nb->PageIndex = 1; // as "No" to a question on that page does
    };
    form->Show();
    nb->PageIndex = 3;
    EXPECT_THAT(changes, ElementsAre(3, 1));
    EXPECT_EQ(nb->PageIndex(), 1);
    EXPECT_TRUE(IsWindowVisible(nb->Pages(1)->Handle));
    EXPECT_FALSE(IsWindowVisible(nb->Pages(3)->Handle));
}

TEST(Notebook, FocusOnThePageLeftGoesToTheNewPage) {
    TNotebook* nb = nullptr;
    Freed<TForm> form = NotebookForm(nb);
    std::vector<HWND> focus;
    nb->OnPageChanged = [&](TObject*) { focus.push_back(GetFocus()); };
    form->Show();
    // Waits until the form is active, so the focus checks run in the active window.
    ASSERT_TRUE(PumpUntil([&] { return form->Active(); }));
    auto* first = static_cast<TWinControl*>(nb->Pages(0)->Controls(0));
    first->SetFocus();
    EXPECT_EQ(GetFocus(), first->Handle());
    // By the time OnPageChanged runs, focus has already moved from the hidden page's edit to the
    // new page's edit.
    nb->PageIndex = 2;
    auto* third = static_cast<TWinControl*>(nb->Pages(2)->Controls(0));
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0], third->Handle());
}

// ---- TPageManager ----

namespace {

// A wizard's frame: a notebook of five pages, Back and Next, and a manager whose requests
// are logged ("next 0->1" ...) and answered by the rules the test sets.
struct Wizard {
    Wizard() {
        form = NotebookForm(nb);
        prev = new TBitBtn(form.get());
        prev->Parent = form.get();
        prev->SetBounds(383, 317, 75, 25);
        prev->Caption = "&Назад";
        next = new TBitBtn(form.get());
        next->Parent = form.get();
        next->SetBounds(458, 317, 75, 25);
        next->Caption = "&Дальше";
        next->Default = true;
        pm = new TPageManager(form.get());
        pm->PageOwner = nb;
        pm->NextBtn = next;
        pm->PriorBtn = prev;
        for (const char* name : {"Start", "SetupType", "Custom", "Process", "Final"})
            pm->AddPageProxy(name);
        // A rule may rewrite the proposed page; the log records the page after the rule, e.g.
        // "next 0->1" when no rule is set.
        pm->OnGetNextPage = [this](TObject*, int current, int& page) {
            if (nextRule)
                nextRule(current, page);
            log.push_back("next " + std::to_string(current) + "->" + std::to_string(page));
        };
        pm->OnGetPriorPage = [this](TObject*, int current, int& page) {
            if (priorRule)
                priorRule(current, page);
            log.push_back("prior " + std::to_string(current) + "->" + std::to_string(page));
        };
        // Logs each page shown, then lets pageRule react, as a question on that page would.
        nb->OnPageChanged = [this](TObject*) {
            log.push_back("page " + std::to_string(nb->PageIndex));
            if (pageRule)
                pageRule(nb->PageIndex);
        };
    }
    // Presses the button as a person would and waits until done() holds (by default: until
    // something was logged).
    void Press(TButton* button, std::function<bool()> done = nullptr) {
        // The log is cleared first so it holds only this press; once done holds, the messages
        // still queued are processed so the button refresh that follows a move is logged too.
        log.clear();
        ASSERT_TRUE(DialogAnswerer::PressButton(form->Handle, button->Caption));
        if (!done)
            done = [this] { return !log.empty(); };
        ASSERT_TRUE(PumpUntil(done));
        Application.ProcessMessages();
    }
    TNotebook* nb = nullptr;
    Freed<TForm> form;
    TBitBtn* prev;
    TBitBtn* next;
    TPageManager* pm;
    std::vector<std::string> log;
    std::function<void(int, int&)> nextRule, priorRule;
    std::function<void(int)> pageRule;
};

} // namespace

TEST(PageManager, LoadedAsksForBothButtonsOfTheFirstPage) {
    Wizard w;
    w.nb->PageIndex = 2;
    w.log.clear();
    w.pm->Loaded();
    EXPECT_EQ(w.nb->PageIndex(), 0);
    // Loaded shows page 0 whatever page was shown and asks for both neighbours; prior -1 means
    // none, so Back is disabled.
    EXPECT_THAT(w.log, ElementsAre("page 0", "prior 0->-1", "next 0->1"));
    EXPECT_FALSE(w.prev->Enabled);
    EXPECT_TRUE(w.next->Enabled);
}

TEST(PageManager, NextAsksSelectsThenRefreshesTheButtons) {
    Wizard w;
    w.pm->Loaded();
    w.form->Show();
    w.Press(w.next);
    // A press asks for the next page, shows it, then asks for the new page's prior and next to set
    // both buttons.
    EXPECT_THAT(w.log, ElementsAre("next 0->1", "page 1", "prior 1->0", "next 1->2"));
    EXPECT_TRUE(w.prev->Enabled);
    w.Press(w.prev);
    EXPECT_THAT(w.log, ElementsAre("prior 1->0", "page 0", "prior 0->-1", "next 0->1"));
    EXPECT_FALSE(w.prev->Enabled);
}

TEST(PageManager, RequestsChangeOrRefuseTheMove) {
    Wizard w;
    // Page 1 skips the Custom page; there is no way back from page 1; the last page has no next.
    w.nextRule = [](int current, int& page) {
        if (current == 1)
            page = 3;
    };
    w.priorRule = [](int current, int& page) {
        if (current == 1)
            page = -1;
    };
    w.pm->Loaded();
    w.form->Show();
    w.Press(w.next);
    EXPECT_EQ(w.nb->PageIndex(), 1);
    // Page 1's prior is refused, so Back is disabled.
    EXPECT_FALSE(w.prev->Enabled);
    w.Press(w.next);
    EXPECT_EQ(w.nb->PageIndex(), 3);
    EXPECT_THAT(w.log, ElementsAre("next 1->3", "page 3", "prior 3->2", "next 3->4"));
    w.Press(w.next);
    EXPECT_EQ(w.nb->PageIndex(), 4);
    // On page 4 Next is disabled, since next from the last page is -1.
    EXPECT_FALSE(w.next->Enabled);
    EXPECT_TRUE(w.prev->Enabled);
    // A refused press changes nothing.
    w.log.clear();
    // NextPage asks even though Next is disabled; the -1 answer leaves the page as it is.
    w.pm->NextPage();
    EXPECT_THAT(w.log, ElementsAre("next 4->-1"));
    EXPECT_EQ(w.nb->PageIndex(), 4);
}

// The page changed inside the notebook's event (a "No" that goes back) is the one the refresh
// asks about.
TEST(PageManager, RefreshAsksForThePageShownAfterTheEvent) {
    Wizard w;
    int lastPage = -1;
    // nextRule only remembers the page a move starts from, and pageRule sends page 3 back there.
    w.nextRule = [&](int current, int&) { lastPage = current; };
    w.pageRule = [&](int page) {
        if (page == 3)
            w.nb->PageIndex = lastPage;
    };
    w.pm->Loaded();
    w.nb->PageIndex = 2;
    w.form->Show();
    w.Press(w.next);
    EXPECT_EQ(w.nb->PageIndex(), 2);
    // The refresh asks about page 2, the page shown after the event, not the 3 that was requested.
    EXPECT_THAT(w.log, ElementsAre("next 2->3", "page 3", "page 2", "prior 2->1", "next 2->3"));
}

TEST(PageManager, PagesSetByTheProgramSkipTheManager) {
    Wizard w;
    w.pm->Loaded();
    w.log.clear();
    // Setting PageIndex directly raises only the notebook's event; the manager asks nothing.
    w.nb->PageIndex = 4;
    EXPECT_THAT(w.log, ElementsAre("page 4"));
    // The buttons keep the state of page 0.
    EXPECT_FALSE(w.prev->Enabled);
    EXPECT_TRUE(w.next->Enabled);
}

TEST(PageManager, DetachedButtonGetsItsOwnHandlerBack) {
    Wizard w;
    int own = 0;
    auto* extra = new TBitBtn(w.form.get());
    // The own handler is set while the button is detached; once the button is attached again, a
    // press moves the page and that handler does not run.
    w.next->OnClick = nullptr;
    w.pm->NextBtn = nullptr;
    w.next->OnClick = [&](TObject*) { ++own; };
    w.pm->NextBtn = w.next;
    w.pm->Loaded();
    w.form->Show();
    w.Press(w.next);
    EXPECT_EQ(own, 0);
    EXPECT_EQ(w.nb->PageIndex(), 1);
    // Detached: its own handler runs, and the manager no longer enables or disables it.
    w.pm->NextBtn = extra;
    w.pm->NextBtn = nullptr;
    w.pm->PriorBtn = nullptr;
    w.next->Enabled = false;
    w.prev->Enabled = true;
    // UpdateButtons no longer touches either detached button, so the states set by hand remain.
    w.pm->UpdateButtons();
    EXPECT_FALSE(w.next->Enabled);
    EXPECT_TRUE(w.prev->Enabled);
    w.next->Enabled = true;
    // A detached Next runs its own handler, and the manager logs no request.
    w.Press(w.next, [&] { return own == 1; });
    EXPECT_EQ(own, 1);
    EXPECT_EQ(w.nb->PageIndex(), 1);
    EXPECT_TRUE(w.log.empty());
}

TEST(PageManager, ProxiesAreToldOfLeavingAndEntering) {
    Wizard w;
    std::vector<std::string> told;
    // Handlers attach to proxies by index, in AddPageProxy order.
    w.pm->PageProxies(0)->OnLeave = [&](TObject*, bool next) {
        told.push_back(std::string("leave Start ") + (next ? "next" : "back"));
    };
    w.pm->PageProxies(1)->OnEnter = [&](TObject*, bool next) {
        told.push_back(std::string("enter SetupType ") + (next ? "next" : "back"));
    };
    w.pm->PageProxies(1)->OnShow = [&](TObject*) { told.push_back("show SetupType"); };
    w.pm->Loaded();
    // NextPage tells the page left, then the page entered, then shows that page; the bool is true
    // for a forward move.
    w.pm->NextPage();
    EXPECT_THAT(told, ElementsAre("leave Start next", "enter SetupType next", "show SetupType"));
    EXPECT_EQ(w.pm->ProxyOfPage(2)->PageName, "Custom");
    EXPECT_EQ(w.pm->PageProxyCount(), 5);
}

// ---- TScrollBox ----

namespace {

// The folder list: a scroll box in a group box with a label and an edit per folder, 40 pixels
// apart, owned by the box.
struct FolderList {
    // Each folder takes 40 pixels: a label at 3 + 40i and an edit at 20 + 40i, 21 high and 527 -
    // 64 = 463 wide; the box owns both.
    FolderList(TForm* form, int folders) {
        auto* group = new TGroupBox(form);
        group->Parent = form;
        group->SetBounds(3, 20, 531, 239);
        box = new TScrollBox(group);
        box->Parent = group;
        box->SetBounds(2, 15, 527, 222);
        for (int i = 0; i < folders; ++i) {
            auto* l = new TLabel(box);
            l->Parent = box;
            l->SetBounds(4, 3 + 40 * i, 200, 13);
            l->Caption = "Каталог " + std::to_string(i) + ":";
            auto* e = new TEdit(box);
            e->Parent = box;
            e->SetBounds(49, 20 + 40 * i, box->Width - 49 - 15, 21);
            e->Text = "C:\\Программы\\" + std::to_string(i);
            edits.push_back(e);
        }
    }
    TScrollBox* box;
    std::vector<TEdit*> edits;
};

} // namespace

TEST(ScrollBox, ScrollsItsControlsVerticallyOnly) {
    Freed<TForm> form = WizardLikeForm();
    FolderList f(form.get(), 8);
    form->Show();
    HWND box = f.box->Handle;
    const LONG style = GetWindowLongW(box, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    EXPECT_FALSE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(f.box->VertScrollBar.IsScrollBarVisible());
    // The lowest edit ends at 20 + 40 * 7 + 21.
    EXPECT_EQ(f.box->VertScrollBar.Range(), 321);
    // Position 50 moves every control up by 50: edit 0 from 20 to -30, and edit 1's window to 10.
    f.box->VertScrollBar.Position = 50;
    EXPECT_EQ(f.box->VertScrollBar.Position(), 50);
    EXPECT_EQ(f.edits[0]->Top(), 20 - 50);
    EXPECT_EQ(InParent(f.edits[1]->Handle).top, 60 - 50);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    // The system bar has nMax = Range - 1 = 320 and a page as tall as the client area.
    GetScrollInfo(box, SB_VERT, &info);
    EXPECT_EQ(info.nPos, 50);
    EXPECT_EQ(info.nMax, 320);
    EXPECT_EQ(static_cast<int>(info.nPage), f.box->ClientHeight());
    // Not beyond the end.
    f.box->VertScrollBar.Position = 1000;
    // Position stops at Range minus the client height, where the last edit's bottom meets the
    // client bottom.
    EXPECT_EQ(f.box->VertScrollBar.Position(), 321 - f.box->ClientHeight());
    EXPECT_EQ(f.edits[7]->Top() + 21, f.box->ClientHeight());
    // The bar's own arrows and the wheel.
    SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
    // SB_TOP goes to 0, SB_LINEDOWN moves one Increment, and a wheel notch down moves more than
    // that; for edit 0, top plus position stays 20.
    EXPECT_EQ(f.box->VertScrollBar.Position(), 0);
    SendMessageW(box, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(f.box->VertScrollBar.Position(), f.box->VertScrollBar.Increment);
    SendMessageW(box, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_GT(f.box->VertScrollBar.Position(), f.box->VertScrollBar.Increment);
    EXPECT_EQ(f.edits[0]->Top() + f.box->VertScrollBar.Position(), 20);
}

TEST(ScrollBox, FewControlsNeedNoBar) {
    Freed<TForm> form = WizardLikeForm();
    // Three folders end at 20 + 80 + 21 = 121, within the client height, so no bar appears and
    // Position stays 0.
    FolderList f(form.get(), 3);
    form->Show();
    EXPECT_FALSE(GetWindowLongW(f.box->Handle, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(f.box->VertScrollBar.Range(), 121);
    f.box->VertScrollBar.Position = 30;
    EXPECT_EQ(f.box->VertScrollBar.Position(), 0);
    // More controls later bring the bar.
    auto* e = new TEdit(f.box);
    e->Parent = f.box;
    e->SetBounds(49, 300, 100, 21);
    EXPECT_TRUE(GetWindowLongW(f.box->Handle, GWL_STYLE) & WS_VSCROLL);
    // Freeing the control that needed the bar removes the bar again.
    e->Free();
    EXPECT_FALSE(GetWindowLongW(f.box->Handle, GWL_STYLE) & WS_VSCROLL);
}

TEST(ScrollBox, TabToAHiddenEditScrollsItIntoView) {
    Freed<TForm> form = WizardLikeForm();
    FolderList f(form.get(), 10);
    form->ActiveControl = f.edits[0];
    int position = -1;
    RECT shown{};
    DialogAnswerer answer("Установка программы ", [&](HWND w, const SeenDialog&) {
        // Nine Tabs move the focus from edit 0 to an edit below the visible area; the box must
        // have scrolled so that edit lies wholly inside its client area.
        for (int i = 0; i < 9; ++i)
            Key(w, VK_TAB);
        position = f.box->VertScrollBar.Position;
        shown = InParent(FocusOf(w));
        DialogAnswerer::Close(w);
        return true;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_GT(position, 0);
    EXPECT_GE(shown.top, 0);
    EXPECT_LE(shown.bottom, f.box->ClientHeight());
}

TEST(ScrollBox, OwnsItsControls) {
    Freed<TForm> form = WizardLikeForm();
    FolderList f(form.get(), 2);
    // Two labels and two edits.
    EXPECT_EQ(f.box->ComponentCount(), 4);
    EXPECT_EQ(f.edits[1]->Owner(), f.box);
    // FreeAndNil frees the box together with all it owns and clears f.box; the form keeps only the
    // group box.
    FreeAndNil(f.box);
    EXPECT_EQ(form->ComponentCount(), 1); // the group box
}

// ---- Align ----

TEST(Align, ControlsShareTheirParentByTheirSides) {
    // The readme viewer: the memo fills what the bottom panel leaves; the button's panel keeps
    // the right end of the bottom panel.
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Просмотр информационного файла";
    form->SetBounds(0, 0, 544, 375);
    auto* bottom = new TPanel(form.get());
    bottom->Parent = form.get();
    bottom->Height = 30;
    bottom->BevelOuter = bvNone;
    bottom->Align = alBottom;
    auto* right = new TPanel(form.get());
    right->Parent = bottom;
    right->Width = 99;
    right->BevelOuter = bvNone;
    right->Align = alRight;
    auto* memo = new TMemo(form.get());
    memo->Parent = form.get();
    memo->Align = alClient;
    // check restates the layout: the bottom panel takes 30 pixels across the whole width at the
    // bottom, the right panel the last 99 pixels of it, and the memo all that is left.
    auto check = [&] {
        const int w = form->ClientWidth, h = form->ClientHeight;
        EXPECT_EQ(bottom->Top(), h - 30);
        EXPECT_EQ(bottom->Width(), w);
        EXPECT_EQ(right->Left(), w - 99);
        EXPECT_EQ(right->Height(), 30);
        EXPECT_EQ(memo->Left(), 0);
        EXPECT_EQ(memo->Top(), 0);
        EXPECT_EQ(memo->Width(), w);
        EXPECT_EQ(memo->Height(), h - 30);
    };
    // The layout holds before the form has a window, after showing it and after resizing; hiding
    // the bottom panel gives its height back to the memo.
    check();
    form->Show();
    check();
    EXPECT_EQ(InParent(memo->Handle).bottom, form->ClientHeight - 30);
    form->SetBounds(10, 10, 700, 500);
    check();
    EXPECT_EQ(memo->Width(), form->ClientWidth());
    bottom->Visible = false;
    EXPECT_EQ(memo->Height(), form->ClientHeight());
}

// ---- hints ----

TEST(Hint, ShownByATooltipOverTheControl) {
    Freed<TForm> form = WizardLikeForm();
    auto* button = new TBitBtn(form.get());
    button->Parent = form.get();
    button->Caption = "Да для всех";
    button->Hint = "Удалить все общие файлы";
    form->Show();
    // No tooltip exists until ShowHint is set; then it holds one tool for the button.
    EXPECT_EQ(button->ToolTipHandle(), nullptr);
    button->ShowHint = true;
    HWND tip = button->ToolTipHandle();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    auto text = [&] {
        wchar_t buffer[128] = {};
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.hwnd = button->Handle;
        // The tool is identified by the button's own window handle; TTM_GETTEXTW fills the
        // 128-character buffer.
        info.uId = reinterpret_cast<UINT_PTR>(button->Handle());
        info.lpszText = buffer;
        SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
        return FromWide(buffer);
    };
    EXPECT_EQ(text(), "Удалить все общие файлы");
    // A new Hint updates the text of the existing tool.
    button->Hint = "F3";
    EXPECT_EQ(text(), "F3");
}

// ---- the borderless, disabled form that covers the screen ----

TEST(FullScreenForm, CoversTheScreenWithoutTakingTheFocus) {
    Freed<TForm> wizard = WizardLikeForm();
    int deactivations = 0;
    wizard->OnDeactivate = [&](TObject*) { ++deactivations; };
    auto* edit = new TEdit(wizard.get());
    edit->Parent = wizard.get();
    wizard->Show();
    ASSERT_TRUE(PumpUntil([&] { return wizard->Active(); }));
    Freed<TForm> backdrop(new TForm(nullptr));
    backdrop->BorderStyle = bsNone;
    backdrop->Enabled = false;
    backdrop->ClientWidth = 536;
    backdrop->ClientHeight = 348;
    // Maximized in OnShow, the disabled borderless form covers the whole screen, yet the wizard
    // stays the active window and gets no OnDeactivate.
    backdrop->OnShow = [&](TObject*) { backdrop->WindowState = wsMaximized; };
    backdrop->Show();
    Application.ProcessMessages();
    RECT r;
    GetWindowRect(backdrop->Handle, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, Screen.Width());
    EXPECT_EQ(r.bottom, Screen.Height());
    EXPECT_TRUE(IsWindowVisible(backdrop->Handle));
    EXPECT_FALSE(IsWindowEnabled(backdrop->Handle));
    EXPECT_EQ(backdrop->WindowState(), wsMaximized);
    const LONG style = GetWindowLongW(backdrop->Handle, GWL_STYLE);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_EQ(GetActiveWindow(), wizard->Handle());
    EXPECT_EQ(deactivations, 0);
    // Back in front, the wizard is above it.
    wizard->BringToFront();
    // Walks the z order upwards from the backdrop; the wizard must be found above it.
    HWND above = GetWindow(backdrop->Handle, GW_HWNDPREV);
    bool wizardAbove = false;
    for (; above; above = GetWindow(above, GW_HWNDPREV))
        wizardAbove = wizardAbove || above == wizard->Handle();
    EXPECT_TRUE(wizardAbove);
}

// Tab goes on into panels: the readme viewer's close button sits in a panel inside a panel.
TEST(Align, TabReachesAButtonInNestedPanels) {
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Просмотр информационного файла";
    form->Position = poScreenCenter;
    form->SetBounds(0, 0, 544, 375);
    auto* bottom = new TPanel(form.get());
    bottom->Parent = form.get();
    bottom->Height = 30;
    bottom->BevelOuter = bvNone;
    bottom->Align = alBottom;
    auto* right = new TPanel(form.get());
    right->Parent = bottom;
    right->Width = 99;
    right->BevelOuter = bvNone;
    right->Align = alRight;
    auto* close = new TBitBtn(form.get());
    close->Parent = right;
    close->SetBounds(20, 4, 75, 25);
    close->Kind = bkClose;
    auto* memo = new TMemo(form.get());
    memo->Parent = form.get();
    memo->Align = alClient;
    memo->ReadOnly = true;
    memo->Lines.Add("Текст файла");
    // Focus starts in the memo; one Tab reaches the close button inside the right panel within the
    // bottom panel, and Enter presses it, ending the modal form.
    form->ActiveControl = memo;
    HWND afterTab = nullptr;
    DialogAnswerer answer("Просмотр информационного файла", [&](HWND w, const SeenDialog&) {
        Key(w, VK_TAB);
        afterTab = FocusOf(w);
        Key(w, VK_RETURN);
        return true;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(afterTab, close->Handle());
}
