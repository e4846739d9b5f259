/*
 * Fills the registry from AdvisorTools at construction and keeps each tool twice: once in a list
 * that fixes the spec order, and once in a hash for lookup by name. specs() copies only the name,
 * description and schema of each tool.
 */
#include "AI/AIToolRegistry.h"

#include "AI/AdvisorTools.h"

namespace Nimbral {

AIToolRegistry::AIToolRegistry(AdvisorSources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    registerTools();
}

QList<ToolSpec> AIToolRegistry::specs() const
{
    QList<ToolSpec> specs;
    specs.reserve(m_ordered.size());
    for (const Tool &tool : m_ordered)
        specs.append(ToolSpec{tool.name, tool.description, tool.inputSchema});
    return specs;
}

JSONValue AIToolRegistry::unknownToolResult(const QString &name)
{
    return JSONValue::object({{QStringLiteral("error"), QStringLiteral("unknown tool: ") + name}});
}

void AIToolRegistry::registerTools()
{
    for (Tool &tool : AdvisorTools::make(this, m_sources))
        add(std::move(tool));
}

void AIToolRegistry::add(Tool tool)
{
    // A repeated name would be listed twice in specs, while the index would keep only the later
    // tool.
    m_ordered.append(tool);
    m_index.insert(tool.name, tool);
}

} // namespace Nimbral
