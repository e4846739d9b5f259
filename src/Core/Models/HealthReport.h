#pragma once

#include "Models/HealthLevel.h"
#include "Models/Recommendation.h"

#include <QList>

namespace Nimbral {

// One health evaluation: a score from 0 to 100, its level and the cards in
// the engine's order.
struct HealthReport {
    int score = 0;
    HealthLevel level = HealthLevel::excellent;
    QList<Recommendation> recommendations;
};

} // namespace Nimbral
