/*
 * Builds the sidebar's data for QML on each call from the group and section lists of the models.
 * Each group becomes a map with its sections' ids, symbols and tints. Lookups by section id fall
 * back when the id names no section.
 */
#include "SectionCatalog.h"

#include "Models/AppSection.h"
#include "SectionTint.h"
#include "Theme.h"

#include <QVariantMap>

namespace Nimbral {

SectionCatalog::SectionCatalog(QObject *parent) : QObject(parent) {}

QVariantList SectionCatalog::groups() const
{
    QVariantList out;
    for (SectionGroup group : allSectionGroups()) {
        QVariantList rows;
        for (AppSection section : sections(group)) {
            QVariantMap row;
            row[QStringLiteral("id")] = toString(section);
            row[QStringLiteral("symbol")] = systemImage(section);
            row[QStringLiteral("tint")] = Nimbral::tint(section);
            rows.append(row);
        }
        // A group whose sections list is empty is not shown, so it gets no entry.
        if (rows.isEmpty())
            continue;
        QVariantMap entry;
        entry[QStringLiteral("id")] = toString(group);
        // The title is a text key built from the group's name: a group whose name is "Tools" gets
        // "group.tools".
        entry[QStringLiteral("titleKey")] = QStringLiteral("group.") + toString(group).toLower();
        entry[QStringLiteral("sections")] = rows;
        out.append(entry);
    }
    return out;
}

QColor SectionCatalog::tint(const QString &sectionId) const
{
    const auto section = appSectionFromString(sectionId);
    // An id that names no section takes the accent of the theme in force, and symbol gives an
    // empty string for it.
    return section ? Nimbral::tint(*section) : Theme::current().accent;
}

QString SectionCatalog::symbol(const QString &sectionId) const
{
    const auto section = appSectionFromString(sectionId);
    return section ? systemImage(*section) : QString();
}

} // namespace Nimbral
