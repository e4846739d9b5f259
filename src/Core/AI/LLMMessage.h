#pragma once

#include "AI/ContentBlock.h"
#include "AI/LLMRole.h"

#include <QList>

namespace Nimbral {

// One conversation message; a message may hold blocks of different kinds.
struct LLMMessage {
    LLMRole role = LLMRole::user;
    QList<ContentBlock> content;

    friend bool operator==(const LLMMessage &, const LLMMessage &) = default;
};

} // namespace Nimbral
