#include <windows.h>

#include "StartUp.h"

#include "BDEAsk.h"
#include "Fault.h"
#include "Routines.h"

#include "Registry.h"
#include "RemoveBDE.h"
#include "SysUtils.h"

TStartForm* StartForm = nullptr;

TStartForm::TStartForm(TComponent* owner) : TForm(owner) {
    Caption = "Удаление программы";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 409;
    ClientHeight = 152;

    Label1 = new TLabel(this);
    Label1->Parent = this;
    Label1->SetBounds(4, 8, 402, 37);
    Label1->WordWrap = true;
    Label1->Caption = "Удаление программы ??? и ее компонентов.";

    Label2 = new TLabel(this);
    Label2->Parent = this;
    Label2->SetBounds(4, 52, 402, 13);

    PBar = new TProgressBar(this);
    PBar->Parent = this;
    PBar->SetBounds(4, 69, 402, 16);
    PBar->Min = 0;
    PBar->Step = 1;

    Bevel1 = new TBevel(this);
    Bevel1->Parent = this;
    Bevel1->SetBounds(2, 89, 405, 8);
    Bevel1->Shape = bsTopLine;

    Label3 = new TLabel(this);
    Label3->Parent = this;
    Label3->SetBounds(4, 100, 318, 25);
    Label3->Font.Style = {fsBold};
    Label3->WordWrap = true;
    Label3->Layout = tlCenter;
    Label3->Visible = false;

    OKBtn = new TBitBtn(this);
    OKBtn->Parent = this;
    OKBtn->SetBounds(332, 96, 75, 25);
    OKBtn->Kind = bkOK;
    OKBtn->TabStop = true;
    OKBtn->Visible = false;
    OKBtn->OnClick = Method(this, &TStartForm::OKBtnClick);

    FaultBtn = new TButton(this);
    FaultBtn->Parent = this;
    FaultBtn->SetBounds(332, 125, 75, 25);
    FaultBtn->Caption = "Подробнее";
    FaultBtn->TabStop = true;
    FaultBtn->Visible = false;
    FaultBtn->OnClick = Method(this, &TStartForm::FaultBtnClick);

    Timer = new TTimer(this);
    Timer->Enabled = false;
    Timer->Interval = 200;
    Timer->OnTimer = Method(this, &TStartForm::TimerTimer);

    OnCreate = Method(this, &TStartForm::FormCreate);
    OnShow = Method(this, &TStartForm::FormShow);
    OnClose = Method(this, &TStartForm::FormClose);
    OnCloseQuery = Method(this, &TStartForm::FormCloseQuery);
}

void TStartForm::FormCreate(TObject* /*Sender*/) {
    FullHeight = ClientHeight;
    ClientHeight = FaultBtn->Top;
}

void TStartForm::FormShow(TObject* /*Sender*/) {
    Label1->Caption = "Удаление программы \"" + ProgramTitle + "\" и ее компонентов.";
    Label2->Caption = "";
    Timer->Enabled = true;
}

void TStartForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
    FreeUninstallLists();
}

void TStartForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
    CanClose = !FRemoving && (FDone || !Timer->Enabled);
}

void TStartForm::ShowPhase(const std::string& text, int count) {
    Label2->Caption = text;
    PBar->Position = 0;
    PBar->Max = count;
    Label2->Repaint();
    PBar->Repaint();
}

void TStartForm::ShowProgress(int position) {
    PBar->Position = position;
}

void TStartForm::TimerTimer(TObject* /*Sender*/) {
    Timer->Enabled = false;
    if (FRemoving || FDone)
        return;
    FRemoving = true;
    RemovalView = this;
    // An error that escapes a phase ends the run there; the window can then be closed.
    struct TRunEnd {
        TStartForm* Form;
        ~TRunEnd() {
            Form->FRemoving = false;
            RemovalView = nullptr;
        }
    } runEnd{this};

    RestoreRegistry();
    RemoveLoggedFiles();
    RemoveLoggedDirs();
    RemoveShellLinks();
    RemoveShellFolders();
    if (LogUsesBDE)
        RemoveBDEStep();

    Label2->Visible = false;
    if (HasFaults) {
        ClientHeight = FullHeight;
        Label3->Caption = "Удаление завершено, однако некоторые части программы удалить не удалось";
    } else {
        Label3->Caption = "Программа успешно удалена...";
    }
    Label3->SetBounds(Label3->Left, Label3->Top - 8, OKBtn->Left - Label3->Left - 10,
                      ClientHeight - (Label3->Top - 8) - 2);
    if (HasFaults) {
        FaultBtn->Visible = true;
        FaultBtn->SetFocus();
    }
    Label3->Visible = true;
    PBar->Visible = false;
    OKBtn->Visible = true;
    FDone = true;
}

void TStartForm::OKBtnClick(TObject* /*Sender*/) {
    Close();
}

void TStartForm::FaultBtnClick(TObject* /*Sender*/) {
    ShowFaultList();
    Close();
}

void RemoveBDEStep() {
    static const char EngineKey[] = "\\Software\\Borland\\Database Engine";
    TRegistry registry;
    registry.LazyWrite = false;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(EngineKey, false))
        return;
    int32_t count = 0;
    try {
        if (!TryStrToInt(registry.ReadString("UseCount"), count))
            count = 0;
    } catch (const Exception&) {
        count = 0;
    }
    if (count > 0)
        --count;
    if (count > 0) {
        try {
            registry.WriteString("UseCount", IntToStr(count));
        } catch (const Exception&) {
            AddFault(FaultRegistry, std::string(EngineKey + 1) + "\\UseCount");
        }
        registry.CloseKey();
        return;
    }
    registry.CloseKey();
    if (AskRemoveBDE(RemoveSQLLinks))
        UninstallBDE(true);
}
