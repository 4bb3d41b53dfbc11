/*
 * Tests the barrier between event handlers and the message loop. An exception thrown from a button
 * handler, a timer or a Guard body is shown in an error dialog owned by the application window,
 * and the program goes on. EAbortProgram, thrown by FatalError, is let through and stops the
 * program instead. BarrierTest shows a form with one button and sets Application.Title to Title so
 * DialogAnswerer can find the report dialogs by caption. Clicks are posted, not sent, so handlers
 * run only when a test pumps messages. After an abort, each entry into the loop tested here
 * rethrows until ClearAbort.
 */
#include <windows.h>

#include "DialogAnswerer.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>
#include <type_traits>

using testing::ElementsAre;

// Because EAbortProgram has no std::exception base, a catch (const std::exception&) in program
// code cannot swallow it; the first test relies on this.
static_assert(!std::is_base_of_v<std::exception, EAbortProgram>,
              "ordinary catch blocks must let the end of the program pass");

namespace {

// Caption that the report dialogs carry, as the ShowException test checks; each DialogAnswerer
// below looks for windows by it.
const char* const Title = "Проверка барьера";

class BarrierTest : public testing::Test {
protected:
    // The previous title is kept in saved so TearDown can put it back; the form is shown at once
    // so the button has a window that can receive posted clicks.
    void SetUp() override {
        saved = Application.Title;
        Application.Title = Title;
        form.reset(new TForm(nullptr));
        form->Caption = "Окно проверки";
        button = new TButton(form.get());
        button->Parent = form.get();
        button->Caption = "Кнопка";
        form->Show();
    }
    // The form is freed before the title is restored, reversing the order of SetUp.
    void TearDown() override {
        form.reset();
        Application.Title = saved;
    }
    // A press of the button as its window procedure gets it: through the message queue.
    void PostClick() {
        // The WM_COMMAND goes to the form with the button's id and handle, as the button itself
        // notifies its parent; nothing runs until ProcessMessages, PumpUntil or a modal loop
        // dispatches it.
        PostMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(button->ControlId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button->Handle()));
    }

    std::string saved;
    Freed<TForm> form;
    TButton* button = nullptr;
};

// The program's fatal-error routine: message and cleanup done, it ends the program.
[[noreturn]] void FatalError() {
    throw EAbortProgram();
}

} // namespace

TEST_F(BarrierTest, FatalErrorPassesOrdinaryCatchBlocks) {
    bool caughtAsStdException = false;
    // The lambda stands for program code with an ordinary catch block; EXPECT_THROW sees the abort
    // only if that block lets it pass.
    auto program = [&] {
        try {
            FatalError();
        } catch (const std::exception&) {
            caughtAsStdException = true;
        }
    };
    EXPECT_THROW(program(), EAbortProgram);
    EXPECT_FALSE(caughtAsStdException);
}

// ---- stray exceptions ----

namespace {

struct StrayCase {
    const char* thrown;
    const char* shown;
};

// Each case pairs the thrown text with the text the dialog should show: a full stop is added
// unless the text already ends with one, so "Повторить?" gains one while "Ошибка записи." stays as
// it is.
const StrayCase StrayCases[] = {
    {"Нет доступа к файлу", "Нет доступа к файлу."},
    {"Ошибка записи.", "Ошибка записи."},
    {"Повторить?", "Повторить?."},
};

// When gtest shows a parameter, it prints the byte length of the thrown text instead of the text
// itself.
void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << "text of " << strlen(c.thrown) << " characters";
}

class StrayExceptions : public BarrierTest, public testing::WithParamInterface<StrayCase> {};

} // namespace

TEST_P(StrayExceptions, HandlerExceptionIsReportedAndTheProgramGoesOn) {
    const StrayCase& c = GetParam();
    int after = 0;
    button->OnClick = [&](TObject*) { throw std::runtime_error(c.thrown); };
    HICON icon = nullptr;
    // Before pressing OK to end the dialog, the answerer reads the icon of the dialog's Static
    // control with SS_ICON style via STM_GETICON, waiting up to 30000 ms.
    DialogAnswerer a(Title, [&](HWND window, const SeenDialog& seen) {
        for (const SeenControl& s : seen.Controls)
            if ((s.Style & SS_TYPEMASK) == SS_ICON && s.ClassName == "Static") {
                DWORD_PTR shown = 0;
                SendMessageTimeoutW(s.Handle, STM_GETICON, 0, 0, SMTO_NORMAL, 30000, &shown);
                icon = reinterpret_cast<HICON>(shown);
            }
        return DialogAnswerer::PressCommand(window, IDOK);
    });
    PostClick();
    // The handler's exception stops inside the loop: ProcessMessages returns normally while the
    // report dialog is shown and answered.
    EXPECT_NO_THROW(Application.ProcessMessages());
    const SeenDialog seen = a.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    // #32770 is the system dialog window class; the dialog must be owned by the application window
    // and show the stock IDI_HAND icon.
    EXPECT_EQ(seen.ClassName, "#32770");
    EXPECT_EQ(seen.Message, c.shown);
    EXPECT_EQ(seen.Owner, Application.Handle());
    EXPECT_EQ(icon, LoadIconW(nullptr, ResourceIdW(IDI_HAND)));

    // The program goes on: the next handler runs.
    button->OnClick = [&](TObject*) { ++after; };
    // A second press with a new handler shows that the loop goes on after a report, and Terminated
    // stays false.
    PostClick();
    EXPECT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_FALSE(Application.Terminated);
}

INSTANTIATE_TEST_SUITE_P(Texts, StrayExceptions, testing::ValuesIn(StrayCases));

TEST_F(BarrierTest, ExceptionOfNoStdClassIsReportedToo) {
    // An int has no what(), yet a report with some non-empty message is still expected.
    button->OnClick = [](TObject*) { throw 42; };
    DialogAnswerer a(Title, IDOK);
    PostClick();
    Application.ProcessMessages();
    const SeenDialog seen = a.Wait();
    EXPECT_TRUE(seen.Pressed);
    EXPECT_FALSE(seen.Message.empty());
}

TEST_F(BarrierTest, TimerExceptionIsReportedAndTheTimerGoesOn) {
    TTimer timer(nullptr);
    // With 30 ms ticks only the first one throws; reaching three ticks within 15000 ms shows that
    // the timer keeps firing after its report.
    timer.Interval = 30;
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 1)
            throw std::runtime_error("Сбой таймера");
    };
    DialogAnswerer a(Title, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }, 15000));
    EXPECT_EQ(a.Wait().Message, "Сбой таймера.");
}

TEST_F(BarrierTest, OnExceptionReplacesTheReport) {
    std::vector<std::string> reported;
    // A handler set in OnException receives the exception instead of the dialog, so the answerer
    // must find nothing.
    Application.OnException = [&](TObject*, const std::exception& e) {
        reported.push_back(e.what());
    };
    button->OnClick = [](TObject*) { throw std::runtime_error("Тихая ошибка"); };
    DialogAnswerer none(Title, IDOK);
    PostClick();
    Application.ProcessMessages();
    // Reset before the checks, so no later event reaches a lambda that refers to this test's local
    // vector.
    Application.OnException = nullptr;
    EXPECT_FALSE(none.Finish().Found);
    EXPECT_THAT(reported, ElementsAre("Тихая ошибка"));
}

TEST_F(BarrierTest, GuardReportsAndReturnsFalse) {
    DialogAnswerer a(Title, IDOK);
    bool ranToEnd = false;
    // Guard runs the body, reports an exception with the usual dialog and returns false; ranToEnd
    // stays false because the throw skips its assignment.
    const bool ok = Guard([&] {
        throw std::logic_error("Внутренняя ошибка");
        ranToEnd = true;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ranToEnd);
    EXPECT_EQ(a.Wait().Message, "Внутренняя ошибка.");
    // A body that finishes makes Guard return true.
    EXPECT_TRUE(Guard([&] { ranToEnd = true; }));
    EXPECT_TRUE(ranToEnd);
}

TEST_F(BarrierTest, ShowExceptionCalledByTheProgram) {
    DialogAnswerer a(Title, IDOK);
    Application.ShowException(std::runtime_error("Диск заполнен"));
    const SeenDialog seen = a.Wait();
    EXPECT_TRUE(seen.Pressed);
    EXPECT_EQ(seen.Message, "Диск заполнен.");
    // ShowException called directly uses the same dialog, with Application.Title as its caption.
    EXPECT_EQ(seen.Caption, Title);
}

// ---- the end of the program ----

TEST_F(BarrierTest, AbortInHandlerEndsTheLoopAndProcessMessagesRethrows) {
    // Two presses and a 10 ms timer are queued before the first press is handled; the abort must
    // keep the second press and every tick from running.
    bool afterThrow = false;
    int later = 0;
    button->OnClick = [&](TObject*) {
        FatalError();
        afterThrow = true;
    };
    PostClick();
    PostMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(button->ControlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button->Handle()));
    TTimer timer(nullptr);
    timer.Interval = 10;
    timer.OnTimer = [&](TObject*) { ++later; };

    // The abort leaves the loop as an exception, marks the application Terminated and leaves
    // AbortPending set.
    EXPECT_THROW(Application.ProcessMessages(), EAbortProgram);
    EXPECT_FALSE(afterThrow);
    EXPECT_TRUE(Application.Terminated);
    EXPECT_TRUE(Application.AbortPending());
    // Nothing more of the program runs: neither the second press nor the timer.
    button->OnClick = [&](TObject*) { ++later; };
    // 50 ms is five timer intervals, so a tick would be due had the loop still dispatched
    // messages.
    Sleep(50);
    // While the abort is pending, each way into the loop rethrows it, and Guard refuses to run its
    // body.
    EXPECT_THROW(Application.ProcessMessages(), EAbortProgram);
    EXPECT_THROW(Application.HandleMessage(), EAbortProgram);
    EXPECT_THROW(Application.CheckAbort(), EAbortProgram);
    EXPECT_FALSE(Guard([&] { ++later; }));
    EXPECT_EQ(later, 0);

    // ClearAbort clears both AbortPending and Terminated, after which CheckAbort passes.
    Application.ClearAbort();
    EXPECT_FALSE(Application.AbortPending());
    EXPECT_FALSE(Application.Terminated);
    EXPECT_NO_THROW(Application.CheckAbort());
}

TEST_F(BarrierTest, AbortInModalFormEndsShowModalWhichRethrows) {
    // The dialog's own 50 ms timer, owned by the dialog, raises the abort inside the ShowModal
    // loop.
    Freed<TForm> dialog(new TForm(nullptr));
    dialog->Caption = "Модальное окно";
    bool closeHandlers = false;
    dialog->OnCloseQuery = [&](TObject*, bool&) { closeHandlers = true; };
    dialog->OnClose = [&](TObject*, TCloseAction&) { closeHandlers = true; };
    auto* timer = new TTimer(dialog.get());
    timer->Interval = 50;
    timer->OnTimer = [](TObject*) { FatalError(); };
    HWND main = form->Handle;

    // ShowModal rethrows with the dialog hidden and the main form left enabled, and neither
    // OnCloseQuery nor OnClose is called.
    EXPECT_THROW(dialog->ShowModal(), EAbortProgram);
    EXPECT_FALSE(dialog->Visible);
    EXPECT_FALSE(IsWindowVisible(dialog->Handle));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_FALSE(closeHandlers);
}

TEST_F(BarrierTest, AbortWhileMessageDlgIsShownRethrowsFromIt) {
    TTimer timer(nullptr);
    timer.Interval = 100;
    timer.OnTimer = [](TObject*) { FatalError(); };
    // The abort fires while MessageDlg's dialog waits for an answer; no visible window with the
    // information caption may remain afterwards.
    EXPECT_THROW(MessageDlg("Ждём", mtInformation, {mbOK}, 0), EAbortProgram);
    EXPECT_EQ(DialogAnswerer::FindVisible("Информация"), nullptr);
}

TEST_F(BarrierTest, AbortWhileMessageBoxIsShownRethrowsFromIt) {
    TTimer timer(nullptr);
    timer.Interval = 100;
    timer.OnTimer = [](TObject*) { FatalError(); };
    // The same holds for the system message box shown by MsgBox.
    EXPECT_THROW(Application.MsgBox("Ждём", "Системное окно", MB_OK), EAbortProgram);
    EXPECT_EQ(DialogAnswerer::FindVisible("Системное окно"), nullptr);
}

TEST_F(BarrierTest, AbortInNestedModalFormEndsRunWhichReturns) {
    struct TMainForm : TForm {
        using TForm::TForm;
    };
    TMainForm* mainForm = nullptr;
    // CreateForm creates the form and makes it MainForm, as the assertion checks; ownsMain frees
    // it at the end.
    Application.CreateForm(mainForm);
    Freed<TForm> ownsMain(mainForm);
    ASSERT_EQ(Application.MainForm(), mainForm);
    mainForm->Caption = "Главная форма";
    bool closing = false, afterModal = false;
    mainForm->OnCloseQuery = [&](TObject*, bool&) { closing = true; };
    mainForm->OnClose = [&](TObject*, TCloseAction&) { closing = true; };
    Freed<TForm> dialog(new TForm(nullptr));
    dialog->Caption = "Вложенное окно";
    auto* fatal = new TTimer(dialog.get());
    fatal->Interval = 50;
    fatal->OnTimer = [](TObject*) { FatalError(); };
    auto* start = new TTimer(mainForm);
    start->Interval = 20;
    start->OnTimer = [&](TObject*) {
        // Disabled before ShowModal, so later ticks, which the modal loop also dispatches, do not
        // open the dialog again.
        start->Enabled = false;
        dialog->ShowModal();
        afterModal = true;
    };

    // The abort raised in the nested modal loop ends Run normally and consumes the pending abort,
    // and no close handler of the main form runs; ShowModal's rethrow keeps afterModal false.
    EXPECT_NO_THROW(Application.Run());
    EXPECT_FALSE(afterModal);
    EXPECT_FALSE(closing);
    EXPECT_TRUE(Application.Terminated);
    EXPECT_FALSE(Application.AbortPending());
}

namespace {

struct CallbackState {
    int calls = 0;
};

// Guard keeps the abort from leaving the system callback and returns false, so the BOOL result
// stops EnumWindows after the first window.
BOOL CALLBACK LibraryCallback(HWND, LPARAM data) {
    auto* state = reinterpret_cast<CallbackState*>(data);
    // True: go on with the next window.
    return Guard([&] {
        ++state->calls;
        FatalError();
    });
}

} // namespace

TEST_F(BarrierTest, CheckAbortAfterLibraryCallbackHitTheBarrier) {
    CallbackState state;
    // After the callback the abort is only pending; CheckAbort raises it again where program code
    // can let it travel on.
    EnumWindows(LibraryCallback, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(state.calls, 1);
    EXPECT_TRUE(Application.AbortPending());
    EXPECT_THROW(Application.CheckAbort(), EAbortProgram);
}
