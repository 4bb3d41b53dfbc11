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

// The wizard's rules that need no window: texts of the folder page, the short-name form of a
// folder, the drives menu, the page requests.
namespace Wizard {

// The label over a folder edit: a blank description asks for a name; one without a colon gets
// one at its end.
std::string FolderLabelCaption(const std::string& description);

// The folder in 8.3 form: every level cut to 8 characters (trailing blanks and control characters
// dropped), the extension of the last level to 3; a trailing backslash goes. Leading backslashes
// (a network path, a path from the root) stay.
std::string ShortFolderText(const std::string& text);

// The text moved to drive ("D:"): a drive path gets the drive in place of its own (unchanged when
// it is on that drive in any letter case); a network path stays as it is; a text without a drive
// gets the drive and a backslash in front.
std::string TextOnDrive(const std::string& text, const std::string& drive);

// A drives menu item: "C: Свободно 1234 Kb".
std::string DriveMenuCaption(int driveNumber, int64_t freeKB);

// The answers to the page manager's requests (pages 0 Start .. 4 Final; -1: none).
int32_t NextPageFor(int32_t currentPage, int32_t newPage, size_t setupCount, int32_t setupIndex);
int32_t PriorPageFor(int32_t currentPage, int32_t newPage, int32_t skipDirDialog);

// The first folder of DirPaths that the Start page's skip rule refuses (mode 1: missing and
// impossible to create; mode 2: missing), or -1 when the page may be passed over.
int32_t RefusedFolder(int32_t skipDirDialog);

// The setup-type page's rows: the height of one row and half of it.
struct TSetupRows {
    int Height = 0;
    int Half = 0;
};
TSetupRows SetupRows(int groupHeight, int rows);

} // namespace Wizard
