#pragma once

#include "AI/JSONValue.h"

#include <QString>

#include <variant>

namespace Nimbral {

// A tool call the model made. `id` is the service's call identifier (a fresh
// UUID text when the service sent none).
struct ToolUse {
    QString id;
    QString name;
    JSONValue input;

    friend bool operator==(const ToolUse &, const ToolUse &) = default;
};

// The answer to one tool call; sent back in a user message.
struct ToolResult {
    QString toolUseID;
    QString content;
    bool isError = false;

    friend bool operator==(const ToolResult &, const ToolResult &) = default;
};

// One piece of a conversation message: text, a tool call or a tool result.
class ContentBlock {
public:
    enum class Kind { text, toolUse, toolResult };

    static ContentBlock text(const QString &text) { return ContentBlock(text); }
    static ContentBlock toolUse(const QString &id, const QString &name, const JSONValue &input)
    {
        return ContentBlock(ToolUse{id, name, input});
    }
    static ContentBlock toolResult(const QString &toolUseID, const QString &content, bool isError)
    {
        return ContentBlock(ToolResult{toolUseID, content, isError});
    }

    Kind kind() const { return Kind(m_value.index()); }
    // The payload of the block's own kind, or null for another kind.
    const QString *asText() const { return std::get_if<QString>(&m_value); }
    const ToolUse *asToolUse() const { return std::get_if<ToolUse>(&m_value); }
    const ToolResult *asToolResult() const { return std::get_if<ToolResult>(&m_value); }

    friend bool operator==(const ContentBlock &, const ContentBlock &) = default;

private:
    explicit ContentBlock(std::variant<QString, ToolUse, ToolResult> value) : m_value(std::move(value)) {}

    std::variant<QString, ToolUse, ToolResult> m_value;
};

} // namespace Nimbral
