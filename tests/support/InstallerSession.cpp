/*
 * Drives the installer as a person would. The constructor starts install.exe from the package
 * folder, with that folder as its working directory, and hands the process to a window driver;
 * every other method finds and works windows through that driver. Wizard caches the wizard's
 * handle in WizardWindow and reuses it while the window exists. Page reads the wizard's visible
 * controls without waiting. Answer and PassOpening wait for a dialog by caption, press a button
 * and wait until the dialog has gone.
 */
#include <windows.h>

#include "InstallerSession.h"

using namespace installer;

// Program is declared before Driver, so the process is started before Driver takes its id and
// handle from it.
TInstallerSession::TInstallerSession(const std::string& packageDir)
    : Program(TProgram::Start(packageDir + "install.exe", "", packageDir)), Driver(Program) {}

HWND TInstallerSession::WaitWindow(const std::string& caption, DWORD timeoutMs) {
    return Driver.WaitForWindow(TWindowQuery{"", caption}, timeoutMs);
}

HWND TInstallerSession::Wizard(DWORD timeoutMs) {
    // The cached handle is looked up again when it is null or its window has been destroyed.
    if (!WizardWindow || !IsWindow(WizardWindow))
        WizardWindow =
            Driver.WaitForWindow(TWindowQuery{WizardClass, WizardCaption, true}, timeoutMs);
    return WizardWindow;
}

TPage TInstallerSession::Page() {
    // Page never waits and stores nothing. With no cached wizard it uses Find, so it returns
    // pgNone at once while no wizard is shown.
    HWND wizard = WizardWindow && IsWindow(WizardWindow)
                      ? WizardWindow
                      : Driver.Find(TWindowQuery{WizardClass, WizardCaption, true});
    if (!wizard)
        return pgNone;
    const SeenDialog seen = WindowDriver::Read(wizard);
    struct Mark {
        const char* Text;
        TPage Page;
    };
    // The first mark with a visible control wins. If the BreakText button and the StartPageText
    // label were both visible, the result would be pgProcess.
    static const Mark marks[] = {{FinalText, pgFinal},
                                 {BreakText, pgProcess},
                                 {CustomPageText, pgCustom},
                                 {SetupPageText, pgSetupType},
                                 {StartPageText, pgStart}};
    for (const Mark& m : marks)
        for (const SeenControl& c : seen.Controls)
            if (c.Visible && c.Text == m.Text)
                return m.Page;
    return pgNone;
}

bool TInstallerSession::WaitForPage(TPage page, DWORD timeoutMs) {
    if (!Wizard(timeoutMs))
        return false;
    const bool shown = Driver.WaitUntil([&] { return Page() == page; }, timeoutMs);
    // Settling after the page shows means the wizard's thread has handled what it had posted
    // before the caller acts on it.
    return shown && WindowDriver::Settle(WizardWindow);
}

namespace {

SeenDialog AnswerWith(TInstallerSession& session, const std::string& caption,
                      const std::function<bool(HWND)>& press) {
    SeenDialog seen;
    HWND window = session.WaitWindow(caption);
    // When no window came, the default SeenDialog is returned, with Pressed false.
    if (!window)
        return seen;
    seen = WindowDriver::Read(window);
    // WaitUntilGone runs only after a successful press; a window that is hidden but not destroyed
    // also counts as gone.
    seen.Pressed = press(window) && session.Driver.WaitUntilGone(window);
    // Closed is read even when the press failed, so it also shows a window that went away by
    // itself.
    seen.Closed = !IsWindow(window) || !IsWindowVisible(window);
    return seen;
}

} // namespace

SeenDialog TInstallerSession::Answer(const std::string& caption, const std::string& button) {
    return AnswerWith(*this, caption,
                      [&](HWND window) { return WindowDriver::Press(window, button); });
}

SeenDialog TInstallerSession::Answer(const std::string& caption, int commandId) {
    return AnswerWith(*this, caption,
                      [&](HWND window) { return WindowDriver::Press(window, commandId); });
}

bool TInstallerSession::PressWizard(const std::string& text) {
    return Wizard() && WindowDriver::Press(WizardWindow, text) &&
           WindowDriver::Settle(WizardWindow);
}

bool TInstallerSession::WizardControlEnabled(const std::string& text) {
    if (!Wizard())
        return false;
    const SeenDialog seen = WindowDriver::Read(WizardWindow);
    const SeenControl* c = seen.Find(text);
    return c && c->Visible && c->Enabled;
}

bool TInstallerSession::PassOpening(bool licence) {
    // Without a licence, the licence dialog is never waited for. A failed licence press returns
    // before the warning is waited for.
    if (licence && !Answer(LicenceCaption, AcceptText).Pressed)
        return false;
    return Answer(WarningCaption, IDOK).Pressed;
}
