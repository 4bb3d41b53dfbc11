// The page manager: moves a notebook through its pages with a Next and a Back button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"

class TPageManager;

// Events of one page of the managed notebook, found by the page's name.
using TPageNotifyEvent = std::function<void(TObject* Sender, bool Next)>;
class TPageProxy : public TComponent {
public:
    explicit TPageProxy(TPageManager* manager);
    ~TPageProxy() override;

    std::string PageName;
    // The manager is about to leave this page (Next: forwards), has entered it, has shown it.
    TPageNotifyEvent OnLeave;
    TPageNotifyEvent OnEnter;
    TNotifyEvent OnShow;

    TPageManager* Manager() const { return FManager; }

private:
    TPageManager* FManager;
    friend class TPageManager;
};

// The page request: CurrentPage is the page shown, NewPage the one the manager would go to (-1:
// none); the handler may change it (-1 refuses the move).
using TPageRequestEvent = std::function<void(TObject* Sender, int CurrentPage, int& NewPage)>;

// Drives PageOwner (a notebook) with NextBtn and PriorBtn:
// - A press of NextBtn (or NextPage): NewPage starts as the page after the current one (-1 on the
//   last), OnGetNextPage may change it, and the notebook is set to it when it is not below 0.
//   PriorBtn (PriorPage) the same way backwards with OnGetPriorPage.
// - The page is set first (the notebook's OnPageChanged runs inside); afterwards, and when
//   Loaded() runs, the manager asks again for the page then shown, first OnGetPriorPage for
//   PriorBtn, then OnGetNextPage for NextBtn (each only while that button is attached), and
//   enables each button when the answer is not below 0.
// - Pages that the program sets on the notebook itself do not go through the manager: no request,
//   the buttons keep their state.
// - An attached button's OnClick is the manager's; detaching it (setting NextBtn or PriorBtn to
//   another button or null) gives it back the handler it had, and the manager no longer enables
//   or disables it.
class TPageManager : public TComponent {
public:
    explicit TPageManager(TComponent* owner);
    ~TPageManager() override;

    TNotebook* GetPageOwner() const { return FPageOwner; }
    void SetPageOwner(TNotebook* const& value) { FPageOwner = value; }
    Property<&TPageManager::GetPageOwner, &TPageManager::SetPageOwner> PageOwner{this};
    TButton* GetNextBtn() const { return FNextBtn; }
    void SetNextBtn(TButton* const& value);
    Property<&TPageManager::GetNextBtn, &TPageManager::SetNextBtn> NextBtn{this};
    TButton* GetPriorBtn() const { return FPriorBtn; }
    void SetPriorBtn(TButton* const& value);
    Property<&TPageManager::GetPriorBtn, &TPageManager::SetPriorBtn> PriorBtn{this};

    // A proxy for the page of this name, owned by the manager.
    TPageProxy* AddPageProxy(const std::string& pageName);
    int PageProxyCount() const { return static_cast<int>(FProxies.size()); }
    TPageProxy* PageProxies(int index) const;
    TPageProxy* ProxyOfPage(int pageIndex) const;

    int PageIndex() const;
    int PageCount() const;
    // The answers of the page requests for the page shown now.
    int GetNextPageIndex();
    int GetPriorPageIndex();
    void NextPage();
    void PriorPage();
    // Goes to a page as a press does (proxies told, buttons refreshed afterwards).
    void SetPage(int index, bool next);
    // The form and its controls are set up: selects the first page and refreshes the buttons.
    void Loaded();
    // Asks again for the page shown and enables the attached buttons by the answers.
    void UpdateButtons();

    TPageRequestEvent OnGetNextPage;
    TPageRequestEvent OnGetPriorPage;
    TNotifyEvent OnPageChanged;

private:
    void Attach(TButton*& slot, TButton* button, TNotifyEvent& saved, bool next);
    void RemoveProxy(TPageProxy* proxy);

    TNotebook* FPageOwner = nullptr;
    TButton* FNextBtn = nullptr;
    TButton* FPriorBtn = nullptr;
    TNotifyEvent FNextSaved, FPriorSaved;
    std::vector<TPageProxy*> FProxies;

    friend class TPageProxy;
};
