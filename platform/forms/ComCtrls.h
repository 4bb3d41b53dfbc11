// Common controls: the progress bar and the rich edit.
#pragma once

#include <windows.h>

#include "Controls.h"
#include "StdCtrls.h"

#include <iosfwd>
#include <string>

// A progress bar (window class "TProgressBar", the system's progress control underneath).
// Position stays within Min..Max; a range of no width (Max at or below Min) shows an empty bar.
class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);

    int GetMin() const { return FMin; }
    void SetMin(const int& value);
    Property<&TProgressBar::GetMin, &TProgressBar::SetMin> Min{this};
    int GetMax() const { return FMax; }
    void SetMax(const int& value);
    Property<&TProgressBar::GetMax, &TProgressBar::SetMax> Max{this};
    int GetPosition() const { return FPosition; }
    void SetPosition(const int& value);
    Property<&TProgressBar::GetPosition, &TProgressBar::SetPosition> Position{this};
    int Step = 10;

    void StepIt() { SetPosition(FPosition + Step); }
    void StepBy(int delta) { SetPosition(FPosition + delta); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;

private:
    void Apply();

    int FMin = 0, FMax = 100, FPosition = 0;
};

// A rich edit (window class "TRichEdit", the system's rich edit control underneath): formatted
// text, as RTF or plain. Lines.LoadFromFile / LoadFromStream take an RTF text (one that starts
// with "{\rtf") with its formatting, any other text as plain 1251 lines; PlainText forces the
// plain reading. Text and Lines read the plain text. Color is the background.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* owner);

    class TRichEditStrings : public TStrings {
    public:
        explicit TRichEditStrings(TRichEdit* edit) : FEdit(edit) {}
        int Count() const override;
        std::string Get(int index) const override;
        void Put(int index, const std::string& s) override;
        void InsertObject(int index, const std::string& s, TObject* object) override;
        void Delete(int index) override;
        void Clear() override;
        std::string GetText() const override;
        void SetText(const std::string& text) override;
        void LoadFromFile(const std::string& fileName) override;
        void LoadFromStream(std::istream& stream) override;

    private:
        std::vector<std::string> Split() const;
        TRichEdit* FEdit;
    };
    TRichEditStrings Lines{this};

    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    Property<&TRichEdit::GetReadOnly, &TRichEdit::SetReadOnly> ReadOnly{this};
    TScrollStyle GetScrollBars() const { return FScrollBars; }
    void SetScrollBars(const TScrollStyle& value);
    Property<&TRichEdit::GetScrollBars, &TRichEdit::SetScrollBars> ScrollBars{this};
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    Property<&TRichEdit::GetWordWrap, &TRichEdit::SetWordWrap> WordWrap{this};
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const TBorderStyle& value);
    Property<&TRichEdit::GetBorderStyle, &TRichEdit::SetBorderStyle> BorderStyle{this};
    bool PlainText = false;

    // Puts an RTF text (or, without "{\rtf" at its start, a plain one) into the control.
    void LoadRichText(const std::string& data);
    // The first line shown (of the lines as wrapped).
    int FirstVisibleLine() const;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    void ColorChanged() override;
    void TextChanged() override;
    std::string GetCaption() const override;

private:
    void Recreate();

    bool FReadOnly = false;
    TScrollStyle FScrollBars = ssBoth;
    bool FWordWrap = true;
    TBorderStyle FBorderStyle = bsSingle;
    // The content while there is no window (RTF or plain, as loaded).
    std::string FPending;
    bool FPendingRich = false;
};
