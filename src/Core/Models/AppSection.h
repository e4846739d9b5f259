#pragma once

#include "Models/SectionGroup.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The sections of the main window, in sidebar order; the raw id is the case name.
enum class AppSection {
    dashboard,
    aiAdvisor,
    cleanup,
    browser,
    mail,
    photos,
    privacy,
    duplicates,
    largeFiles,
    diskMap,
    adware,
    uninstaller,
    startup,
    performance,
    diagnostics,
    maintenance,
    shredder,
    settings,
    help,
};

// The raw id ("largeFiles").
QString toString(AppSection section);
// Exact, case-sensitive match of a raw id; anything else gives no section.
std::optional<AppSection> appSectionFromString(const QString &raw);
// The lenient reading of a word from the command line, the environment or a
// model's answer: spaces and tabs trimmed, letter case ignored, whole words
// and their aliases only.
std::optional<AppSection> appSectionFromEnvName(const std::optional<QString> &word);
// The first word that reading accepts for a section ("largefiles").
QString sectionWord(AppSection section);
// All sections in declaration order.
const QList<AppSection> &allAppSections();

// The fixed English title, used where a language-independent name is wanted;
// the visible name comes from the key "section." + raw id.
QString title(AppSection section);
// The system symbol name drawn for the section.
QString systemImage(AppSection section);
SectionGroup group(AppSection section);
// The sections of a group, in declaration order.
QList<AppSection> sections(SectionGroup group);

inline size_t qHash(AppSection section, size_t seed = 0) noexcept
{
    return ::qHash(toString(section), seed);
}

} // namespace Nimbral
