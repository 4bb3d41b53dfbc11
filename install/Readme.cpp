#include <windows.h>

#include "Readme.h"

#include "FileUtil.h"
#include "SysUtils.h"

TReadmeForm* ReadmeForm = nullptr;

TReadmeForm::TReadmeForm(TComponent* owner) : TForm(owner) {
    Name = "ReadmeForm";
    Caption = "Просмотр информационного файла";
    BorderStyle = bsSizeable;
    Position = poScreenCenter;
    SetBounds(0, 0, 544, 375);

    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->Parent = this;
    Panel2->SetBounds(0, 0, ClientWidth, 30);
    Panel2->BevelOuter = bvNone;
    Panel2->Align = alBottom;

    Panel3 = new TPanel(this);
    Panel3->Name = "Panel3";
    Panel3->Parent = Panel2;
    Panel3->SetBounds(0, 0, 99, 30);
    Panel3->BevelOuter = bvNone;
    Panel3->Align = alRight;

    BitBtn1 = new TBitBtn(this);
    BitBtn1->Name = "BitBtn1";
    BitBtn1->Parent = Panel3;
    BitBtn1->Kind = bkClose;
    BitBtn1->Caption = "&Закрыть";
    BitBtn1->SetBounds(20, 4, 75, 25);

    Memo = new TMemo(this);
    Memo->Name = "Memo";
    Memo->Parent = this;
    Memo->ReadOnly = true;
    Memo->ScrollBars = ssBoth;
    Memo->WordWrap = false;
    Memo->Align = alClient;
}

void ShowReadme(const std::string& FileName) {
    if (!FileExists(FileName))
        return;
    // The viewer goes however it ends (closed, or an exception from its loop).
    struct Viewer {
        Viewer() { ReadmeForm = new TReadmeForm(&Application); }
        ~Viewer() { FreeAndNil(ReadmeForm); }
    } viewer;
    ReadmeForm->Memo->Lines.LoadFromFile(FileName);
    ReadmeForm->ShowModal();
}
