// The exception barrier that every window procedure, timer and callback of the forms layer runs its
// handler in, and the end-of-program exception that only the barrier stops.
#pragma once

#include <exception>
#include <utility>

// Thrown by the program's fatal-error routine after its message and cleanup. It derives from no
// std::exception, so the programs' catch blocks let it pass. A barrier that stops it leaves it
// pending: the modal loops and the main loop end, no handler of the program runs any more, and each
// call of the layer that dispatched messages for program code (ProcessMessages, ShowModal,
// MessageDlg, MsgBox ...) throws it again to its caller, so it travels on through the program's
// own frames. Application.Run returns normally at the end.
class EAbortProgram {
public:
    EAbortProgram() = default;
};

namespace barrier_detail {

bool AbortPending() noexcept;
void AbortCaught() noexcept;
// e is null for an exception of no std::exception class.
void ExceptionCaught(const std::exception* e) noexcept;
void ForgetAbort() noexcept;

} // namespace barrier_detail

// Runs f and lets nothing escape: a std::exception (or any other) is reported with
// Application.ShowException and the program goes on; EAbortProgram is left pending (see above).
// While an abort is pending f is not run at all. True when f ran to its end.
// Use it for callbacks the layer does not make itself, such as the RAR library's; after the call
// that led to such a callback returns, Application.CheckAbort() rethrows a pending abort.
template <class F> bool Guard(F&& f) noexcept {
    if (barrier_detail::AbortPending())
        return false;
    try {
        std::forward<F>(f)();
        return true;
    } catch (const EAbortProgram&) {
        barrier_detail::AbortCaught();
    } catch (const std::exception& e) {
        barrier_detail::ExceptionCaught(&e);
    } catch (...) {
        barrier_detail::ExceptionCaught(nullptr);
    }
    return false;
}
