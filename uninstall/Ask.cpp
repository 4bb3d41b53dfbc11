#include <windows.h>

#include "Ask.h"

int AskAnswer = 0;
TfrmAsk* frmAsk = nullptr;

TfrmAsk::TfrmAsk(TComponent* owner) : TForm(owner) {
    Caption = "Запрос на удаление";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 390;
    ClientHeight = 67;

    Msg = new TLabel(this);
    Msg->Parent = this;
    Msg->SetBounds(4, 4, 385, 33);
    Msg->WordWrap = true;

    struct {
        TBitBtn** button;
        int left;
        const char* caption;
        const char* hint;
    } rows[] = {
        {&BitBtn1, 4, "Да", "Удалить этот файл"},
        {&BitBtn2, 103, "Да для всех", "Удалить все общие файлы"},
        {&BitBtn3, 202, "Нет", "Не удалять этот файл"},
        {&BitBtn4, 300, "Нет для всех", "Не удалять все общие файлы"},
    };
    int tag = 1;
    for (const auto& row : rows) {
        TBitBtn* button = new TBitBtn(this);
        button->Parent = this;
        button->SetBounds(row.left, 40, 85, 25);
        button->Caption = row.caption;
        button->Tag = tag++;
        button->TabStop = true;
        button->Hint = row.hint;
        button->ShowHint = true;
        button->OnClick = Method(this, &TfrmAsk::BitBtn1Click);
        *row.button = button;
    }
    OnCloseQuery = Method(this, &TfrmAsk::FormCloseQuery);
}

void TfrmAsk::BitBtn1Click(TObject* Sender) {
    if (auto* button = dynamic_cast<TComponent*>(Sender))
        Tag = button->Tag;
    ModalResult = mrOk;
}

void TfrmAsk::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
    CanClose = ModalResult == mrOk;
}

TSharedFileAnswer AskDeleteShared(const std::string& path) {
    if (AskAnswer == saYesToAll || AskAnswer == saNoToAll)
        return static_cast<TSharedFileAnswer>(AskAnswer);
    frmAsk = new TfrmAsk(&Application);
    TfrmAsk* form = frmAsk;
    int answer = 0;
    try {
        form->Msg->Caption =
            "Файл \"" + path + "\" может использоваться несколькими программами. " + "Удалить его?";
        form->ShowModal();
        answer = form->Tag;
    } catch (...) {
        form->Release();
        frmAsk = nullptr;
        throw;
    }
    form->Release();
    frmAsk = nullptr;
    // A dialog ended by the end of the program keeps the file.
    if (answer < saYes || answer > saNoToAll)
        answer = saNo;
    AskAnswer = answer;
    return static_cast<TSharedFileAnswer>(answer);
}
