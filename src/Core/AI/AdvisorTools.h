#pragma once

#include "AI/AIToolRegistry.h"

#include <QList>

namespace Nimbral {

// The nine advisor tools. Seven only read and report; one records a section
// to suggest, one stages a clean-up for the user to confirm. None deletes,
// moves or changes anything on disk.
namespace AdvisorTools {

// Built in registration order. The navigation and proposal tools write to
// `registry` only while it still exists.
QList<AIToolRegistry::Tool> make(AIToolRegistry *registry, const AdvisorSources &sources);

} // namespace AdvisorTools

} // namespace Nimbral
