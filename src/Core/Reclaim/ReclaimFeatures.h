#pragma once

#include "Reclaim/ReclaimFeature.h"

#include <QString>

#include <memory>

namespace Nimbral {

// The feature the reclaim screen of a sidebar section runs ("browser",
// "mail", "photos", "privacy", "adware"); null for any other section.
std::shared_ptr<ReclaimFeature> makeReclaimFeature(const QString &sectionId);

} // namespace Nimbral
