#include <windows.h>

#include "AskOver.h"

#include "Globals.h"

#include <vector>

TAskForOverwrite* AskForOverwrite = nullptr;

namespace {

TBitBtn* AddButton(TAskForOverwrite* form, const std::string& caption, int left, int width,
                   TModalResult result, const TGlyph& glyph) {
    auto* b = new TBitBtn(form);
    b->Parent = form;
    b->SetBounds(left, 78, width, 25);
    b->Caption = caption;
    b->ModalResult = result;
    b->Glyph = glyph.WithDisabledImage();
    b->NumGlyphs = 2;
    return b;
}

TLabel* AddLabel(TAskForOverwrite* form, int top, int height, const std::string& caption,
                 bool wordWrap) {
    auto* l = new TLabel(form);
    l->Parent = form;
    l->AutoSize = false;
    l->WordWrap = wordWrap;
    l->SetBounds(4, top, 369, height);
    l->Caption = caption;
    return l;
}

const char GroupPrompt[] = "Заменить этот файл из группы \"";

} // namespace

TAskForOverwrite::TAskForOverwrite(TComponent* owner) : TForm(owner) {
    Caption = "Запрос на подтверждение перезаписи файла";
    BorderStyle = bsDialog;
    Position = poDesigned;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    Color = clBtnFace;
    SetBounds(212, 126, FWidth, FHeight);
    ClientWidth = 376;
    ClientHeight = 105;
    Label1 = AddLabel(this, 0, 29,
                      "Файл, уже существующий на диске, имеет более позднюю версию или дату "
                      "создания, чем файл из установочного пакета.",
                      true);
    FLabel = AddLabel(this, 31, 14, "", false);
    FLabel->ShowAccelChar = false;
    GrpLabel = AddLabel(this, 47, 28, GroupPrompt, true);
    GrpLabel->ShowAccelChar = false;
    YesBtn = AddButton(this, "Да", 3, 75, mrYes, Glyphs::Check());
    YesToAllBtn = AddButton(this, "Да для всех", 84, 101, mrYesToAll, Glyphs::DoubleCheck());
    NoBtn = AddButton(this, "Нет", 191, 75, mrNo, Glyphs::NoEntry());
    NoBtn->Cancel = true;
    NoToAllBtn = AddButton(this, "Нет для всех", 272, 101, mrNoToAll, Glyphs::Cross());
    OnCloseQuery = Method(this, &TAskForOverwrite::FormCloseQuery);
}

void TAskForOverwrite::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
    const TModalResult r = ModalResult;
    CanClose = r == mrYes || r == mrNo || r == mrNoToAll || r == mrYesToAll;
}

namespace {

struct Word {
    size_t pos;
    std::string text;
};

// The words of a folder split at "\" (runs of "\" count as one), with their places.
std::vector<Word> FolderWords(const std::string& folder) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < folder.size()) {
        while (i < folder.size() && folder[i] == '\\')
            ++i;
        const size_t start = i;
        while (i < folder.size() && folder[i] != '\\')
            ++i;
        if (i > start)
            words.push_back({start, folder.substr(start, i - start)});
    }
    return words;
}

} // namespace

std::string ShortenFileLabel(const std::string& path, int width,
                             const std::function<int(const std::string&)>& measure) {
    if (measure(path) <= width)
        return path;
    const size_t cut = path.find_last_of("\\:");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string drive;
    const size_t colon = folder.find(':');
    if (colon != std::string::npos) {
        drive = folder.substr(0, colon + 1);
        folder.erase(0, colon + 1);
    } else {
        drive = folder + ":";
        folder.clear();
    }

    // The name cut until drive, "\...\", the name and "..." fit, or to nothing.
    auto cutName = [&] {
        std::string n = name;
        while (!n.empty() && measure(drive + "\\...\\" + n + "...") > width)
            n.pop_back();
        return drive + "\\...\\" + n + "...";
    };

    const int w0 = measure(drive + name);
    if (w0 > width)
        return cutName();
    while (measure(folder) > width - w0) {
        const std::vector<Word> words = FolderWords(folder);
        const Word* last = nullptr;
        if (words.size() > 1)
            for (auto it = words.rbegin(); it != words.rend() && !last; ++it)
                if (it->text != "...")
                    last = &*it;
        if (!last)
            return cutName();
        folder = folder.substr(0, last->pos) + "...\\";
    }
    return drive + folder + name;
}

int32_t PromptOverwrite(int32_t groupIndex, int32_t fileIndex) {
    TGroup& group = GroupEntries.at(static_cast<size_t>(groupIndex));
    if (group.OverwriteAnswer == oaNoToAll)
        return 0;
    if (group.OverwriteAnswer == oaYesToAll)
        return 2;
    const TFileEntry& file = FileEntries.at(static_cast<size_t>(fileIndex));

    Application.CreateForm(AskForOverwrite);
    TAskForOverwrite* form = AskForOverwrite;
    TModalResult result = mrNone;
    try {
        form->GrpLabel->Caption = form->GrpLabel->Caption + group.Name + "\"?";
        const TFont& font = form->FLabel->Font;
        form->FLabel->Caption =
            ShortenFileLabel(file.TargetName, form->FLabel->Width,
                             [&font](const std::string& text) { return TextWidth(font, text); });
        form->YesBtn->Enabled = !group.AllOrNothing;
        form->NoBtn->Enabled = !group.AllOrNothing;
        result = form->ShowModal();
    } catch (...) {
        form->Release();
        AskForOverwrite = nullptr;
        throw;
    }
    form->Release();
    AskForOverwrite = nullptr;

    switch (result) {
    case mrYesToAll:
        group.OverwriteAnswer = oaYesToAll;
        return 2;
    case mrNoToAll:
        group.OverwriteAnswer = oaNoToAll;
        return 0;
    case mrYes:
        return 2;
    default:
        return 0;
    }
}
