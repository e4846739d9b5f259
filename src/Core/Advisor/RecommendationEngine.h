#pragma once

#include "Models/HealthReport.h"
#include "Models/SystemSnapshot.h"
#include "Support/Localizer.h"

namespace Nimbral {

// The machine's health score and its recommendation cards, from one metrics
// sample and the amount of junk a cleanup could free. Deterministic: the same
// inputs give the same score, level, texts and order; only card ids are new.
namespace RecommendationEngine {

HealthReport evaluate(const SystemSnapshot &snapshot, qint64 reclaimableBytes,
                      const Localizer &localizer = Localizer::shared());

} // namespace RecommendationEngine

} // namespace Nimbral
