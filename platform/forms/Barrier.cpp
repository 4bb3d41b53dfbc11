#include <windows.h>

#include "Barrier.h"

#include "Forms.h"

namespace {

bool abortPending = false;

} // namespace

namespace barrier_detail {

bool AbortPending() noexcept {
    return abortPending;
}

void AbortCaught() noexcept {
    abortPending = true;
    // Our loops see the flag; loops of others (message boxes, dialogs of libraries) the quit.
    Application.Terminated = true;
    PostQuitMessage(0);
}

void ExceptionCaught(const std::exception* e) noexcept {
    Application.HandleStray(e);
}

void ForgetAbort() noexcept {
    abortPending = false;
}

} // namespace barrier_detail
