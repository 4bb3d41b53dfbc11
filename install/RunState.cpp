#include "RunState.h"

#include "Forms.h"

TRunState InstallRun;

namespace {

class TNoView : public TInstallView {
public:
    void ShowMember(unsigned, const std::string&) override {}
    void AdvanceFileBar(int) override {}
    void ShowProgress() override {}
    void ShowRollbackBanner() override {}
    void BringToFront() override {}
    HWND OwnerWindow() override { return nullptr; }
};

TNoView NoView;

} // namespace

void ResetRunState() {
    InstallRun = TRunState{};
}

TInstallView& View() {
    return InstallRun.View ? *InstallRun.View : NoView;
}

namespace {

// Often enough for a window that answers at once, seldom enough to cost nothing.
constexpr ULONGLONG PumpInterval = 10;

ULONGLONG LastPump = 0;

} // namespace

void KeepWindowAlive() {
    const ULONGLONG now = GetTickCount64();
    if (now - LastPump < PumpInterval) {
        Application.CheckAbort();
        return;
    }
    LastPump = now;
    Application.ProcessMessages();
}
