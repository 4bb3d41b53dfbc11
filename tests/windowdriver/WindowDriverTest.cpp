/*
 * Tests the window driver against the probe program. Each test starts DriverProbe.exe from the
 * test executable's own folder with a caption, waits for its window through a WindowDriver made
 * from that process, and then finds, reads, types into, presses, closes or captures it. Start must
 * succeed before any other step; the fixture's ASSERTs stop the test if it doesn't. TearDown kills
 * the probe after every test. The colours and control ids here mirror those the probe sets, so the
 * two files must change together.
 */
#include <windows.h>

#include "WindowDriver.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::Contains;

// These must equal the probe's colours exactly, because captured pixels are compared with ==.
const COLORREF Top = RGB(200, 40, 20);
const COLORREF Bottom = RGB(20, 40, 200);

// Returns the folder with its trailing backslash. If GetModuleFileNameA fails, n is 0 and
// find_last_of gives npos; npos + 1 wraps to 0, so the result is empty.
std::string OwnFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

class Driver : public ::testing::Test {
protected:
    void Start(const std::string& caption = "Проба") {
        // The caption is quoted so that one with a space, such as "Проба окна", reaches the probe
        // as a single argument.
        probe = TProgram::Start(OwnFolder() + "DriverProbe.exe", "\"" + caption + "\"");
        ASSERT_TRUE(probe.Started());
        driver = std::make_unique<WindowDriver>(probe);
        window = driver->WaitForWindow("KestrumDriverProbe", caption);
        ASSERT_NE(window, nullptr);
    }
    // Kill runs after every test, including those where the probe has already exited by itself.
    void TearDown() override { probe.Kill(); }

    // The caption once the window's thread has handled what was pressed.
    std::string CaptionAfter() const {
        // Settle's result is only expected, not asserted, so a failed wait still returns a caption
        // for the caller's own check.
        EXPECT_TRUE(WindowDriver::Settle(window));
        return DialogAnswerer::CaptionOf(window);
    }

    TProgram probe;
    std::unique_ptr<WindowDriver> driver;
    HWND window = nullptr;
};

TEST_F(Driver, FindsTheProgramsWindowByClassOrCaption) {
    ASSERT_NO_FATAL_FAILURE(Start("Проба окна"));
    EXPECT_EQ(driver->Find("KestrumDriverProbe", ""), window);
    EXPECT_EQ(driver->Find("", "Проба окна"), window);
    // The third field set to true lets "Проба" match the caption "Проба окна". The plain
    // two-string Find with the same text finds nothing, as the next line checks.
    EXPECT_EQ(driver->Find(TWindowQuery{"", "Проба", true}), window);
    EXPECT_EQ(driver->Find("KestrumDriverProbe", "Проба"), nullptr);
    EXPECT_EQ(driver->Find("Другой", "Проба окна"), nullptr);
    EXPECT_THAT(driver->Windows(), Contains(window));
    // It is on our desktop, not Wine's default one, and belongs to that process alone.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, probe.Id());
    // A driver made for the test's own process does not find the probe's window, so Find looks
    // only at the windows of the process it was given.
    EXPECT_EQ(WindowDriver(GetCurrentProcessId()).Find("KestrumDriverProbe", ""), nullptr);
}

TEST_F(Driver, ReadsTheControls) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const SeenDialog seen = WindowDriver::Read(window);
    EXPECT_EQ(seen.ClassName, "KestrumDriverProbe");
    EXPECT_EQ(seen.Caption, "Проба");
    struct Expected {
        int Id;
        const char* ClassName;
        const char* Text;
        bool Enabled;
    };
    // The ids follow the probe's enum: 101 the edit, 102 the check box, 103 Готово and 106 the
    // disabled button.
    for (const Expected e :
         {Expected{101, "Edit", "", true}, Expected{102, "Button", "&Отметка", true},
          Expected{103, "Button", "&Готово", true}, Expected{106, "Button", "Нельзя", false}}) {
        SCOPED_TRACE(e.Id);
        const SeenControl* c = nullptr;
        // The last control with a matching id is kept. The probe's ids are unique, so at most one
        // can match.
        for (const SeenControl& s : seen.Controls)
            if (s.Id == e.Id)
                c = &s;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassName, e.ClassName);
        EXPECT_EQ(c->Text, e.Text);
        EXPECT_EQ(c->Enabled, e.Enabled);
        EXPECT_TRUE(c->Visible);
        EXPECT_EQ(WindowDriver::Control(window, e.Id), c->Handle);
    }
    // Finding by "Отметка" reaches the control captioned "&Отметка", so the ampersand does not
    // matter for matching. Masking with BS_TYPEMASK keeps only the button kind and drops the WS_
    // bits.
    EXPECT_EQ(WindowDriver::Read(window).Find("Отметка")->Style & BS_TYPEMASK,
              static_cast<DWORD>(BS_AUTOCHECKBOX));
    // An id that no control has gives null.
    EXPECT_EQ(WindowDriver::Control(window, 999), nullptr);
}

TEST_F(Driver, TypesTicksAndPresses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND edit = WindowDriver::Control(window, 101);
    // Cyrillic text with a comma and a space checks that Type and Text carry non-ASCII characters
    // through unchanged.
    ASSERT_TRUE(WindowDriver::Type(edit, "Привет, мир"));
    EXPECT_EQ(WindowDriver::Text(edit), "Привет, мир");
    ASSERT_TRUE(WindowDriver::SetCheck(window, "Отметка", true));
    EXPECT_TRUE(WindowDriver::Checked(WindowDriver::Control(window, 102)));
    ASSERT_TRUE(WindowDriver::Press(window, "Готово"));
    // The expected caption is the edit's text, the separator, and 1 for the ticked box, as the
    // probe's Готово writes it.
    EXPECT_EQ(CaptionAfter(), "Привет, мир|1");

    // Already in the state asked for: nothing is clicked.
    ASSERT_TRUE(WindowDriver::SetCheck(window, "Отметка", true));
    // With and without its ampersand, the caption names the same box.
    ASSERT_TRUE(WindowDriver::SetCheck(window, "&Отметка", false));
    // Id 103 is the same Готово button pressed by caption above.
    ASSERT_TRUE(WindowDriver::Press(window, 103));
    EXPECT_EQ(CaptionAfter(), "Привет, мир|0");

    // A disabled button is not pressed, and a caption that no control has fails. Both return false
    // rather than aborting.
    EXPECT_FALSE(WindowDriver::Press(window, "Нельзя"));
    EXPECT_FALSE(WindowDriver::Press(window, "Нет такой"));
    EXPECT_FALSE(WindowDriver::SetCheck(window, "Нет такой", true));
}

TEST_F(Driver, AnswersTheProgramsMessageBox) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // IDNO comes first, so the second round also shows that the caption "Нет" left by the first is
    // replaced.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(WindowDriver::Press(window, "Вопрос"));
        // "#32770" is the standard dialog class that a MessageBoxW box belongs to.
        HWND box = driver->WaitForWindow("#32770", "Пробный вопрос");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(WindowDriver::Read(box).Message, "Продолжить?");
        // The box is owned by the probe's main window, because MessageBoxW was given that window.
        EXPECT_EQ(GetWindow(box, GW_OWNER), window);
        // An int argument presses the box's button by its command id.
        ASSERT_TRUE(WindowDriver::Press(box, answer));
        // Waiting for the box to go first keeps CaptionAfter from reading before the probe has set
        // the answer.
        EXPECT_TRUE(driver->WaitUntilGone(box));
        EXPECT_EQ(CaptionAfter(), answer == IDYES ? "Да" : "Нет");
    }
}

TEST_F(Driver, TheProgramsExitCode) {
    struct Case {
        const char* Name;
        bool CloseBox;
        DWORD Code;
    };
    // Each case calls Start again. That replaces probe and driver, and the previous probe has by
    // then ended with its own code.
    for (const Case c : {Case{"button", false, 7}, Case{"close box", true, 3}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(probe.Running());
        // With a zero timeout a running probe reports NoExitCode.
        EXPECT_EQ(probe.WaitForExit(0), TProgram::NoExitCode);
        if (c.CloseBox)
            WindowDriver::Close(window);
        else
            ASSERT_TRUE(WindowDriver::Press(window, "Выход"));
        // The exit code is 7 from the Выход button's PostQuitMessage and 3 from the probe's
        // WM_CLOSE.
        EXPECT_EQ(probe.WaitForExit(), c.Code);
        EXPECT_FALSE(probe.Running());
        EXPECT_FALSE(driver->Running());
        // A window of a program that has ended is not waited for.
        EXPECT_EQ(driver->WaitForWindow("KestrumDriverProbe", ""), nullptr);
        // A condition that never holds returns false, as at a timeout.
        EXPECT_FALSE(driver->WaitUntil([] { return false; }));
    }
}

TEST_F(Driver, TakesAPictureOfTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const SeenDialog seen = WindowDriver::Read(window);
    const TScreenshot shot = WindowDriver::Capture(window);
    // The picture covers the whole window, frame and caption included, not only the client area.
    ASSERT_EQ(shot.Width, seen.Bounds.right - seen.Bounds.left);
    ASSERT_EQ(shot.Height, seen.Bounds.bottom - seen.Bounds.top);
    // The client area inside the picture, and the point in each half furthest from the controls.
    const int left = seen.ClientOrigin.x - seen.Bounds.left;
    const int top = seen.ClientOrigin.y - seen.Bounds.top;
    const int width = seen.ClientRect.right;
    const int height = seen.ClientRect.bottom;
    // This point is five pixels in from the right edge and five above the midline, so it lies in
    // the red half. With a client height of 271 it is row 130, and the red half ends at row 134.
    EXPECT_EQ(shot.Pixel(left + width - 5, top + height / 2 - 5), Top);
    EXPECT_EQ(shot.Pixel(left + 5, top + height - 5), Bottom);
    // Halfway across and three quarters down lies below the buttons, which end at y 95, so only
    // the blue fill is there.
    EXPECT_EQ(shot.Pixel(left + width / 2, top + height * 3 / 4), Bottom);
    // Coordinates outside the picture give CLR_INVALID. Width itself is one past the last column.
    EXPECT_EQ(shot.Pixel(-1, 0), CLR_INVALID);
    EXPECT_EQ(shot.Pixel(shot.Width, 0), CLR_INVALID);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id in the file name keeps test processes running at once from sharing the file.
    const std::string file =
        std::string(temp) + "kestrum-driver-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    ASSERT_TRUE(shot.SaveBmp(file));
    const TScreenshot again = TScreenshot::LoadBmp(file);
    // The file is deleted before the comparison, so a failed expectation leaves no file behind.
    DeleteFileA(file.c_str());
    EXPECT_TRUE(again == shot);
}

} // namespace
