#pragma once

#include "Models/AppSection.h"
#include "Models/Severity.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace Nimbral {

// One card of a health report; its identity in lists is `id`.
struct Recommendation {
    QUuid id;
    Severity severity = Severity::info;
    QString title;
    QString detail;
    QString systemImage;
    // No title means the card has no button.
    std::optional<QString> actionTitle;
    std::optional<AppSection> actionSection;
};

} // namespace Nimbral
