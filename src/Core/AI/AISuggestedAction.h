#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Nimbral {

// A button the model suggests: a label, a section id and why.
struct AISuggestedAction {
    QUuid id = QUuid::createUuid();
    QString title;
    QString section;
    QString rationale;

    static std::optional<AISuggestedAction> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace Nimbral
