#include <windows.h>

#include "AskFloppy.h"

TfrmAskFloppy* frmAskFloppy = nullptr;

TfrmAskFloppy::TfrmAskFloppy(TComponent* owner) : TForm(owner) {
    Caption = "Продолжение установки";
    BorderStyle = bsDialog;
    BorderIcons = {};
    Position = poDesktopCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 288;
    ClientHeight = 60;

    Label1 = new TLabel(this);
    Label1->Parent = this;
    Label1->AutoSize = false;
    Label1->Alignment = taCenter;
    Label1->SetBounds(0, 8, 285, 13);
    Label1->Caption = "Вставьте в дисковод следующую дискету";

    Button1 = new TButton(this);
    Button1->Parent = this;
    Button1->SetBounds(36, 32, 85, 25);
    Button1->Caption = "Продолжить";
    Button1->ModalResult = mrOk;

    Button2 = new TButton(this);
    Button2->Parent = this;
    Button2->SetBounds(164, 32, 85, 25);
    Button2->Caption = "Отменить";
    Button2->ModalResult = mrCancel;
}

bool AskNextFloppy() {
    Application.CreateForm(frmAskFloppy);
    TfrmAskFloppy* form = frmAskFloppy;
    TModalResult result = mrNone;
    try {
        result = form->ShowModal();
    } catch (...) {
        form->Release();
        frmAskFloppy = nullptr;
        throw;
    }
    form->Release();
    frmAskFloppy = nullptr;
    return result != mrOk;
}
