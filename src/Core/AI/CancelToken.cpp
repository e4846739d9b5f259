/*
 * Copies share one heap State, so a cancel through any copy is seen by all, and exchange lets only
 * the first cancel emit.
 */
#include "AI/CancelToken.h"

namespace Nimbral {

CancelToken::CancelToken() : d(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    if (!d->cancelled.exchange(true))
        emit d->notifier.cancelled();
}

bool CancelToken::isCancelled() const
{
    return d->cancelled.load();
}

const CancelNotifier *CancelToken::notifier() const
{
    return &d->notifier;
}

} // namespace Nimbral
