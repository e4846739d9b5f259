#pragma once

#include "AI/CancelToken.h"
#include "AI/LLMRequest.h"
#include "AI/LLMResponse.h"

#include <QFuture>

namespace Nimbral {

// The contract of a model provider. `send` runs asynchronously on the
// calling (main) thread's event loop; its future ends with the response or
// with an AIError (a JSONWriteError when the body cannot be written).
// Cancelling the token aborts the exchange and ends it with
// AIError::cancelled.
class LLMProvider {
public:
    virtual ~LLMProvider() = default;

    virtual bool supportsTools() const = 0;
    virtual QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel = CancelToken()) = 0;
};

} // namespace Nimbral
