#pragma once

#include "AI/AISeverity.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Nimbral {

// One locally raised anomaly, written for the model (English, never localised).
struct AnomalyFlag {
    QString code;
    AISeverity severity = AISeverity::info;
    QString title;
    QString detail;

    QJsonObject toJson() const;
    // All four keys are required, each with a value of its own type.
    static std::optional<AnomalyFlag> fromJson(const QJsonObject &object);

    friend bool operator==(const AnomalyFlag &, const AnomalyFlag &) = default;
};

} // namespace Nimbral
