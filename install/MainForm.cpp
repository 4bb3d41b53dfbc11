#include <windows.h>

#include "MainForm.h"

#include "FileUtil.h"
#include "Globals.h"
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

void TfrmInstall::ShowStep(TRunStep step) {
    const char* caption = nullptr;
    switch (step) {
    case rsPreparation:
        FLabel->Caption = "";
        CLabel->Caption = "Предварительная настройка системы...";
        CLabel->Font.Style = {fsBold};
        CLabel->Visible = true;
        CLabel->Repaint();
        return;
    case rsCopying:
        CLabel->Caption = "Копирование файла";
        CLabel->Font.Style = {};
        FLabel->Visible = true;
        FileBar->Visible = true;
        PBar->Visible = true;
        Repaint();
        return;
    case rsUninstaller:
        caption = "Создание ярлыков и папок...";
        break;
    case rsComponents:
        caption = "Регистрация компонентов OCX...";
        break;
    case rsConfigFiles:
        caption = "Настройка файлов конфигурации...";
        break;
    default:
        return; // the caption of the step before stays
    }
    ShowProgress();
    CLabel->Caption = caption;
    FLabel->Caption = "";
    CLabel->Repaint();
    FLabel->Repaint();
}

void TfrmInstall::ShowStepBar(int position, int max) {
    FileBar->Max = max;
    FileBar->Position = position;
}

void TfrmInstall::ShowStepItem(const std::string& name) {
    FLabel->Caption = name;
    FLabel->Repaint();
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
