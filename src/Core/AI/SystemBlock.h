#pragma once

#include <QString>

namespace Nimbral {

// One piece of the system prompt. A cacheable block is a prompt-cache
// breakpoint for a provider that supports caching; the others ignore it.
struct SystemBlock {
    QString text;
    bool cacheable = false;

    friend bool operator==(const SystemBlock &, const SystemBlock &) = default;
};

} // namespace Nimbral
