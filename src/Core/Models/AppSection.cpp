/*
 * Maps each AppSection to one row of a static table holding its raw id, English title, symbol
 * name, group and aliases. Every lookup by section goes through info(), which indexes the table by
 * the enum value, so the rows must stay in declaration order. Reading a string walks the rows in
 * order: appSectionFromString takes only the exact raw id, while appSectionFromEnvName takes a
 * trimmed, lower-cased alias. The full section list and the per-group lists are built from the
 * same table, so a new section needs only its row, put in its place.
 */
#include "Models/AppSection.h"

#include <array>

namespace Nimbral {

namespace {

// Aliases are compared with a lower-cased word, so an alias written with a capital letter could
// never match; `raw` is compared exactly, case included.
struct SectionInfo {
    AppSection section;
    const char *raw;
    const char *title;
    const char *symbol;
    SectionGroup group;
    std::array<const char *, 4> aliases; // unused slots are null
};

// One row per section, in declaration order; the aliases are tried in this
// order, so the first row that lists a word wins.
const std::array<SectionInfo, 19> &table()
{
    // A function-local static is built on its first call, so the rows exist before anything else
    // reads them, including the static list in allAppSections.
    static const std::array<SectionInfo, 19> rows{{
        {AppSection::dashboard, "dashboard", "Dashboard", "gauge.with.dots.needle.50percent",
         SectionGroup::overview, {"dashboard"}},
        {AppSection::aiAdvisor, "aiAdvisor", "AI Advisor", "brain.head.profile", SectionGroup::overview,
         {"ai", "advisor", "aiadvisor", "assistant"}},
        {AppSection::cleanup, "cleanup", "Smart Cleanup", "sparkles", SectionGroup::cleanup, {"cleanup"}},
        {AppSection::browser, "browser", "Browser", "safari.fill", SectionGroup::cleanup,
         {"browser", "browsers"}},
        {AppSection::mail, "mail", "Mail & Messages", "envelope.fill", SectionGroup::cleanup,
         {"mail", "messages"}},
        {AppSection::photos, "photos", "Photo Junk", "photo.stack.fill", SectionGroup::cleanup,
         {"photos", "photo"}},
        {AppSection::privacy, "privacy", "Privacy", "hand.raised.fill", SectionGroup::cleanup, {"privacy"}},
        {AppSection::duplicates, "duplicates", "Duplicates", "doc.on.doc.fill", SectionGroup::cleanup,
         {"duplicates", "duplicate"}},
        {AppSection::largeFiles, "largeFiles", "Large Files", "doc.viewfinder.fill", SectionGroup::cleanup,
         {"largefiles", "large-files", "large"}},
        {AppSection::diskMap, "diskMap", "Disk Map", "chart.pie.fill", SectionGroup::cleanup,
         {"diskmap", "disk-map", "map"}},
        {AppSection::adware, "adware", "Malware & Adware", "shield.lefthalf.filled", SectionGroup::apps,
         {"adware", "malware", "threats"}},
        {AppSection::uninstaller, "uninstaller", "Uninstaller", "xmark.app.fill", SectionGroup::apps,
         {"uninstaller", "uninstall", "apps"}},
        {AppSection::startup, "startup", "Startup Items", "power", SectionGroup::apps,
         {"startup", "login", "startupitems"}},
        {AppSection::performance, "performance", "Performance", "bolt.heart.fill", SectionGroup::system,
         {"performance"}},
        {AppSection::diagnostics, "diagnostics", "Diagnostics", "stethoscope", SectionGroup::system,
         {"diagnostics", "health", "smart"}},
        {AppSection::maintenance, "maintenance", "Maintenance", "wrench.and.screwdriver.fill",
         SectionGroup::system, {"maintenance", "scripts"}},
        {AppSection::shredder, "shredder", "Shredder", "flame.fill", SectionGroup::system,
         {"shredder", "shred"}},
        {AppSection::settings, "settings", "Settings", "gearshape.fill", SectionGroup::general,
         {"settings", "preferences"}},
        {AppSection::help, "help", "Help", "questionmark.circle.fill", SectionGroup::general,
         {"help", "guide", "docs"}},
    }};
    return rows;
}

const SectionInfo &info(AppSection section)
{
    // The cast assumes row n holds section n: largeFiles is the ninth case, value 8, and row 8 is
    // its row. A row out of place would give another section's strings.
    return table()[static_cast<size_t>(section)];
}

// Only space separators and tabs count as blank here: a trailing line break
// is part of the word, so "help\n" names nothing.
bool isBlank(QChar c)
{
    // Separator_Space covers the ordinary space and the no-break spaces; line and paragraph breaks
    // have other categories and stay.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString toString(AppSection section)
{
    // Raw ids are plain ASCII, so Latin-1 decoding gives them back exactly.
    return QString::fromLatin1(info(section).raw);
}

std::optional<AppSection> appSectionFromString(const QString &raw)
{
    // The first row whose raw id is equal wins; "LargeFiles" matches nothing.
    for (const SectionInfo &row : table()) {
        if (raw == QLatin1String(row.raw))
            return row.section;
    }
    return std::nullopt;
}

std::optional<AppSection> appSectionFromEnvName(const std::optional<QString> &word)
{
    if (!word)
        return std::nullopt;
    // Trimming is done by index rather than with QString::trimmed, which would also drop line
    // breaks. For example, "\tHelp " keeps "Help".
    qsizetype begin = 0;
    qsizetype end = word->size();
    while (begin < end && isBlank(word->at(begin)))
        ++begin;
    while (end > begin && isBlank(word->at(end - 1)))
        --end;
    // Lower-casing happens after trimming: " Large-Files" becomes "large-files", an alias of
    // largeFiles.
    const QString folded = word->mid(begin, end - begin).toLower();
    // Input that is empty or all blank gives no section rather than matching anything.
    if (folded.isEmpty())
        return std::nullopt;
    for (const SectionInfo &row : table()) {
        // Null slots are skipped before comparing, so a row with one alias tests only that word.
        for (const char *alias : row.aliases) {
            if (alias && folded == QLatin1String(alias))
                return row.section;
        }
    }
    return std::nullopt;
}

QString sectionWord(AppSection section)
{
    // The first alias is the canonical word: largeFiles gives "largefiles", which
    // appSectionFromEnvName reads back as largeFiles.
    return QString::fromLatin1(info(section).aliases.front());
}

const QList<AppSection> &allAppSections()
{
    // Filled once, in table order, the first time it is asked for.
    static const QList<AppSection> sections = [] {
        QList<AppSection> list;
        for (const SectionInfo &row : table())
            list.append(row.section);
        return list;
    }();
    return sections;
}

QString title(AppSection section)
{
    // The title is decoded as UTF-8, unlike the raw id and symbol, which are read as Latin-1.
    return QString::fromUtf8(info(section).title);
}

QString systemImage(AppSection section)
{
    return QString::fromLatin1(info(section).symbol);
}

SectionGroup group(AppSection section)
{
    return info(section).group;
}

QList<AppSection> sections(SectionGroup which)
{
    QList<AppSection> list;
    // Filtering the declaration-order list keeps each group in sidebar order; general gives
    // settings, then help.
    for (AppSection section : allAppSections()) {
        if (group(section) == which)
            list.append(section);
    }
    return list;
}

} // namespace Nimbral
