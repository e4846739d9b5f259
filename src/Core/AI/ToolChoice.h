#pragma once

#include <QString>

namespace Nimbral {

// Whether and which tool the model must call. `automatic` is the service's
// "auto" (a C++ keyword cannot name the case).
class ToolChoice {
public:
    enum class Kind { automatic, required, tool };

    static ToolChoice automatic() { return ToolChoice(Kind::automatic, {}); }
    static ToolChoice required() { return ToolChoice(Kind::required, {}); }
    static ToolChoice tool(const QString &name) { return ToolChoice(Kind::tool, name); }

    Kind kind() const { return m_kind; }
    // The tool's name for `tool`, empty otherwise.
    QString name() const { return m_name; }

    friend bool operator==(const ToolChoice &, const ToolChoice &) = default;

private:
    ToolChoice(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

    Kind m_kind;
    QString m_name;
};

} // namespace Nimbral
