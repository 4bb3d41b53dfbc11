// The uninstaller's windows in-process: the progress window's result layouts and its refusal to
// close while the removal runs, the engine question's ways out, the fault list's keys, the shared
// file question's buttons.
#include <windows.h>

#include "Ask.h"
#include "BDEAsk.h"
#include "Fault.h"
#include "StartUp.h"
#include "UninstallFixture.h"

#include "FormsTesting.h"
#include "WindowDriver.h"

namespace {

using Lines = std::vector<std::string>;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class Windows : public UninstallFixture {
protected:
    void TearDown() override {
        if (form)
            form->Free();
        for (const std::string& name : shared)
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        UninstallFixture::TearDown();
    }
    // The progress window as the program makes it, shown: the removal starts.
    void ShowStartForm() {
        form = new TStartForm(&Application);
        form->DoCreate();
        EXPECT_EQ(form->ClientHeight, 125);
        form->Show();
    }
    TStartForm* form = nullptr;
    Lines shared;
};

TEST_F(Windows, TheResultWithoutAndWithFaults) {
    const struct {
        bool fault;
        int height;
        const char* text;
    } cases[] = {
        {false, 125, "Программа успешно удалена..."},
        {true, 152, "Удаление завершено, однако некоторые части программы удалить не удалось"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string locked = dir.Write("locked.dat", "x");
        // In use, as a program holds a file it reads: it cannot be deleted.
        const HANDLE held = c.fault ? CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, 0, nullptr)
                                    : INVALID_HANDLE_VALUE;
        ASSERT_EQ(held != INVALID_HANDLE_VALUE, c.fault);
        ASSERT_TRUE(Load(WriteLog({"File=" + locked}, "Программа «Тест»")));
        ShowStartForm();
        EXPECT_EQ(form->Label1->Caption,
                  "Удаление программы \"Программа «Тест»\" и ее компонентов.");
        ASSERT_TRUE(PumpUntil([&] { return form->Done(); }));
        EXPECT_EQ(form->ClientHeight, c.height);
        EXPECT_EQ(form->Label3->Caption, c.text);
        EXPECT_TRUE(form->Label3->Visible);
        EXPECT_EQ(form->Label3->Top, 92);
        EXPECT_EQ(form->Label3->Width, 318);
        EXPECT_EQ(form->Label3->Height, c.height - 92 - 2);
        EXPECT_FALSE(form->Label2->Visible);
        EXPECT_FALSE(form->PBar->Visible);
        EXPECT_TRUE(form->OKBtn->Visible);
        EXPECT_EQ(form->FaultBtn->Visible, c.fault);
        EXPECT_EQ(form->FaultBtn->Focused(), c.fault);
        // Closing frees the run state.
        form->Close();
        EXPECT_EQ(LoggedFiles, nullptr);
        EXPECT_FALSE(form->Visible);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        form->Free();
        form = nullptr;
        ResetUninstallState();
    }
}

TEST_F(Windows, TheProgressWindowStaysWhileTheRemovalRuns) {
    const std::string path = dir.Write("shared.dll", "x");
    shared.push_back(path);
    const DWORD one = 1;
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, path.c_str(), REG_DWORD, &one, sizeof one);
    ASSERT_TRUE(Load(WriteLog({"RegSharedIncrement=" + path})));
    bool stayed = false;
    HWND window = nullptr;
    TQuestionSeries answers("Запрос на удаление", {"Да"}, [&](HWND, const SeenDialog&) {
        // A close request while the removal waits for the answer: the phases still need the
        // run state that closing frees.
        DialogAnswerer::Close(window);
        DialogAnswerer::Settle(window);
        stayed = IsWindowVisible(window) && LoggedRegLines != nullptr;
    });
    ShowStartForm();
    window = form->Handle;
    ASSERT_TRUE(PumpUntil([&] { return form->Done(); }));
    EXPECT_EQ(answers.Stop(), 1u);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(FileExists(path));
    // Once the result shows, the close box works.
    DialogAnswerer::Close(window);
    ASSERT_TRUE(PumpUntil([&] { return !form->Visible; }));
    EXPECT_EQ(LoggedRegLines, nullptr);
}

TEST_F(Windows, TheEngineQuestionAnswersYesOnlyByItsYesButton) {
    enum TWay { Yes, No, Escape, Enter, EnterOnYes, CloseBox };
    const struct {
        const char* what;
        bool tick;
        TWay way;
        bool start;
        bool result, after;
    } cases[] = {
        {"Да, ticked", true, Yes, false, true, true},
        {"Да, not ticked", false, Yes, true, true, false},
        {"Нет", true, No, false, false, false},
        {"Escape", true, Escape, false, false, false},
        {"Enter", true, Enter, false, false, false},
        {"Enter on Да", true, EnterOnYes, false, true, true},
        {"the close box", true, CloseBox, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswerer answer(
            "Удаление Borland Database Engine", [&](HWND window, const SeenDialog& seen) {
                EXPECT_EQ(seen.ClientRect.right, 365);
                EXPECT_EQ(seen.ClientRect.bottom, 142);
                EXPECT_THAT(seen.Texts,
                            ::testing::Contains(
                                "На вашем компьютере установлена библиотека Borland Database \r\n"
                                "Engine для работы с базами данных.\r\n"
                                "Сейчас нет ни одного зарегистрированного приложения, которое \r\n"
                                "использовало бы эту библиотеку.\r\n"
                                "Удалить Borland Database Engine с вашего компьютера?"));
                const char* box = "Удалить SQL Links (средство доступа к данным SQL-баз)";
                if (c.tick && !WindowDriver::SetCheck(window, box, true))
                    return false;
                switch (c.way) {
                case Yes:
                    return DialogAnswerer::PressButton(window, "Да");
                case No:
                    return DialogAnswerer::PressButton(window, "Нет");
                case Escape:
                    DialogAnswerer::PostKey(window, VK_ESCAPE);
                    return true;
                case Enter:
                    DialogAnswerer::PostKey(window, VK_RETURN);
                    return true;
                case EnterOnYes:
                    // The check box has the focus; Tab moves it on to "Да".
                    DialogAnswerer::PostKey(window, VK_TAB);
                    DialogAnswerer::Settle(window);
                    DialogAnswerer::PostKey(window, VK_RETURN);
                    return true;
                case CloseBox:
                    DialogAnswerer::Close(window);
                    return true;
                }
                return false;
            });
        bool links = c.start;
        EXPECT_EQ(AskRemoveBDE(links), c.result);
        EXPECT_TRUE(answer.Wait().Pressed);
        EXPECT_EQ(links, c.after);
    }
}

TEST_F(Windows, TheFaultListShowsEveryEntryAndEscapeAloneClosesIt) {
    AddFault(FaultFile, "C:\\a.dat");
    AddFault(FaultDir, "C:\\App");
    DialogAnswerer answer("Список элементов, которые не удалось удалить",
                          [](HWND window, const SeenDialog& seen) {
                              const auto boxes = seen.OfClass("TListBox");
                              if (boxes.size() != 1)
                                  return false;
                              HWND list = boxes[0]->Handle;
                              EXPECT_EQ(seen.Focus, list);
                              EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
                              EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
                              DialogAnswerer::PostKey(window, VK_ESCAPE);
                              return true;
                          });
    ShowFaultList();
    EXPECT_TRUE(answer.Wait().Pressed);

    // The key handler itself: Escape with any Shift, Ctrl, Alt or mouse button held does nothing.
    Freed<TfrmFault> list(new TfrmFault(&Application));
    list->Show();
    for (TShiftState shift :
         {TShiftState{ssShift}, TShiftState{ssCtrl}, TShiftState{ssAlt}, TShiftState{ssLeft}}) {
        WORD key = VK_ESCAPE;
        list->FormKeyDown(list.get(), key, shift);
        EXPECT_TRUE(list->Visible);
    }
    WORD other = VK_RETURN;
    list->FormKeyDown(list.get(), other, {});
    EXPECT_TRUE(list->Visible);
    WORD escape = VK_ESCAPE;
    list->FormKeyDown(list.get(), escape, {});
    EXPECT_FALSE(list->Visible);
}

TEST_F(Windows, TheSharedFileQuestionsButtonsAndHints) {
    Freed<TfrmAsk> ask(new TfrmAsk(&Application));
    const struct {
        TBitBtn* button;
        int left;
        const char* caption;
        const char* hint;
    } rows[] = {
        {ask->BitBtn1, 4, "Да", "Удалить этот файл"},
        {ask->BitBtn2, 103, "Да для всех", "Удалить все общие файлы"},
        {ask->BitBtn3, 202, "Нет", "Не удалять этот файл"},
        {ask->BitBtn4, 300, "Нет для всех", "Не удалять все общие файлы"},
    };
    int tag = 1;
    for (const auto& r : rows) {
        EXPECT_EQ(r.button->Left, r.left);
        EXPECT_EQ(r.button->Top, 40);
        EXPECT_EQ(r.button->Width, 85);
        EXPECT_EQ(r.button->Caption, r.caption);
        EXPECT_EQ(r.button->Hint, r.hint);
        EXPECT_TRUE(r.button->ShowHint);
        EXPECT_EQ(r.button->Tag, tag++);
    }
    EXPECT_EQ(ask->ClientWidth, 390);
    EXPECT_EQ(ask->ClientHeight, 67);
    EXPECT_EQ(ask->Caption, "Запрос на удаление");
}

} // namespace
