// The progress window: it runs the removal phases one after the other, shows the result and, on
// request, the list of what could not be removed.
#pragma once

#include <string>

#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Main.h"
#include "StdCtrls.h"

class TStartForm : public TForm, public TRemovalView {
public:
    explicit TStartForm(TComponent* owner);

    TLabel* Label1;
    TLabel* Label2;
    TProgressBar* PBar;
    TBevel* Bevel1;
    TLabel* Label3;
    TBitBtn* OKBtn;
    TButton* FaultBtn;
    TTimer* Timer;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Closing waits for the removal to end: the phases use the run state that closing frees.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void TimerTimer(TObject* Sender);
    void OKBtnClick(TObject* Sender);
    void FaultBtnClick(TObject* Sender);

    // The view of the phases.
    void ShowPhase(const std::string& text, int count) override;
    void ShowProgress(int position) override;

    bool Removing() const { return FRemoving; }
    bool Done() const { return FDone; }

private:
    int FullHeight = 0;
    bool FRemoving = false;
    bool FDone = false;
};

extern TStartForm* StartForm;

// The engine's step: lowers its use count and at zero offers its removal. Only for a log that
// says the application used the engine.
void RemoveBDEStep();
