// Program block of the uninstaller.
#include <windows.h>

#include "Forms.h"
#include "Main.h"
#include "Routines.h"
#include "StartUp.h"

#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The log is read and confirmed before the application object exists: its boxes have no
    // owner window.
    try {
        if (!ReadUninstallLog())
            return ecDone;
    } catch (const EUninstallExit& e) {
        return e.Code;
    } catch (const std::exception&) {
        // A log too large to be held in memory cannot be read at all.
        ShowFatalError("Невозможно открыть скрипт деинсталляции");
        return ecOpenFailed;
    }
    Application.Initialize();
    Application.Title = "Удаление программы";
    Application.CreateForm(StartForm);
    Application.Run();
    return ecDone;
}
