// The installer's wizard window: five pages (folders, setup type, components, progress, final
// options), the first showing that unpacks install.dat and reads the script, the page flow, the
// cancel buttons and the actions when the window closes.
#pragma once

#include <windows.h>

#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "PageMngr.h"
#include "RunState.h"
#include "RxCtrls.h"
#include "StdCtrls.h"
#include "ToolEdit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The control ids of the wizard's windows, fixed so that a program driving the installer from
// outside can find them (their window classes are the controls' class names).
namespace WizardIds {
constexpr int NextBtn = 0xE101, PrevBtn = 0xE102, CancelBtn = 0xE103, CancelBtn2 = 0xE104,
              CancelBtn3 = 0xE105, BreakBtn = 0xE106, DiskSizeBtn = 0xE107, CustomBox = 0xE108,
              Box1 = 0xE111, Box2 = 0xE112, Box3 = 0xE113, Title = 0xE121, CopyrightLabel = 0xE122,
              SizeLabel = 0xE123, FinalLabel = 0xE124, CLabel = 0xE125, FLabel = 0xE126,
              FileBar = 0xE127, PBar = 0xE128, AskDisk = 0xE129, NB = 0xE12A, SetupGroup = 0xE12B,
              GroupBox1 = 0xE12C, SB = 0xE12D;
// Made at run time: the folder edit and its label of folder i (its index in the script's folders),
// the radio button and the comment of setup type k; the user's own choice.
constexpr int DirEdit = 0xE200, DirLabel = 0xE300, SetupRadio = 0xE400, SetupComment = 0xE500,
              CustomRadio = 0xE4FF;
} // namespace WizardIds

// The object of a CustomBox item: the index into GroupEntries of the group it shows.
class TGroupObject : public TObject {
public:
    int32_t Index = 0;
};

class TfrmInstall : public TForm, public TInstallView {
public:
    explicit TfrmInstall(TComponent* owner);
    ~TfrmInstall() override;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void WTimerTimer(TObject* Sender);
    void FolderTimerTimer(TObject* Sender);
    void AskTimerTimer(TObject* Sender);
    void ColorTimerTimer(TObject* Sender);
    void BreakBtnClick(TObject* Sender);
    void CancelBtn3Click(TObject* Sender);
    void NextBtnClick(TObject* Sender);
    void PMGetNextPage(TObject* Sender, int CurrentPage, int& NewPage);
    void PMGetPriorPage(TObject* Sender, int CurrentPage, int& NewPage);
    void NBPageChanged(TObject* Sender);
    void SetupGroupClick(TObject* Sender);
    void CustomBoxStateChange(TObject* Sender, int Index);
    void DiskMenuClick(TObject* Sender);
    void DirEditChange(TObject* Sender);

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
    TLabel* CopyrightLabel;
    TPanel* Panel1;
    TNotebook* NB;
    TPageManager* PM;
    TBitBtn* PrevBtn;
    TBitBtn* NextBtn;
    // Start
    TLabel* SizeLabel;
    TRxSpeedButton* DiskSizeBtn;
    TPopupMenu* DiskMenu;
    TGroupBox* GroupBox1;
    TScrollBox* SB;
    TBitBtn* CancelBtn;
    // SetupType
    TGroupBox* SetupGroup;
    TBitBtn* CancelBtn2;
    // Custom
    TLabel* Label3;
    TRxCheckListBox* CustomBox;
    TBitBtn* CancelBtn3;
    // Process
    TLabel* CLabel;
    TLabel* FLabel;
    TProgressBar* FileBar;
    TLabel* Label1;
    TProgressBar* PBar;
    TPanel* AskDisk;
    TBitBtn* BreakBtn;
    // Final
    TLabel* FinalLabel;
    TCheckBox* Box1;
    TCheckBox* Box2;
    TCheckBox* Box3;

    TTimer* WTimer;
    TTimer* FolderTimer;
    TTimer* AskTimer;
    TTimer* ColorTimer;

    // The controls made from the script: the folder edits in the order of the folders shown, the
    // setup-type radio buttons (the user's own choice last, when offered).
    std::vector<TDirectoryEdit*> DirEdits;
    std::vector<TRadioButton*> SetupButtons;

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
    // The pages are built from the script: the page handlers have something to work on.
    bool FPagesBuilt = false;
    // RunInstallation is running; a close request then is a Break request.
    bool FRunning = false;
    // A close request was confirmed while the installation ran: the window closes after it.
    bool FCloseAfterRun = false;

private:
    void StartFolderTimer(int32_t Index);
    // Ends the program before anything is installed: the unpacked files and the script go, the
    // message loops end and nothing more of the window runs (the close actions neither).
    [[noreturn]] void EndRun();
    // The first showing's work: install.dat unpacked, the script read, the licence, the pages.
    void BuildFromScript();
    void BuildFolderPage();
    void BuildDrivesMenu();
    void BuildSetupPage();
    void BuildCustomPage();
    void ShowFinalPage();
    int TextWidth(const std::string& text) const;

    std::vector<std::unique_ptr<TGroupObject>> FGroupObjects;
    bool FShown = false;
};

extern TfrmInstall* frmInstall;

// Sets the groups' selection from the chosen setup type; for the user's own choice from the Custom
// page's boxes, the required groups always selected.
void ApplySetupType(TfrmInstall& Form);
// Copies a shown Final-page option box into the option it stands for (by its Tag).
void ApplyFinalOption(TCheckBox* Box);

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

// The message of a folder that the skip rule refused.
std::string FolderMessage(int32_t skipDirDialog, const std::string& folder);

// The setup-type page's rows: the height of one row and half of it.
struct TSetupRows {
    int Height = 0;
    int Half = 0;
};
TSetupRows SetupRows(int groupHeight, int rows);

} // namespace Wizard
