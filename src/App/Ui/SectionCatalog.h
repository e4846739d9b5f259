#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The sidebar's vocabulary for QML: groups in order, each with its sections,
// their symbols and tints (read from the palette in force at each call).
class SectionCatalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SectionCatalog(QObject *parent = nullptr);

    // [{ id, titleKey, sections: [{ id, symbol, tint }] }]; empty groups left out.
    Q_INVOKABLE QVariantList groups() const;
    Q_INVOKABLE QColor tint(const QString &sectionId) const;
    Q_INVOKABLE QString symbol(const QString &sectionId) const;
};

} // namespace Nimbral
