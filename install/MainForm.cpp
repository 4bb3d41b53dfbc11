#include <windows.h>

#include "MainForm.h"

#include "BDETools.h"
#include "Dialogs.h"
#include "FileUtil.h"
#include "Globals.h"
#include "Licence.h"
#include "Main.h"
#include "PackTools.h"
#include "PackageNames.h"
#include "ReadINI.h"
#include "Readme.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "Tile.h"
#include "Tools.h"
#include "WideText.h"
#include "Win32.h"

#include <shellapi.h>

#include <algorithm>

TfrmInstall* frmInstall = nullptr;

namespace {

// A file of this name beside the installer lets every cancel take effect without the question.
const char DeveloperSignFile[] = "Developer sign file -- Gorvel Tranik is the developer";

// The window's pages.
enum : int { pgStart = 0, pgSetupType = 1, pgCustom = 2, pgProcess = 3, pgFinal = 4 };

std::string ProgramFileName() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

template <class T>
T* Make(TComponent* owner, TWinControl* parent, int left, int top, int width, int height) {
    T* control = new T(owner);
    control->Parent = parent;
    control->SetBounds(left, top, width, height);
    return control;
}

TLabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top,
                  const std::string& caption, int id) {
    TLabel* label = new TLabel(owner);
    label->ControlId = id;
    label->Parent = parent;
    label->SetBounds(left, top, 0, 13);
    label->AutoSize = true;
    label->Caption = caption;
    return label;
}

TBitBtn* MakeCancelButton(TComponent* owner, TWinControl* page, int id) {
    TBitBtn* button = Make<TBitBtn>(owner, page, 4, 265, 153, 25);
    button->ControlId = id;
    button->Kind = bkCancel;
    // The window is not modal: the button only runs its handler.
    button->ModalResult = mrNone;
    return button;
}

// The group that a Custom page item shows; null for an index outside the items or the groups.
TGroup* GroupOfItem(TRxCheckListBox* box, int item) {
    if (item < 0 || item >= box->Items.Count())
        return nullptr;
    auto* object = dynamic_cast<TGroupObject*>(box->Items.GetObject(item));
    if (!object || object->Index < 0 || static_cast<size_t>(object->Index) >= GroupEntries.size())
        return nullptr;
    return &GroupEntries[static_cast<size_t>(object->Index)];
}

// Ends the program's loops without the window's close actions (as a fatal error does).
[[noreturn]] void AbortProgram() {
    Application.Terminate();
    throw EAbortProgram();
}

} // namespace

TfrmInstall::TfrmInstall(TComponent* owner) : TForm(owner) {
    Caption = "Установка программы ";
    BorderStyle = bsDialog;
    BorderIcons = {biSystemMenu};
    Position = poScreenCenter;
    ClientWidth = 536;
    ClientHeight = 345;

    Title = Make<TLabel>(this, this, 0, 0, 536, 33);
    Title->ControlId = WizardIds::Title;
    Title->Caption = "Title";
    Title->Alignment = taCenter;
    Title->Layout = tlCenter;
    Title->WordWrap = true;
    Title->ShowAccelChar = false;
    Title->Font.Color = clBlue;
    Title->Font.Height = -15;
    Title->Font.Style = {fsBold, fsItalic};
    CopyrightLabel = Make<TLabel>(this, this, 0, 33, 536, 13);
    CopyrightLabel->ControlId = WizardIds::CopyrightLabel;
    CopyrightLabel->Caption = "  © ";
    CopyrightLabel->ShowAccelChar = false;
    CopyrightLabel->Font.Height = -12;
    CopyrightLabel->Font.Style = {fsBold};
    Panel1 = Make<TPanel>(this, this, 0, 46, 536, 6);
    Panel1->BevelOuter = bvNone;

    NB = Make<TNotebook>(this, this, 0, 52, 536, 293);
    NB->ControlId = WizardIds::NB;
    TPage* start = NB->AddPage("Start");
    TPage* setupType = NB->AddPage("SetupType");
    TPage* custom = NB->AddPage("Custom");
    TPage* process = NB->AddPage("Process");
    TPage* final = NB->AddPage("Final");

    // The navigation buttons lie over the notebook's pages.
    PrevBtn = Make<TBitBtn>(this, this, 383, 317, 75, 25);
    PrevBtn->ControlId = WizardIds::PrevBtn;
    PrevBtn->Caption = "&Назад";
    PrevBtn->Glyph = Glyphs::ArrowLeft().WithDisabledImage();
    PrevBtn->NumGlyphs = 2;
    NextBtn = Make<TBitBtn>(this, this, 458, 317, 75, 25);
    NextBtn->ControlId = WizardIds::NextBtn;
    NextBtn->Caption = "&Дальше";
    NextBtn->Default = true;
    NextBtn->Glyph = Glyphs::ArrowRight().WithDisabledImage();
    NextBtn->NumGlyphs = 2;
    NextBtn->Layout = blGlyphRight;

    // Start
    SizeLabel =
        MakeLabel(this, start, 8, 2, "Для установки программы необходимо ", WizardIds::SizeLabel);
    DiskMenu = new TPopupMenu(this);
    DiskSizeBtn = Make<TRxSpeedButton>(this, start, 444, 1, 89, 19);
    DiskSizeBtn->ControlId = WizardIds::DiskSizeBtn;
    DiskSizeBtn->Caption = "Диски";
    DiskSizeBtn->Flat = true;
    DiskSizeBtn->DropDownMenu = DiskMenu;
    GroupBox1 = Make<TGroupBox>(this, start, 3, 20, 531, 239);
    GroupBox1->ControlId = WizardIds::GroupBox1;
    GroupBox1->Caption = "Выбор местоположения каталогов:";
    SB = Make<TScrollBox>(this, GroupBox1, 2, 15, 527, 222);
    SB->ControlId = WizardIds::SB;
    SB->BorderStyle = bsNone;
    CancelBtn = MakeCancelButton(this, start, WizardIds::CancelBtn);
    CancelBtn->Caption = "&Отменить установку";

    // SetupType
    SetupGroup = Make<TGroupBox>(this, setupType, 4, 4, 529, 255);
    SetupGroup->ControlId = WizardIds::SetupGroup;
    SetupGroup->Caption = "Варианты установки:";
    CancelBtn2 = MakeCancelButton(this, setupType, WizardIds::CancelBtn2);
    CancelBtn2->Caption = "&Отменить установку";

    // Custom
    Label3 = MakeLabel(this, custom, 4, 8, "Выбор компонентов для установки программы:", 0);
    CustomBox = Make<TRxCheckListBox>(this, custom, 4, 23, 530, 236);
    CustomBox->ControlId = WizardIds::CustomBox;
    CustomBox->Columns = 2;
    CustomBox->ItemHeight = 13;
    CustomBox->OnStateChange = Method(this, &TfrmInstall::CustomBoxStateChange);
    CancelBtn3 = MakeCancelButton(this, custom, WizardIds::CancelBtn3);
    CancelBtn3->Caption = "&Отменить установку";

    // Process
    CLabel = Make<TLabel>(this, process, 4, 4, 103, 13);
    CLabel->ControlId = WizardIds::CLabel;
    CLabel->AutoSize = true;
    CLabel->Caption = "Копирование файла";
    CLabel->Visible = false;
    FLabel = Make<TLabel>(this, process, 112, 4, 420, 13);
    FLabel->ControlId = WizardIds::FLabel;
    FLabel->ShowAccelChar = false;
    FLabel->Visible = false;
    FileBar = Make<TProgressBar>(this, process, 4, 20, 529, 15);
    FileBar->ControlId = WizardIds::FileBar;
    FileBar->Max = 100;
    FileBar->Visible = false;
    Label1 = MakeLabel(this, process, 4, 46, "Всего завершено:", 0);
    Label1->Visible = false;
    PBar = Make<TProgressBar>(this, process, 4, 62, 529, 15);
    PBar->ControlId = WizardIds::PBar;
    PBar->Visible = false;
    AskDisk = Make<TPanel>(this, process, 4, 96, 530, 154);
    AskDisk->ControlId = WizardIds::AskDisk;
    AskDisk->BevelInner = bvRaised;
    AskDisk->BevelOuter = bvLowered;
    AskDisk->Font.Height = -16;
    AskDisk->Font.Style = {fsBold};
    AskDisk->Visible = false;
    BreakBtn = MakeCancelButton(this, process, WizardIds::BreakBtn);
    BreakBtn->Caption = "&Прервать установку";
    BreakBtn->OnClick = Method(this, &TfrmInstall::BreakBtnClick);
    for (TBitBtn* b : {CancelBtn, CancelBtn2, CancelBtn3})
        b->OnClick = Method(this, &TfrmInstall::CancelBtn3Click);

    // Final
    FinalLabel = Make<TLabel>(this, final, 0, 44, 537, 29);
    FinalLabel->ControlId = WizardIds::FinalLabel;
    FinalLabel->Caption = "Установка программы успешно завершена";
    FinalLabel->Alignment = taCenter;
    FinalLabel->Font.Height = -16;
    FinalLabel->Font.Style = {fsBold, fsItalic};
    const int boxIds[] = {WizardIds::Box1, WizardIds::Box2, WizardIds::Box3};
    TCheckBox** boxes[] = {&Box1, &Box2, &Box3};
    for (int k = 0; k < 3; ++k) {
        *boxes[k] = Make<TCheckBox>(this, final, 94, 92 + 40 * k, 350, 17);
        (*boxes[k])->ControlId = boxIds[k];
        (*boxes[k])->Visible = false;
    }

    auto timer = [this](UINT interval, void (TfrmInstall::*handler)(TObject*)) {
        TTimer* t = new TTimer(this);
        t->Enabled = false;
        t->Interval = interval;
        t->OnTimer = Method(this, handler);
        return t;
    };
    WTimer = timer(200, &TfrmInstall::WTimerTimer);
    FolderTimer = timer(400, &TfrmInstall::FolderTimerTimer);
    AskTimer = timer(100, &TfrmInstall::AskTimerTimer);
    ColorTimer = timer(400, &TfrmInstall::ColorTimerTimer);

    PM = new TPageManager(this);
    PM->PageOwner = NB;
    PM->NextBtn = NextBtn;
    PM->PriorBtn = PrevBtn;
    for (const char* page : {"Start", "SetupType", "Custom", "Process", "Final"})
        PM->AddPageProxy(page);
    PM->OnGetNextPage = Method(this, &TfrmInstall::PMGetNextPage);
    PM->OnGetPriorPage = Method(this, &TfrmInstall::PMGetPriorPage);
    NB->OnPageChanged = Method(this, &TfrmInstall::NBPageChanged);
    PM->Loaded();

    OnCreate = Method(this, &TfrmInstall::FormCreate);
    OnShow = Method(this, &TfrmInstall::FormShow);
    OnCloseQuery = Method(this, &TfrmInstall::FormCloseQuery);
    OnClose = Method(this, &TfrmInstall::FormClose);
}

TfrmInstall::~TfrmInstall() {
    if (InstallRun.View == this)
        InstallRun.View = nullptr;
}

void TfrmInstall::FormCreate(TObject*) {
    ResetRunState();
    InstallRun.View = this;
    InstallRun.OSType = GetWinVersion();
    FLabel->Left = CLabel->Left + CLabel->Width + 5;
    FBlinkStep = 1;
    FFinished = false;
    // The RunLib packs make folders of their own inside the unpacked install.dat: no name for
    // them is reserved here.
    InstallRun.FCancelled = false;
    InstallRun.FSourceRoot = IncludeTrailingBackslash(ExtractFileDrive(ProgramFileName()));
    InstallRun.FRemovableSource = GetDriveTypeA(InstallRun.FSourceRoot.c_str()) == DRIVE_REMOVABLE;
    InstallRun.FDonePhases = 0;
}

void TfrmInstall::EndRun() {
    DeleteInstallDatFiles();
    FreeScript();
    AbortProgram();
}

void TfrmInstall::FormShow(TObject*) {
    if (FShown)
        return;
    FShown = true;
    // A window that could not be built offers no way on, nor out: an error here ends the program
    // as a rejected script does, its message shown first.
    try {
        BuildFromScript();
    } catch (const std::exception& e) {
        Application.ShowException(e);
        EndRun();
    }
}

void TfrmInstall::BuildFromScript() {
    // The navigation buttons lie over the notebook, above its pages.
    for (TWinControl* button : {PrevBtn, NextBtn})
        SetWindowPos(button->Handle, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SysDir = IncludeTrailingBackslash(GetSystemDir());
    WinDir = IncludeTrailingBackslash(GetWindowsDir());
    FExeDir = IncludeTrailingBackslash(GetProgramDir());
    BDEDir = GetBDEDir();
    SourceDir = FExeDir;

    std::string TempDir;
    ExtractInstallData(TempDir);
    if (IsBlank(TempDir))
        return;
    // The plug-in is taken only from this run's own folder, and only when install.dat brought it.
    const std::string plugin = TempDir + PluginName;
    if (AnsiSameText(TempDir, InstallRun.InstallDatDir) &&
        InstallRun.InstallDatList.IndexOf(plugin) >= 0 && FileExists(plugin)) {
        InstallRun.InstallDllHandle = LoadLibraryA(plugin.c_str());
        if (InstallRun.InstallDllHandle)
            InstallRun.CheckFileProc = reinterpret_cast<TCheckFileProc>(
                reinterpret_cast<void*>(GetProcAddress(InstallRun.InstallDllHandle, "CheckFile")));
    }
    if (!LoadScript(TempDir + ScriptName))
        EndRun();
    ShowBackdrop(IniColor);
    if (IsLicenceName(IniLicence) && FileExists(TempDir + IniLicence) &&
        !ShowLicence(TempDir + IniLicence))
        EndRun();
    ResolveDirVars();

    Caption = Caption() + IniTitle;
    Title->Caption = IniTitle;
    PBar->Max = static_cast<int>(FileEntries.size());
    Title->Caption = TitleLabelText();
    CopyrightLabel->Caption = IsBlank(IniCopyright) ? std::string(" ") : "  © " + IniCopyright;

    BuildFolderPage();
    SizeLabel->Caption = SizeLabel->Caption() + IntToStr(IniDiskSize) + " Kb";
    BuildDrivesMenu();
    BuildSetupPage();
    BuildCustomPage();
    FPagesBuilt = true;
    WTimer->Enabled = true;
}

void TfrmInstall::BuildFolderPage() {
    int labelTop = 3;
    int editTop = 20;
    bool first = true;
    for (int i = 0; i < DirPaths->Count(); ++i) {
        const size_t k = static_cast<size_t>(i);
        if (k < DirHidden.size() && DirHidden[k])
            continue;
        MakeLabel(SB, SB, 4, labelTop, Wizard::FolderLabelCaption(DirDescs->Get(i)),
                  WizardIds::DirLabel + i);
        labelTop += 40;
        TDirectoryEdit* edit = new TDirectoryEdit(SB);
        edit->ControlId = WizardIds::DirEdit + i;
        edit->Parent = SB;
        edit->SetBounds(49, editTop, SB->Width - 49 - 15, 21);
        edit->DialogKind = dkWin32;
        edit->Button()->Hint = "F3";
        edit->Button()->ShowHint = true;
        if (!IsBlank(DirVars->Get(i)))
            DirPaths->Put(i, DirVars->Get(i));
        DirPaths->Put(i, ExpandMacros(DirPaths->Get(i)));
        edit->Tag = i;
        edit->OnChange = Method(this, &TfrmInstall::DirEditChange);
        edit->Text = ExcludeTrailingBackslash(DirPaths->Get(i));
        // Setting the same text again tells no change: the folder list follows the edit anyway.
        DirEditChange(edit);
        if (k < DirLocked.size() && DirLocked[k] && !IsBlank(edit->Text) &&
            DirectoryExists(edit->Text))
            edit->ReadOnly = true;
        if (first)
            ActiveControl = edit;
        first = false;
        editTop += 40;
        DirEdits.push_back(edit);
    }
}

void TfrmInstall::BuildDrivesMenu() {
    TFreeKBTable freeKB{};
    GetDrivesFreeSpace(freeKB);
    for (int n = 0; n < 26; ++n) {
        if (freeKB[static_cast<size_t>(n)] == 0)
            continue;
        TMenuItem* item = new TMenuItem(DiskMenu);
        item->Caption = Wizard::DriveMenuCaption(n, freeKB[static_cast<size_t>(n)]);
        item->OnClick = Method(this, &TfrmInstall::DiskMenuClick);
        item->Enabled = freeKB[static_cast<size_t>(n)] > IniDiskSize;
        DiskMenu->Items->Add(item);
    }
}

int TfrmInstall::TextWidth(const std::string& text) const {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font.Handle());
    const std::wstring wide = ToWide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

void TfrmInstall::BuildSetupPage() {
    FSetupIndex = 0;
    const int count = static_cast<int>(SetupEntries.size());
    const int rows = count + (IniCustomSetup ? 1 : 0);
    if (rows == 0)
        return;
    const Wizard::TSetupRows r = Wizard::SetupRows(SetupGroup->Height, rows);
    int w = 0;
    for (int k = 0; k < count; ++k) {
        const std::string& name = SetupEntries[static_cast<size_t>(k)].Name;
        TRadioButton* radio = new TRadioButton(SetupGroup);
        radio->ControlId = WizardIds::SetupRadio + k;
        radio->Parent = SetupGroup;
        radio->Caption = name;
        const int width = TextWidth(name) + 24;
        radio->SetBounds(4, r.Half + r.Height * k, width, 17);
        radio->Tag = k;
        radio->Checked = k == 0;
        radio->OnClick = Method(this, &TfrmInstall::SetupGroupClick);
        if (width > w)
            w = width + 4;
        SetupButtons.push_back(radio);
    }
    for (int k = 0; k < count; ++k) {
        TLabel* comment = new TLabel(SetupGroup);
        comment->ControlId = WizardIds::SetupComment + k;
        comment->Parent = SetupGroup;
        const int left = w + 8;
        comment->SetBounds(left, r.Half + r.Height * k + 1, SetupGroup->Width - left - 8,
                           r.Height - 4);
        comment->WordWrap = true;
        comment->Transparent = true;
        comment->Caption = SetupEntries[static_cast<size_t>(k)].Comment;
    }
    if (IniCustomSetup) {
        const std::string name = "По выбору пользователя";
        TRadioButton* radio = new TRadioButton(SetupGroup);
        radio->ControlId = WizardIds::CustomRadio;
        radio->Parent = SetupGroup;
        radio->Caption = name;
        radio->SetBounds(4, r.Half + r.Height * count, TextWidth(name) + 24, 17);
        radio->Tag = -1;
        radio->Checked = count == 0;
        radio->OnClick = Method(this, &TfrmInstall::SetupGroupClick);
        SetupButtons.push_back(radio);
    }
    // A radio button checked above ran the click handler: the first setup type stays chosen, as
    // it is before any click.
    FSetupIndex = 0;
}

void TfrmInstall::BuildCustomPage() {
    for (size_t g = 0; g < GroupEntries.size(); ++g) {
        auto object = std::make_unique<TGroupObject>();
        object->Index = static_cast<int32_t>(g);
        const int item = CustomBox->Items.AddObject(GroupEntries[g].Name, object.get());
        CustomBox->SetEnabledItem(item, !GroupEntries[g].Required);
        CustomBox->SetChecked(item, true);
        FGroupObjects.push_back(std::move(object));
    }
}

void TfrmInstall::WTimerTimer(TObject*) {
    WTimer->Enabled = false;
    MessageBoxW(GetHandle(),
                ToWide("ВНИМАНИЕ! Перед тем, как начать установку, закройте все остальные "
                       "программы во избежание конфликта при копировании файлов.")
                    .c_str(),
                ToWide("Предупреждение").c_str(), MB_OK | MB_ICONINFORMATION);
    NBPageChanged(this);
}

void TfrmInstall::FolderTimerTimer(TObject*) {
    FolderTimer->Enabled = false;
    const int i = FolderTimer->Tag;
    const std::string folder = DirPaths && i >= 0 && i < DirPaths->Count() ? DirPaths->Get(i) : "";
    ShowMsg(Wizard::FolderMessage(IniSkipDirDialog, folder), mkError, true);
    EndRun();
}

void TfrmInstall::AskTimerTimer(TObject*) {
    static const TColor colours[] = {clBlack,  clMaroon, clGreen, clOlive,   clNavy,
                                     clPurple, clTeal,   clGray,  clSilver,  clRed,
                                     clLime,   clYellow, clBlue,  clFuchsia, clAqua};
    AskDisk->Font.Color = colours[(FBlinkStep - 1) % 15];
    AskDisk->Repaint();
    FBlinkStep = FBlinkStep >= 15 ? 1 : FBlinkStep + 1;
}

void TfrmInstall::ColorTimerTimer(TObject*) {
    FinalLabel->Font.Color = FinalLabel->Font.Color() != clLime ? clLime : clWindowText;
}

void TfrmInstall::BreakBtnClick(TObject*) {
    // A cancel once asked for stays asked for, whatever is answered later.
    if (FileExists(FExeDir + DeveloperSignFile)) {
        InstallRun.FCancelled = true;
        return;
    }
    if (Application.MsgBox("Прервать установку программы?", "Подтверждение",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        InstallRun.FCancelled = true;
}

void TfrmInstall::CancelBtn3Click(TObject* Sender) {
    BreakBtnClick(Sender);
    if (InstallRun.FCancelled)
        Close();
}

void TfrmInstall::FormCloseQuery(TObject* Sender, bool& CanClose) {
    if (!FRunning)
        return;
    // The installation needs the script and the unpacked files until it has ended: the request
    // is a Break request, and the window closes once the installation has come to its end.
    CanClose = false;
    BreakBtnClick(Sender);
    if (InstallRun.FCancelled)
        FCloseAfterRun = true;
}

void TfrmInstall::StartFolderTimer(int32_t Index) {
    FolderTimer->Tag = Index;
    FolderTimer->Enabled = true;
}

void TfrmInstall::PMGetNextPage(TObject*, int CurrentPage, int& NewPage) {
    NewPage = Wizard::NextPageFor(CurrentPage, NewPage, SetupEntries.size(), FSetupIndex);
    if (NewPage == pgProcess)
        ApplySetupType(*this);
    FLastPage = CurrentPage;
}

void TfrmInstall::PMGetPriorPage(TObject*, int CurrentPage, int& NewPage) {
    NewPage = Wizard::PriorPageFor(CurrentPage, NewPage, IniSkipDirDialog);
}

void TfrmInstall::NBPageChanged(TObject*) {
    if (!FPagesBuilt)
        return;
    switch (NB->PageIndex) {
    case pgStart: {
        if (IniSkipDirDialog != 1 && IniSkipDirDialog != 2)
            return;
        const int32_t refused = Wizard::RefusedFolder(IniSkipDirDialog);
        if (refused >= 0)
            StartFolderTimer(refused);
        else
            NB->PageIndex = pgSetupType;
        return;
    }
    case pgSetupType:
        if (SetupEntries.empty())
            NB->PageIndex = pgProcess;
        return;
    case pgProcess: {
        // Only Yes starts the installation: No, or the dialog closed by its close box, does not.
        const int answer =
            MessageDlg("Программа установки готова начать копирование файлов.\r\nПродолжать?",
                       mtConfirmation, {mbYes, mbNo}, 0);
        if (answer != mrYes) {
            if (SetupEntries.empty() && IniSkipDirDialog != 0)
                EndRun();
            NB->PageIndex = FLastPage;
            return;
        }
        CLabel->Visible = true;
        Label1->Visible = true;
        PM->NextBtn = nullptr;
        PM->PriorBtn = nullptr;
        NextBtn->Visible = false;
        PrevBtn->Visible = false;
        FRunning = true;
        struct TRunning {
            bool& Flag;
            ~TRunning() { Flag = false; }
        } running{FRunning};
        RunInstallation(*this);
        FRunning = false;
        if (FCloseAfterRun) {
            Close();
            return;
        }
        NB->PageIndex = pgFinal;
        return;
    }
    case pgFinal:
        ShowFinalPage();
        return;
    default:
        return;
    }
}

void TfrmInstall::ShowFinalPage() {
    FFinished = true;
    ColorTimer->Enabled = true;
    NextBtn->Visible = true;
    NextBtn->Kind = bkOK;
    // The window is not modal: the button only runs its handler.
    NextBtn->ModalResult = mrNone;
    NextBtn->OnClick = Method(this, &TfrmInstall::NextBtnClick);
    NextBtn->SetFocus();
    TCheckBox* next = Box1;
    if (IniReadmeView) {
        next->Caption = "Просмотреть информационный файл";
        next->Visible = true;
        next->Checked = true;
        next->Tag = 1;
        next->SetFocus();
        next = Box2;
    }
    if (IniRunApp && !InstallRun.RebootNeeded) {
        next->Caption = "Запустить установленную программу";
        next->Visible = true;
        next->Checked = true;
        next->Tag = 2;
        next = next == Box2 ? Box3 : Box2;
    }
    if (IniRestartWindows) {
        next->Caption = "Перезапустить Windows";
        next->Visible = true;
        next->Checked = next == Box1;
        next->Tag = 3;
    }
}

void TfrmInstall::NextBtnClick(TObject*) {
    ColorTimer->Enabled = false;
    FFinished = true;
    Close();
}

void TfrmInstall::SetupGroupClick(TObject* Sender) {
    if (auto* radio = dynamic_cast<TRadioButton*>(Sender))
        FSetupIndex = radio->Tag;
}

void ApplySetupType(TfrmInstall& Form) {
    if (Form.FSetupIndex == -1) {
        // The user's own choice installs what the Custom page shows, the boxes left untouched
        // too: a setup type applied on the way there may have left their groups out.
        TRxCheckListBox* box = Form.CustomBox;
        for (int item = 0; item < box->Items.Count(); ++item)
            if (TGroup* group = GroupOfItem(box, item))
                group->Selected = group->Required || box->GetChecked(item);
        return;
    }
    if (Form.FSetupIndex < 0 || static_cast<size_t>(Form.FSetupIndex) >= SetupEntries.size())
        return;
    const TSetup& setup = SetupEntries[static_cast<size_t>(Form.FSetupIndex)];
    for (TGroup& group : GroupEntries)
        group.Selected = IntInArray(group.ID, setup.GroupIDs);
}

void TfrmInstall::CustomBoxStateChange(TObject*, int Index) {
    if (TGroup* group = GroupOfItem(CustomBox, Index))
        group->Selected = CustomBox->GetChecked(Index);
}

void TfrmInstall::DiskMenuClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || item->Caption.size() < 2)
        return;
    const std::string drive = item->Caption.substr(0, 2);
    for (TDirectoryEdit* edit : DirEdits) {
        const std::string text = edit->Text;
        const std::string moved = Wizard::TextOnDrive(text, drive);
        if (moved != text)
            edit->Text = moved;
    }
}

void TfrmInstall::DirEditChange(TObject* Sender) {
    auto* edit = dynamic_cast<TDirectoryEdit*>(Sender);
    if (!edit || !DirPaths || edit->Tag < 0 || edit->Tag >= DirPaths->Count())
        return;
    if (IniNoLongNames) {
        const std::string text = edit->Text;
        const std::string shortened = Wizard::ShortFolderText(text);
        if (!AnsiSameText(shortened, text)) {
            edit->Text = shortened;
            // Typing goes on at the end of what is left.
            if (edit->HandleAllocated()) {
                const LRESULT end = GetWindowTextLengthW(edit->Handle);
                SendMessageW(edit->Handle, EM_SETSEL, static_cast<WPARAM>(end), end);
            }
        }
    }
    DirPaths->Put(edit->Tag, edit->Text);
}

void ApplyFinalOption(TCheckBox* Box) {
    if (!Box || !Box->Visible)
        return;
    switch (Box->Tag) {
    case 1:
        IniReadmeView = Box->Checked;
        break;
    case 2:
        IniRunApp = Box->Checked;
        break;
    case 3:
        IniRestartWindows = Box->Checked;
        break;
    default:
        break;
    }
}

void TfrmInstall::FormClose(TObject*, TCloseAction&) {
    FreeScript();
    DeleteInstallDatFiles();
    if (!FFinished)
        return;
    InstallRun.InstalledFiles.Clear();
    InstallRun.CreatedDirs.Clear();
    InstallRun.WrittenRegValues.clear();
    InstallRun.CreatedShellLinks.Clear();
    InstallRun.CreatedShellFolders.Clear();
    InstallRun.PendingRenames.Clear();
    InstallRun.UninstallLog.Clear();
    InstallRun.InstallDatList.Clear();
    IniReadmeView = false;
    IniRunApp = false;
    IniRestartWindows = false;
    ApplyFinalOption(Box1);
    ApplyFinalOption(Box2);
    ApplyFinalOption(Box3);
    if (IniRestartWindows)
        IniRunApp = false;
    if (IniReadmeView)
        ShowReadme(IniReadmeFile);
    if (IniRunApp && !InstallRun.RebootNeeded && FileExists(IniRunFile)) {
        SetCurrentDirectoryA(ExtractFilePath(IniRunFile).c_str());
        ShellExecuteA(nullptr, "open", IniRunFile.c_str(), "", "", SW_SHOW);
    }
    if (IniRestartWindows)
        RebootWindows();
    else if (InstallRun.RebootNeeded &&
             ShowMsg("Для правильной работы установленной программы необходимо произвести "
                     "перезагрузку компьютера. Выполнить ее сейчас?",
                     mkYesNo, true) == 6)
        RebootWindows();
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
    const int n = WordCount(text, "\\");
    if (n < 1)
        return text;
    // The last level: the last word, whatever backslashes follow it.
    const size_t end = text.find_last_not_of('\\') + 1;
    const size_t lastSep = text.find_last_of("\\:", end - 1);
    const size_t levelStart = lastSep == std::string::npos ? 0 : lastSep + 1;
    // The extension: from the last dot of the last level, the dot and 3 characters.
    std::string ext;
    const size_t lastDot = text.rfind('.', end - 1);
    if (lastDot != std::string::npos && lastDot >= levelStart)
        ext = text.substr(lastDot, std::min<size_t>(4, end - lastDot));
    // The name without it: only the last level is cut at its first dot, so dotted folders above
    // it keep their levels.
    std::string base = text.substr(0, end);
    const size_t firstDot = base.find('.', levelStart);
    if (firstDot != std::string::npos)
        base.resize(firstDot);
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

std::string FolderMessage(int32_t skipDirDialog, const std::string& folder) {
    if (skipDirDialog == 1)
        return "Папка " + folder + " не существует и ее нельзя создать. Установка невозможна.";
    return "Папка " + folder + " не существует. Установка невозможна.";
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
