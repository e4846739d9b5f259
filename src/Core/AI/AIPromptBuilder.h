#pragma once

#include "AI/SystemBlock.h"
#include "AI/ToolSpec.h"

#include <QList>
#include <QString>

namespace Nimbral {

// The advisor's fixed instructions to the model: the report and chat system
// prompts, the catalogue of section ids both list, and the "report_findings"
// tool. English texts kept in the program; the answer language is steered by
// a locale line. Everything is built anew on each call.
namespace AIPromptBuilder {

// Introduction, rules, catalogue and output contract (cacheable), then the
// locale line.
QList<SystemBlock> reportSystem(const QString &locale);
// Introduction, rules and catalogue (cacheable), then the chat instructions
// and the locale line.
QList<SystemBlock> agentSystem(const QString &locale);
// "  - <id>: <English title>" per section except settings, joined by "\n".
QString sectionCatalog();
// The tool whose input schema is the JSON form of the report.
ToolSpec reportFindingsTool();

} // namespace AIPromptBuilder

} // namespace Nimbral
