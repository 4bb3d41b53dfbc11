// install.exe as a person sees it: its windows' classes, captions and button texts, and a session
// that starts the installer of a package folder and walks its windows through the window driver.
// Used by the end-to-end tests and by the demo's driver. Texts are 1251.
#pragma once

#include <windows.h>

#include "WindowDriver.h"

#include <string>

namespace installer {

// Window classes.
inline constexpr char WizardClass[] = "TfrmInstall";
inline constexpr char LicenceClass[] = "TfrmLicence";
inline constexpr char BackdropClass[] = "TfrmTile";
inline constexpr char ReadmeClass[] = "TReadmeForm";
inline constexpr char MessageDialogClass[] = "TMessageForm"; // MessageDlg
inline constexpr char MessageBoxClass[] = "#32770";          // the system's message box

// Captions. The wizard's is WizardCaption followed by the script's title.
inline constexpr char WizardCaption[] = "Установка программы ";
inline constexpr char LicenceCaption[] = "Лицензионное соглашение";
inline constexpr char WarningCaption[] = "Предупреждение";
inline constexpr char ConfirmCaption[] = "Подтверждение";
inline constexpr char ErrorCaption[] = "Ошибка";
inline constexpr char ReadmeCaption[] = "Просмотр информационного файла";

// Texts of buttons and labels.
inline constexpr char NextText[] = "&Дальше";
inline constexpr char PrevText[] = "&Назад";
inline constexpr char CancelText[] = "&Отменить установку";
inline constexpr char BreakText[] = "&Прервать установку";
inline constexpr char AcceptText[] = "&Принимаю";
inline constexpr char DeclineText[] = "&Не принимаю";
inline constexpr char CloseText[] = "&Закрыть";
inline constexpr char StartPageText[] = "Выбор местоположения каталогов:";
inline constexpr char SetupPageText[] = "Варианты установки:";
inline constexpr char CustomPageText[] = "Выбор компонентов для установки программы:";
inline constexpr char FinalText[] = "Установка программы успешно завершена";
inline constexpr char OwnChoiceText[] = "По выбору пользователя";
inline constexpr char ReadyText[] = "Программа установки готова начать копирование файлов.\r\n"
                                    "Продолжать?";
inline constexpr char BreakQuestion[] = "Прервать установку программы?";

// The wizard's pages, in the notebook's order.
enum TPage { pgNone = -1, pgStart, pgSetupType, pgCustom, pgProcess, pgFinal };

} // namespace installer

class TInstallerSession {
public:
    // Starts the installer of the package folder (with its trailing backslash) in that folder.
    explicit TInstallerSession(const std::string& packageDir);
    TInstallerSession(const TInstallerSession&) = delete;
    TInstallerSession& operator=(const TInstallerSession&) = delete;

    bool Started() const { return Program.Started(); }
    // A visible window of the installer with this caption (any class), once its thread is idle;
    // null when none came in time or the installer ended.
    HWND WaitWindow(const std::string& caption, DWORD timeoutMs = WindowDriver::DefaultTimeout);
    // The wizard window, once it is shown.
    HWND Wizard(DWORD timeoutMs = WindowDriver::DefaultTimeout);
    // The page the wizard shows now (by its visible controls); pgNone without a wizard.
    installer::TPage Page();
    // Waits until the wizard shows the page, its thread idle.
    bool WaitForPage(installer::TPage page, DWORD timeoutMs = 120000);
    // Waits for the window of this caption, reads it, presses the button (text or command id)
    // and waits until it has gone. Found is false when it never came; Pressed when the press
    // was made and the window went.
    SeenDialog Answer(const std::string& caption, const std::string& button);
    SeenDialog Answer(const std::string& caption, int commandId);
    // Presses a button of the wizard; false when it is not there, hidden or disabled.
    bool PressWizard(const std::string& text);
    // Whether a control of the wizard with this text is visible and enabled.
    bool WizardControlEnabled(const std::string& text);
    // The wizard's first steps as a person takes them: the licence accepted when one comes, the
    // warning answered; true when both were answered.
    bool PassOpening(bool licence);
    // The installer's exit code once it has ended (TProgram::NoExitCode when it still runs).
    DWORD WaitForExit(DWORD timeoutMs = 60000) const { return Program.WaitForExit(timeoutMs); }

    TProgram Program;
    WindowDriver Driver;
    HWND WizardWindow = nullptr;
};
