// The installer's wizard window.
#pragma once

#include <windows.h>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "RunState.h"
#include "StdCtrls.h"

#include <cstdint>
#include <string>

// The installer's wizard window. Only the Process page's controls that the installation steps
// write exist so far.
class TfrmInstall : public TForm, public TInstallView {
public:
    explicit TfrmInstall(TComponent* owner);
    ~TfrmInstall() override;

    void FormCreate(TObject* sender);
    void AskTimerTimer(TObject* sender);
    // The rollback's banner on the Process page.
    void ShowRollbackBanner() override;
    void ShowStep(TRunStep step) override;
    void ShowStepBar(int position, int max) override;
    void ShowStepItem(const std::string& name) override;
    void ShowMember(unsigned maxKB, const std::string& name) override;
    void AdvanceFileBar(int kilobytes) override;
    void ShowProgress() override;
    void BringToFront() override;
    HWND OwnerWindow() override;

    TLabel* Title;
    TLabel* CLabel;
    TLabel* FLabel;
    TProgressBar* FileBar;
    TLabel* Label1;
    TProgressBar* PBar;
    TPanel* AskDisk;
    TTimer* AskTimer;

    int32_t FBlinkStep = 1;
    // The member progress not yet shown.
    struct {
        bool Member = false; // a member began
        unsigned MaxKB = 0;
        std::string Name;
        int Steps = 0;     // overall steps
        int Kilobytes = 0; // of the member's bar
        ULONGLONG ShownAt = 0;
    } FPending;
    int32_t FLastPage = 0;
    bool FFinished = false;
    int32_t FSetupIndex = 0;
    std::string FExeDir;
};

extern TfrmInstall* frmInstall;
