#pragma once

#include "AI/AISeverity.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Nimbral {

// An anomaly the model found in the system snapshot.
struct AIAnomaly {
    QUuid id = QUuid::createUuid();
    AISeverity severity = AISeverity::info;
    QString title;
    QString evidence;
    std::optional<QString> metric;

    // Absent only when the value is not a JSON object; every member is
    // optional. Each reading gets a new id.
    static std::optional<AIAnomaly> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace Nimbral
