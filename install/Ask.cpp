#include <windows.h>

#include "Ask.h"

#include "FileUtil.h"
#include "SysUtils.h"

#include <cstring>

TAskForm* AskForm = nullptr;

TAskForm::TAskForm(TComponent* owner) : TForm(owner) {
    Caption = "Выбор каталога";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 521;
    ClientHeight = 67;

    AskLabel = new TLabel(this);
    AskLabel->Parent = this;
    AskLabel->SetBounds(4, 1, 314, 13);
    AskLabel->Caption = "Укажите местоположение следующего установочного диска:";

    NextDisk = new TFilenameEdit(this);
    NextDisk->Parent = this;
    NextDisk->SetBounds(4, 17, 514, 21);
    NextDisk->Hint = "Выбрать папку из существующих на диске";
    NextDisk->ShowHint = true;
    NextDisk->OnAfterDialog = Method(this, &TAskForm::NextDiskAfterDialog);

    OKBtn = new TBitBtn(this);
    OKBtn->Parent = this;
    OKBtn->SetBounds(140, 41, 85, 25);
    OKBtn->Kind = bkOK;

    CancelBtn = new TBitBtn(this);
    CancelBtn->Parent = this;
    CancelBtn->SetBounds(300, 41, 85, 25);
    CancelBtn->Kind = bkCancel;
    CancelBtn->Caption = "&Отменить";

    ActiveControl = NextDisk;
    OnCloseQuery = Method(this, &TAskForm::FormCloseQuery);
}

std::string TAskForm::ChosenPath() const {
    return IncludeTrailingBackslash(NextDisk->Text) + ExtractFileName(FileName);
}

void TAskForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
    if (ModalResult != mrOk)
        return;
    const std::string path = ChosenPath();
    CanClose = path.size() < FBufferSize && FileExists(path);
    if (!CanClose)
        MessageBeep(MB_ICONHAND);
}

void TAskForm::NextDiskAfterDialog(TObject* /*Sender*/, std::string& Name, bool& /*Action*/) {
    Name = ExtractFilePath(Name);
}

namespace {

bool WritePath(char* buffer, size_t size, const std::string& path) {
    if (path.size() >= size)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// The volume in the sibling folder "Disk<k+1>" of a folder "disk<k>", or empty.
std::string SiblingVolume(const std::string& path) {
    const std::string folder = ExcludeTrailingBackslash(ExtractFilePath(path));
    const std::string last = ExtractFileName(folder);
    if (last.size() < 4 || !SameText(last.substr(0, 4), "disk"))
        return {};
    const int32_t k = StrToIntDef(last.substr(4, 3), 0);
    return ExtractFilePath(folder) + "Disk" + IntToStr(int64_t(k) + 1) + "\\" +
           ExtractFileName(path);
}

} // namespace

bool AskNextVolume(char* volumePath, size_t bufferSize) {
    const std::string path(volumePath);
    const std::string sibling = SiblingVolume(path);
    if (!sibling.empty() && sibling.size() < bufferSize && FileExists(sibling))
        return WritePath(volumePath, bufferSize, sibling);

    Application.CreateForm(AskForm);
    TAskForm* form = AskForm;
    TModalResult result = mrNone;
    std::string chosen;
    try {
        form->FileName = path;
        form->FBufferSize = bufferSize;
        form->NextDisk->Text = ExtractFilePath(path);
        form->NextDisk->Filter = "Следующий том|*" + ExtractFileExt(path);
        result = form->ShowModal();
        chosen = form->ChosenPath();
    } catch (...) {
        form->Release();
        AskForm = nullptr;
        throw;
    }
    form->Release();
    AskForm = nullptr;
    return result == mrOk && WritePath(volumePath, bufferSize, chosen);
}
