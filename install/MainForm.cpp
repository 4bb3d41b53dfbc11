#include <windows.h>

#include "MainForm.h"

#include "FileUtil.h"
#include "Globals.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tools.h"

TfrmInstall* frmInstall = nullptr;

namespace {

std::string ProgramFileName() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

} // namespace

TfrmInstall::TfrmInstall(TComponent* owner) : TForm(owner) {
    Caption = "Установка программы ";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 536;
    ClientHeight = 345;
    Title = new TLabel(this);
    Title->Parent = this;
    Title->SetBounds(0, 0, 536, 33);
    Title->Caption = "Title";
    Title->Alignment = taCenter;
    Title->Layout = tlCenter;
    Title->WordWrap = true;
    Title->Font.Color = clBlue;
    Title->Font.Height = -15;
    Title->Font.Style = {fsBold, fsItalic};
    // The Process page lies below the title, the copyright line and the spacer.
    const int page = 52;
    CLabel = new TLabel(this);
    CLabel->Parent = this;
    CLabel->SetBounds(4, page + 4, 103, 13);
    CLabel->Caption = "Копирование файла";
    CLabel->Visible = false;
    FLabel = new TLabel(this);
    FLabel->Parent = this;
    FLabel->SetBounds(112, page + 4, 420, 13);
    FLabel->Visible = false;
    FileBar = new TProgressBar(this);
    FileBar->Parent = this;
    FileBar->SetBounds(4, page + 20, 529, 15);
    FileBar->Max = 100;
    FileBar->Visible = false;
    Label1 = new TLabel(this);
    Label1->Parent = this;
    Label1->SetBounds(4, page + 46, 100, 13);
    Label1->Caption = "Всего завершено:";
    Label1->Visible = false;
    PBar = new TProgressBar(this);
    PBar->Parent = this;
    PBar->SetBounds(4, page + 62, 529, 15);
    PBar->Visible = false;
    AskDisk = new TPanel(this);
    AskDisk->Parent = this;
    AskDisk->SetBounds(4, page + 96, 530, 154);
    AskDisk->BevelInner = bvRaised;
    AskDisk->BevelOuter = bvLowered;
    AskDisk->Font.Height = -16;
    AskDisk->Font.Style = {fsBold};
    AskDisk->Visible = false;
    AskTimer = new TTimer(this);
    AskTimer->Enabled = false;
    AskTimer->Interval = 100;
    AskTimer->OnTimer = Method(this, &TfrmInstall::AskTimerTimer);
    OnCreate = Method(this, &TfrmInstall::FormCreate);
}

void TfrmInstall::FormCreate(TObject*) {
    ResetRunState();
    InstallRun.View = this;
    InstallRun.OSType = GetWinVersion();
    FLabel->Left = CLabel->Left + CLabel->Width + 5;
    FBlinkStep = 1;
    FFinished = false;
    InstallRun.FSourceRoot = IncludeTrailingBackslash(ExtractFileDrive(ProgramFileName()));
    InstallRun.FRemovableSource = GetDriveTypeA(InstallRun.FSourceRoot.c_str()) == DRIVE_REMOVABLE;
}

TfrmInstall::~TfrmInstall() {
    if (InstallRun.View == this)
        InstallRun.View = nullptr;
}

void TfrmInstall::ShowRollbackBanner() {
    ShowProgress();
    FLabel->Visible = false;
    CLabel->Visible = false;
    PBar->Visible = false;
    FileBar->Visible = false;
    AskDisk->Caption = "Отмена сделанных изменений...";
    AskDisk->Visible = true;
    AskTimer->Enabled = true;
    AskDisk->Repaint();
}

namespace {

// The Process page is brought up to date at most this often while members follow one another.
constexpr ULONGLONG ProgressInterval = 40;

} // namespace

void TfrmInstall::ShowMember(unsigned maxKB, const std::string& name) {
    FPending.Member = true;
    FPending.MaxKB = maxKB;
    FPending.Name = name;
    FPending.Kilobytes = 0;
    ++FPending.Steps;
    if (GetTickCount64() - FPending.ShownAt >= ProgressInterval)
        ShowProgress();
}

void TfrmInstall::AdvanceFileBar(int kilobytes) {
    FPending.Kilobytes += kilobytes;
    if (GetTickCount64() - FPending.ShownAt >= ProgressInterval)
        ShowProgress();
}

void TfrmInstall::ShowProgress() {
    FPending.ShownAt = GetTickCount64();
    if (FPending.Member) {
        FileBar->Max = static_cast<int>(FPending.MaxKB);
        FileBar->Position = 0;
        FLabel->Caption = FPending.Name;
        FLabel->Repaint();
    }
    if (FPending.Member || FPending.Kilobytes != 0) {
        FileBar->Position = FileBar->Position + FPending.Kilobytes;
        FileBar->Repaint();
    }
    if (FPending.Steps != 0) {
        PBar->Position = PBar->Position + FPending.Steps;
        PBar->Repaint();
    }
    FPending.Member = false;
    FPending.Steps = 0;
    FPending.Kilobytes = 0;
}

void TfrmInstall::BringToFront() {
    TForm::BringToFront();
}

HWND TfrmInstall::OwnerWindow() {
    return GetHandle();
}

void TfrmInstall::AskTimerTimer(TObject*) {
    static const TColor colours[] = {clBlack,  clMaroon, clGreen, clOlive,   clNavy,
                                     clPurple, clTeal,   clGray,  clSilver,  clRed,
                                     clLime,   clYellow, clBlue,  clFuchsia, clAqua};
    AskDisk->Font.Color = colours[(FBlinkStep - 1) % 15];
    AskDisk->Repaint();
    FBlinkStep = FBlinkStep >= 15 ? 1 : FBlinkStep + 1;
}

namespace Wizard {

std::string FolderLabelCaption(const std::string& description) {
    if (IsBlank(description))
        return "Введите название каталога:";
    if (description.find(':') == std::string::npos)
        return description + ":";
    return description;
}

namespace {

bool IsTrailingJunk(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string ShortFolderText(const std::string& text) {
    const size_t lastLevel = text.find_last_of("\\:");
    const size_t levelStart = lastLevel == std::string::npos ? 0 : lastLevel + 1;
    // The extension: from the last dot of the last level, the dot and 3 characters.
    std::string ext;
    const size_t lastDot = text.rfind('.');
    if (lastDot != std::string::npos && lastDot >= levelStart)
        ext = text.substr(lastDot, 4);
    // The name without it: only the last level is cut at its first dot, so dotted folders above
    // it keep their levels.
    std::string base = text;
    const size_t firstDot = text.find('.', levelStart);
    if (firstDot != std::string::npos)
        base = text.substr(0, firstDot);
    const int n = WordCount(text, "\\");
    if (n < 1)
        return text;
    std::string result(text.substr(0, text.find_first_not_of('\\')));
    for (int w = 1; w <= n; ++w) {
        std::string word = ExtractWord(w, base, "\\").substr(0, 8);
        while (!word.empty() && IsTrailingJunk(word.back()))
            word.pop_back();
        if (w > 1)
            result += '\\';
        result += word;
    }
    return result + ext;
}

std::string TextOnDrive(const std::string& text, const std::string& drive) {
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\')
        return text;
    if (text.size() >= 2 && text[1] == ':')
        return AnsiSameText(text.substr(0, 2), drive) ? text : drive + text.substr(2);
    if (!text.empty() && text[0] == '\\')
        return drive + text;
    return drive + "\\" + text;
}

std::string DriveMenuCaption(int driveNumber, int64_t freeKB) {
    return std::string(1, static_cast<char>('A' + driveNumber)) + ": Свободно " + IntToStr(freeKB) +
           " Kb";
}

int32_t NextPageFor(int32_t currentPage, int32_t newPage, size_t setupCount, int32_t setupIndex) {
    if (currentPage == 0 && setupCount == 0)
        return 3;
    if (currentPage == 1 && setupIndex >= 0)
        return 3;
    return newPage;
}

int32_t PriorPageFor(int32_t currentPage, int32_t newPage, int32_t skipDirDialog) {
    if (currentPage == 1 && skipDirDialog == 1)
        return -1;
    return newPage;
}

int32_t RefusedFolder(int32_t skipDirDialog) {
    if (!DirPaths || (skipDirDialog != 1 && skipDirDialog != 2))
        return -1;
    for (int i = 0; i < DirPaths->Count(); ++i) {
        const std::string& path = DirPaths->Items[static_cast<size_t>(i)];
        if (DirectoryExists(path))
            continue;
        if (skipDirDialog == 2 || !CanCreatePath(path))
            return i;
    }
    return -1;
}

TSetupRows SetupRows(int groupHeight, int rows) {
    TSetupRows r;
    if (rows <= 0)
        return r;
    r.Height = groupHeight / rows - 5;
    r.Half = r.Height / 2;
    return r;
}

} // namespace Wizard
