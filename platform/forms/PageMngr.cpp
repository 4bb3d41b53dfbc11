/*
 * Keeps a notebook's page in step with a Next and a Back button and with per-page proxies found by
 * page name. A proxy registers with its manager when constructed and unregisters when destroyed,
 * while the manager's destructor clears each proxy's back pointer so neither side reaches a freed
 * object. A move first asks OnGetNextPage or OnGetPriorPage for the target. SetPage then runs the
 * old page's OnLeave, switches the notebook and runs the new page's OnEnter. It finishes by
 * refreshing the buttons and running OnShow and OnPageChanged, in that order.
 */
#include <windows.h>

#include "PageMngr.h"

#include <algorithm>

// ---- TPageProxy ----

TPageProxy::TPageProxy(TPageManager* manager) : TComponent(manager), FManager(manager) {
    // A proxy made with a null manager sits in no list.
    if (manager)
        manager->FProxies.push_back(this);
}

TPageProxy::~TPageProxy() {
    if (FManager)
        FManager->RemoveProxy(this);
}

// ---- TPageManager ----

TPageManager::TPageManager(TComponent* owner) : TComponent(owner) {}

TPageManager::~TPageManager() {
    // Clearing FManager stops the proxies' destructors from calling RemoveProxy on a manager that
    // is being destroyed.
    for (TPageProxy* p : FProxies)
        p->FManager = nullptr;
    FProxies.clear();
}

void TPageManager::RemoveProxy(TPageProxy* proxy) {
    auto it = std::find(FProxies.begin(), FProxies.end(), proxy);
    if (it != FProxies.end())
        FProxies.erase(it);
}

TPageProxy* TPageManager::AddPageProxy(const std::string& pageName) {
    auto* proxy = new TPageProxy(this);
    proxy->PageName = pageName;
    return proxy;
}

TPageProxy* TPageManager::PageProxies(int index) const {
    if (index < 0 || index >= PageProxyCount())
        ListIndexError(index);
    return FProxies[static_cast<size_t>(index)];
}

TPageProxy* TPageManager::ProxyOfPage(int pageIndex) const {
    // Null when there is no notebook or the index is out of range. Otherwise proxies are scanned
    // in list order and the first whose name the notebook maps to pageIndex wins, so a repeated
    // name matches only the earlier proxy.
    if (!FPageOwner || pageIndex < 0 || pageIndex >= FPageOwner->PageCount())
        return nullptr;
    for (TPageProxy* p : FProxies)
        if (FPageOwner->IndexOfPage(p->PageName) == pageIndex)
            return p;
    return nullptr;
}

void TPageManager::Attach(TButton*& slot, TButton* button, TNotifyEvent& saved, bool next) {
    // Attaching the same button again does nothing, so the saved handler is not overwritten with
    // the manager's own lambda.
    if (slot == button)
        return;
    if (slot) {
        // The detached button gets its own handler back.
        slot->OnClick = saved;
        saved = nullptr;
    }
    slot = button;
    if (button) {
        // The button's previous handler is kept so a later detach can give it back.
        saved = button->OnClick;
        button->OnClick = [this, next](TObject*) {
            if (next)
                NextPage();
            else
                PriorPage();
        };
    }
}

void TPageManager::SetNextBtn(TButton* const& value) {
    Attach(FNextBtn, value, FNextSaved, true);
}

void TPageManager::SetPriorBtn(TButton* const& value) {
    Attach(FPriorBtn, value, FPriorSaved, false);
}

int TPageManager::PageIndex() const {
    return FPageOwner ? FPageOwner->PageIndex() : -1;
}

int TPageManager::PageCount() const {
    return FPageOwner ? FPageOwner->PageCount() : 0;
}

int TPageManager::GetNextPageIndex() {
    const int current = PageIndex();
    // Default target: on page 2 of 5 it is 3; on the last page, or with no page shown (-1), it is
    // -1.
    int page = current >= 0 && current + 1 < PageCount() ? current + 1 : -1;
    if (OnGetNextPage) {
        // Copied so the handler may reassign the event while it runs.
        TPageRequestEvent handler = OnGetNextPage;
        handler(this, current, page);
    }
    return page;
}

int TPageManager::GetPriorPageIndex() {
    const int current = PageIndex();
    // On page 0, or with no page shown, the default is -1.
    int page = current > 0 ? current - 1 : -1;
    if (OnGetPriorPage) {
        TPageRequestEvent handler = OnGetPriorPage;
        handler(this, current, page);
    }
    return page;
}

void TPageManager::NextPage() {
    const int page = GetNextPageIndex();
    if (page >= 0)
        SetPage(page, true);
}

void TPageManager::PriorPage() {
    const int page = GetPriorPageIndex();
    if (page >= 0)
        SetPage(page, false);
}

void TPageManager::SetPage(int index, bool next) {
    // With no notebook or an out-of-range index nothing happens at all, not even a button refresh.
    if (!FPageOwner || index < 0 || index >= PageCount())
        return;
    const int current = PageIndex();
    // Asking for the page already shown skips OnLeave and OnEnter but still refreshes the buttons
    // and runs OnShow and OnPageChanged.
    if (index != current) {
        if (TPageProxy* p = ProxyOfPage(current); p && p->OnLeave) {
            TPageNotifyEvent handler = p->OnLeave;
            handler(p, next);
        }
        FPageOwner->PageIndex = index;
        // The page is read back from the notebook rather than taken from index, so OnEnter goes to
        // the proxy of the page the notebook actually shows.
        if (TPageProxy* p = ProxyOfPage(FPageOwner->PageIndex); p && p->OnEnter) {
            TPageNotifyEvent handler = p->OnEnter;
            handler(p, next);
        }
    }
    // Buttons are refreshed before OnShow, so the page requests already see the new page.
    UpdateButtons();
    if (TPageProxy* p = ProxyOfPage(PageIndex()); p && p->OnShow) {
        TNotifyEvent handler = p->OnShow;
        handler(p);
    }
    if (OnPageChanged) {
        TNotifyEvent handler = OnPageChanged;
        handler(this);
    }
}

void TPageManager::Loaded() {
    // Every load starts on page 0 when the notebook has pages.
    if (FPageOwner && PageCount() > 0)
        FPageOwner->PageIndex = 0;
    UpdateButtons();
}

void TPageManager::UpdateButtons() {
    if (FPriorBtn) {
        const int page = GetPriorPageIndex();
        // Checked again because the request handler just run may have detached this button.
        if (FPriorBtn)
            FPriorBtn->Enabled = page >= 0;
    }
    if (FNextBtn) {
        const int page = GetNextPageIndex();
        if (FNextBtn)
            FNextBtn->Enabled = page >= 0;
    }
}
