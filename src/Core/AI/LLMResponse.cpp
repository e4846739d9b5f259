/*
 * Flattens a response's content blocks. text() joins the text blocks with newlines, so blocks "a",
 * "" and "b" give "a\n\nb". toolUses() copies out the tool calls.
 */
#include "AI/LLMResponse.h"

#include <QStringList>

namespace Nimbral {

QString LLMResponse::text() const
{
    QStringList texts;
    for (const ContentBlock &block : content) {
        if (const QString *value = block.asText())
            texts.append(*value);
    }
    return texts.join(QLatin1Char('\n'));
}

QList<ToolUse> LLMResponse::toolUses() const
{
    QList<ToolUse> uses;
    for (const ContentBlock &block : content) {
        if (const ToolUse *use = block.asToolUse())
            uses.append(*use);
    }
    return uses;
}

} // namespace Nimbral
