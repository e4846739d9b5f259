#pragma once

#include "AI/AISeverity.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Nimbral {

// One maintenance recommendation of the report. `actionSection` is a
// section id as the model wrote it, not checked here.
struct AIRecommendationItem {
    QUuid id = QUuid::createUuid();
    AISeverity severity = AISeverity::info;
    QString title;
    QString detail;
    std::optional<QString> actionSection;

    static std::optional<AIRecommendationItem> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace Nimbral
