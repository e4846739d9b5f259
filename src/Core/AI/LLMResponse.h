#pragma once

#include "AI/ContentBlock.h"
#include "AI/StopReason.h"

#include <QList>
#include <QString>

namespace Nimbral {

// What one model call returned; `content` holds only text and tool-use blocks.
struct LLMResponse {
    StopReason stopReason = StopReason::other(QStringLiteral("unknown"));
    QList<ContentBlock> content;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;

    // The texts of all text blocks joined with "\n"; an empty text block
    // still takes its place.
    QString text() const;
    // The tool calls, in order.
    QList<ToolUse> toolUses() const;
};

} // namespace Nimbral
