/*
 * Drives the "insert the next floppy" prompt through DialogAnswerer, which acts on the window with
 * the given caption while AskNextFloppy waits for an answer. AskNextFloppy returns true when the
 * prompt was cancelled. The tests also check the prompt's text, its size, the absence of a system
 * menu, and that the frmAskFloppy pointer is null again afterwards.
 */
#include <windows.h>

#include "AskFloppy.h"
#include "DialogAnswerer.h"
#include "FormsTesting.h"

#include <gmock/gmock.h>

namespace {
const char Caption[] = "Продолжение установки";
}

TEST(AskFloppy, ContinueOrCancel) {
    struct Case {
        const char* button;
        bool cancelled;
    } cases[] = {{"Продолжить", false}, {"Отменить", true}};
    for (const Case& c : cases) {
        // The answerer is set up before AskNextFloppy, which returns only once the dialog has been
        // answered.
        DialogAnswerer answer(Caption, c.button);
        EXPECT_EQ(AskNextFloppy(), c.cancelled) << c.button;
        const SeenDialog seen = answer.Wait();
        EXPECT_TRUE(seen.Pressed) << c.button;
        EXPECT_THAT(seen.Texts, testing::Contains("Вставьте в дисковод следующую дискету"));
    }
}

TEST(AskFloppy, HasNoCloseBoxAndClosingOtherwiseCancels) {
    // The close box is asked for even though the style has no system menu. Closing the dialog by
    // other means still counts as a cancel.
    DialogAnswerer answer(Caption, DialogAnswerer::CloseBox);
    EXPECT_TRUE(AskNextFloppy());
    const SeenDialog seen = answer.Wait();
    EXPECT_FALSE(seen.Style & WS_SYSMENU);
    EXPECT_EQ(seen.ClientRect.right, 288);
    EXPECT_EQ(seen.ClientRect.bottom, 60);
    EXPECT_EQ(frmAskFloppy, nullptr);
}
