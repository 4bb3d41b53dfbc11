// Program block of the installer: the application, its one form, the message loop.
#include <windows.h>

#include "Forms.h"
#include "MainForm.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application.Initialize();
    Application.Title = "Процедура установки";
    Guard([] { Application.CreateForm(frmInstall); });
    Application.Run();
    return 0;
}
