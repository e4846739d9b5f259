#pragma once

#include "AI/AdvisorSources.h"
#include "AI/CleanupProposal.h"
#include "AI/JSONValue.h"
#include "AI/ToolSpec.h"
#include "Models/AppSection.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Nimbral {

// The tools an advisor chat may call, in a fixed order, and the two things
// tools leave for the screen: a staged clean-up and a suggested section. It
// never deletes anything and never navigates by itself. One per request;
// used on the main thread only.
class AIToolRegistry final : public QObject
{
    Q_OBJECT

public:
    struct Tool {
        QString name;
        QString description;
        JSONValue inputSchema;
        // Only the tool that stages a clean-up.
        bool isMutating = false;
        // Never fails: problems are reported inside the result object. The
        // future finishes on the main thread.
        std::function<QFuture<JSONValue>(const JSONValue &input)> run;
    };

    explicit AIToolRegistry(AdvisorSources sources, QObject *parent = nullptr);

    // One spec per tool, in registration order.
    QList<ToolSpec> specs() const;
    // Exact, case-sensitive lookup by name.
    const QHash<QString, Tool> &index() const { return m_index; }

    const std::optional<CleanupProposal> &pendingProposal() const { return m_pendingProposal; }
    void setPendingProposal(std::optional<CleanupProposal> proposal) { m_pendingProposal = std::move(proposal); }
    const std::optional<AppSection> &pendingNavigation() const { return m_pendingNavigation; }
    void setPendingNavigation(std::optional<AppSection> section) { m_pendingNavigation = section; }

    // The result for a name no tool has.
    static JSONValue unknownToolResult(const QString &name);

private:
    void registerTools();
    void add(Tool tool);

    AdvisorSources m_sources;
    std::optional<CleanupProposal> m_pendingProposal;
    std::optional<AppSection> m_pendingNavigation;
    QList<Tool> m_ordered;
    QHash<QString, Tool> m_index;
};

} // namespace Nimbral
