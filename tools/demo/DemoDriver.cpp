// DemoDriver <install.exe> <screenshot folder> <report file> [--timing]: walks the demo package's
// wizard as a person would (the licence accepted, the folders and the full setup type kept, the
// installation confirmed), saves a picture of the screen at each step, closes the readme and the
// started program, and writes what it did to the report file, ending with "end ok" or
// "end failed: <step>". With --timing it takes no pictures and writes the times from the
// installer's start to its first window (the licence), to the wizard (its warning) and to the Final
// page, and of the installation itself (from the confirmation to the Final page). Paths may be
// Linux paths.
#include <windows.h>

#include "InstallerSession.h"

#include <cstdio>
#include <string>

using namespace installer;

namespace {

std::string WinePath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
    return path;
}

class TReport {
public:
    explicit TReport(const std::string& path) : FFile(fopen(path.c_str(), "wb")) {}
    ~TReport() {
        if (FFile)
            fclose(FFile);
    }
    void Line(const std::string& text) {
        if (FFile) {
            fputs((text + "\n").c_str(), FFile);
            fflush(FFile);
        }
    }

private:
    FILE* FFile;
};

double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / frequency.QuadPart;
}

std::string Fixed(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "DemoDriver <install.exe> <screenshot folder> <report file> [--timing]\n");
        return 2;
    }
    const std::string exe = WinePath(argv[1]);
    const std::string package = exe.substr(0, exe.find_last_of('\\') + 1);
    std::string shots = WinePath(argv[2]);
    if (!shots.empty() && shots.back() != '\\')
        shots += '\\';
    const bool timing = argc > 4 && std::string(argv[4]) == "--timing";
    TReport report(WinePath(argv[3]));
    int shot = 0;
    // The screen as a person sees it now: the backdrop, the wizard and its dialogs.
    auto picture = [&](const std::string& name, bool settled = true) {
        if (timing)
            return; // the times are the installer's, not the pictures'
        HWND screen = GetDesktopWindow();
        const TScreenshot s =
            settled ? WindowDriver::Capture(screen) : WindowDriver::CaptureNow(screen);
        char file[16];
        snprintf(file, sizeof file, "%02d-", ++shot);
        const std::string path = shots + file + name + ".bmp";
        report.Line((s.SaveBmp(path) ? "screenshot " : "screenshot failed ") + path);
    };
    auto fail = [&](const std::string& step) {
        report.Line("end failed: " + step);
        return 1;
    };

    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    TInstallerSession session(package);
    if (!session.Started())
        return fail("install.exe did not start");

    if (!session.WaitWindow(LicenceCaption))
        return fail("no licence window");
    const double firstWindow = Seconds(started);
    picture("licence");
    if (!session.Answer(LicenceCaption, AcceptText).Pressed)
        return fail("licence not accepted");
    if (!session.WaitWindow(WarningCaption))
        return fail("no warning");
    const double wizardShown = Seconds(started);
    picture("warning");
    if (!session.Answer(WarningCaption, IDOK).Pressed)
        return fail("warning not answered");

    if (!session.WaitForPage(pgStart))
        return fail("no folder page");
    picture("folders");
    if (!session.PressWizard(NextText) || !session.WaitForPage(pgSetupType))
        return fail("no setup type page");
    picture("setup-types");
    if (!session.PressWizard(NextText) || !session.WaitWindow(ConfirmCaption))
        return fail("no confirmation");
    picture("confirmation");
    LARGE_INTEGER confirmed;
    QueryPerformanceCounter(&confirmed);
    if (!session.Answer(ConfirmCaption, IDYES).Pressed)
        return fail("confirmation not answered");
    if (session.Page() == pgProcess)
        picture("progress", false);
    if (!session.WaitForPage(pgFinal))
        return fail("no final page");
    const double installation = Seconds(confirmed);
    const double finalPage = Seconds(started);
    picture("final");

    // OK: the readme first, then the program.
    if (!session.PressWizard("OK"))
        return fail("OK not pressed");
    if (!session.WaitWindow(ReadmeCaption))
        return fail("no readme");
    picture("readme");
    if (!session.Answer(ReadmeCaption, CloseText).Pressed)
        return fail("readme not closed");
    HWND app = nullptr;
    WindowDriver any(GetCurrentProcessId());
    any.WaitUntil([&] { return (app = FindWindowW(L"KestrumDemoApp", nullptr)) != nullptr; });
    if (app) {
        DWORD appProcess = 0;
        GetWindowThreadProcessId(app, &appProcess);
        WindowDriver(appProcess).WaitForWindow("KestrumDemoApp", "");
        picture("application");
        WindowDriver::Close(app);
        any.WaitUntil([&] { return !IsWindow(app); });
    } else {
        report.Line("the program did not start");
    }
    const DWORD code = session.WaitForExit();
    report.Line("installer exit code " + std::to_string(code));
    if (timing) {
        report.Line("time to first window " + Fixed(firstWindow));
        report.Line("time to wizard " + Fixed(wizardShown));
        report.Line("time of installation " + Fixed(installation));
        report.Line("time to final page " + Fixed(finalPage));
    }
    report.Line(code == 0 ? "end ok" : "end failed: exit code");
    return code == 0 ? 0 : 1;
}
