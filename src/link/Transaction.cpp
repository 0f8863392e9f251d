/*
 * Signals cancel, then runs the installed hook under the mutex, so SetCanceller cannot return
 * mid-hook.
 */
#include "link/Transaction.h"

void Transaction::Cancel()
{
    cancel.Set();
    std::lock_guard lock(cancellerMutex_);
    if (canceller_)
        canceller_();
}

void Transaction::SetCanceller(std::function<void()> canceller)
{
    std::lock_guard lock(cancellerMutex_);
    canceller_ = std::move(canceller);
}
