#include <windows.h>

#include "Licence.h"

TfrmLicence* frmLicence = nullptr;

TfrmLicence::TfrmLicence(TComponent* owner) : TForm(owner) {
    Name = "frmLicence";
    Caption = "Лицензионное соглашение";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    ClientWidth = 496;
    ClientHeight = 348;

    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->Parent = this;
    Panel2->SetBounds(0, 0, ClientWidth, 22);
    Panel2->BevelOuter = bvNone;
    Panel2->Alignment = taLeftJustify;
    Panel2->Caption = "Внимательно ознакомтесь с данным ЛИЦЕНЗИОННЫМ СОГЛАШЕНИЕМ";

    Text = nullptr;

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->Parent = this;
    Panel1->SetBounds(0, ClientHeight - 31, ClientWidth, 31);

    OKBtn = new TBitBtn(Panel1);
    OKBtn->Name = "OKBtn";
    OKBtn->Parent = Panel1;
    OKBtn->Kind = bkOK;
    OKBtn->Caption = "&Принимаю";
    OKBtn->ModalResult = mrOk;
    OKBtn->SetBounds(233, 4, 125, 25);

    BitBtn2 = new TBitBtn(Panel1);
    BitBtn2->Name = "BitBtn2";
    BitBtn2->Parent = Panel1;
    BitBtn2->Caption = "&Не принимаю";
    BitBtn2->ModalResult = mrCancel;
    BitBtn2->SetBounds(369, 4, 125, 25);
}

bool ShowLicence(const std::string& FileName) {
    if (GetFileAttributesA(FileName.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    frmLicence = new TfrmLicence(&Application);
    DeleteFileA(FileName.c_str());
    const bool accepted = frmLicence->ShowModal() == mrOk;
    TfrmLicence* form = frmLicence;
    frmLicence = nullptr;
    form->Free();
    return accepted;
}
