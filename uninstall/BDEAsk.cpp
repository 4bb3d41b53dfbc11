#include <windows.h>

#include "BDEAsk.h"

TfrmBDE* frmBDE = nullptr;

TfrmBDE::TfrmBDE(TComponent* owner) : TForm(owner) {
    Caption = "Удаление Borland Database Engine";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 365;
    ClientHeight = 142;

    Memo1 = new TMemo(this);
    Memo1->Parent = this;
    Memo1->SetBounds(4, 4, 357, 89);
    Memo1->ReadOnly = true;
    Memo1->BorderStyle = bsNone;
    Memo1->Color = clBtnFace;
    Memo1->Alignment = taCenter;
    Memo1->TabStop = false;
    Memo1->Lines.SetText("На вашем компьютере установлена библиотека Borland Database \r\n"
                         "Engine для работы с базами данных.\r\n"
                         "Сейчас нет ни одного зарегистрированного приложения, которое \r\n"
                         "использовало бы эту библиотеку.\r\n"
                         "Удалить Borland Database Engine с вашего компьютера?");

    SQL = new TCheckBox(this);
    SQL->Parent = this;
    SQL->SetBounds(4, 96, 357, 17);
    SQL->Caption = "Удалить SQL Links (средство доступа к данным SQL-баз)";
    SQL->TabStop = true;

    BitBtn1 = new TBitBtn(this);
    BitBtn1->Parent = this;
    BitBtn1->SetBounds(68, 116, 85, 25);
    BitBtn1->Caption = "Да";
    BitBtn1->ModalResult = mrOk;
    BitBtn1->Glyph = Glyphs::Check().WithDisabledImage();
    BitBtn1->NumGlyphs = 2;
    BitBtn1->TabStop = true;

    BitBtn2 = new TBitBtn(this);
    BitBtn2->Parent = this;
    BitBtn2->SetBounds(212, 116, 85, 25);
    BitBtn2->Caption = "Нет";
    BitBtn2->ModalResult = mrCancel;
    BitBtn2->Default = true;
    BitBtn2->Cancel = true;
    BitBtn2->Glyph = Glyphs::NoEntry().WithDisabledImage();
    BitBtn2->NumGlyphs = 2;
    BitBtn2->TabStop = true;
}

bool AskRemoveBDE(bool& removeSQLLinks) {
    frmBDE = new TfrmBDE(&Application);
    TfrmBDE* form = frmBDE;
    bool yes = false;
    try {
        yes = form->ShowModal() == mrOk;
        if (yes)
            removeSQLLinks = form->SQL->Checked;
    } catch (...) {
        form->Release();
        frmBDE = nullptr;
        throw;
    }
    form->Release();
    frmBDE = nullptr;
    return yes;
}
