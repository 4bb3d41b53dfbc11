#include "RunState.h"

TRunState InstallRun;

namespace {

class TNoView : public TInstallView {
public:
    void ShowMember(unsigned, const std::string&) override {}
    void AdvanceFileBar(int) override {}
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
