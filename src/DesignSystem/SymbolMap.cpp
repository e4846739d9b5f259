/*
 * Translates the system symbol names the screens use into Material Icons glyphs. A fixed table
 * pairs each symbol with a glyph name and a codepoint, and a hash built on first use indexes that
 * table by symbol. The public lookups return the codepoint, a one-character string or the glyph
 * name, each empty for an unknown symbol. Several symbols share one glyph, such as the three
 * thermometer levels. `symbols()` walks the table itself rather than the hash.
 */
#include "SymbolMap.h"

#include <QHash>

namespace Nimbral {

namespace {
// One row of the table. The strings are literals with static storage, and the index keeps pointers
// to these rows, so both stay valid for the whole run.
struct Entry {
    const char *symbol;   // the system symbol name the screens use
    const char *material; // the Material Icons glyph that stands in for it
    // The glyph's position in the icon font. A char16_t holds it, so it converts to a single
    // QChar.
    char16_t codepoint;
};

// Every symbol the screens name, with the closest open glyph.
constexpr Entry kEntries[] = {
    {"app", "apps", 0xe5c3},
    {"app.dashed", "crop_free", 0xe3c2},
    {"archivebox", "archive", 0xe149},
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"arrow.down.circle.fill", "download_for_offline", 0xf000},
    {"arrow.down.doc.fill", "file_download", 0xe2c4},
    {"arrow.forward.circle", "arrow_circle_right", 0xeaaa},
    {"arrow.forward.circle.fill", "arrow_circle_right", 0xeaaa},
    {"arrow.right.circle", "arrow_circle_right", 0xeaaa},
    {"arrow.triangle.2.circlepath", "sync", 0xe627},
    {"arrow.up", "arrow_upward", 0xe5d8},
    {"battery.100", "battery_full", 0xe1a4},
    {"battery.100.bolt", "battery_charging_full", 0xe1a3},
    {"battery.25", "battery_2_bar", 0xebe0},
    {"battery.75", "battery_5_bar", 0xebd4},
    {"battery.slash", "battery_alert", 0xe19c},
    {"bell.badge.fill", "notifications_active", 0xe7f7},
    {"bolt.fill", "bolt", 0xea0b},
    {"bolt.heart.fill", "monitor_heart", 0xeaa2},
    {"bolt.horizontal.fill", "electric_bolt", 0xec1c},
    {"brain.head.profile", "psychology", 0xea4a},
    {"bubble.left.and.text.bubble.right.fill", "forum", 0xe0bf},
    {"calendar.badge.clock", "event_repeat", 0xeb7b},
    {"chart.pie.fill", "pie_chart", 0xe6c4},
    {"checklist", "checklist", 0xe6b1},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"checkmark.seal", "new_releases", 0xe031},
    {"checkmark.seal.fill", "verified", 0xef76},
    {"checkmark.shield.fill", "verified_user", 0xe8e8},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"circle", "radio_button_unchecked", 0xe836},
    {"clock", "schedule", 0xe8b5},
    {"clock.arrow.circlepath", "history", 0xe889},
    {"cpu", "developer_board", 0xe30d},
    {"cpu.fill", "developer_board", 0xe30d},
    {"doc", "description", 0xe873},
    {"doc.fill", "insert_drive_file", 0xe24d},
    {"doc.on.doc.fill", "content_copy", 0xe14d},
    {"doc.richtext", "article", 0xef42},
    {"doc.text", "article", 0xef42},
    {"doc.text.fill", "description", 0xe873},
    {"doc.text.magnifyingglass", "find_in_page", 0xe880},
    {"doc.viewfinder.fill", "find_in_page", 0xe880},
    {"envelope.badge", "mark_email_unread", 0xf18a},
    {"envelope.fill", "mail", 0xe158},
    {"exclamationmark.octagon.fill", "report", 0xe160},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"eye.fill", "visibility", 0xe8f4},
    {"film", "movie", 0xe02c},
    {"flame", "whatshot", 0xe80e},
    {"flame.fill", "local_fire_department", 0xef55},
    {"folder", "folder_open", 0xe2c8},
    {"folder.fill", "folder", 0xe2c7},
    {"gauge.with.dots.needle.0percent", "speed", 0xe9e4},
    {"gauge.with.dots.needle.50percent", "speed", 0xe9e4},
    {"gearshape.fill", "settings", 0xe8b8},
    {"globe", "language", 0xe894},
    {"hammer.fill", "construction", 0xea3c},
    {"hand.raised.fill", "back_hand", 0xe764},
    {"hand.tap.fill", "touch_app", 0xe913},
    {"heart.text.square", "monitor_heart", 0xeaa2},
    {"internaldrive", "storage", 0xe1db},
    {"internaldrive.fill", "storage", 0xe1db},
    {"key.fill", "key", 0xe73c},
    {"lightbulb.fill", "lightbulb", 0xe0f0},
    {"list.bullet.rectangle", "list_alt", 0xe0ee},
    {"lock.shield.fill", "admin_panel_settings", 0xef3d},
    {"macwindow", "web_asset", 0xe069},
    {"macwindow.on.rectangle", "web_stories", 0xe595},
    {"magnifyingglass", "search", 0xe8b6},
    {"magnifyingglass.circle.fill", "saved_search", 0xea11},
    {"memorychip", "memory", 0xe322},
    {"memorychip.fill", "memory", 0xe322},
    {"message.fill", "chat", 0xe0b7},
    {"music.note", "music_note", 0xe405},
    {"network", "lan", 0xeb2f},
    {"paintpalette.fill", "palette", 0xe40a},
    {"photo", "image", 0xe3f4},
    {"photo.stack.fill", "photo_library", 0xe413},
    {"plus", "add", 0xe145},
    {"power", "power_settings_new", 0xe8ac},
    {"powerplug.fill", "power", 0xe63c},
    {"questionmark.circle.fill", "help", 0xe887},
    {"questionmark.diamond.fill", "help_center", 0xf1c0},
    {"questionmark.folder", "folder_off", 0xeb83},
    {"rectangle.on.rectangle", "filter_none", 0xe3e0},
    {"safari", "explore", 0xe87a},
    {"safari.fill", "explore", 0xe87a},
    {"shield.fill", "shield", 0xe9e0},
    {"shield.lefthalf.filled", "shield", 0xe9e0},
    {"shippingbox.fill", "inventory_2", 0xe1a1},
    {"sparkles", "auto_awesome", 0xe65f},
    {"stethoscope", "medical_services", 0xf109},
    {"stop.fill", "stop", 0xe047},
    {"tablecells", "table_chart", 0xe265},
    {"thermometer.high", "thermostat", 0xf076},
    {"thermometer.low", "thermostat", 0xf076},
    {"thermometer.medium", "thermostat", 0xf076},
    {"trash", "delete_outline", 0xe92e},
    {"trash.fill", "delete", 0xe872},
    {"tray.full.fill", "inbox", 0xe156},
    {"wand.and.stars", "auto_fix_high", 0xe663},
    {"waveform.path.ecg", "monitor_heart", 0xeaa2},
    {"wrench.and.screwdriver.fill", "handyman", 0xf10b},
    {"xmark", "close", 0xe5cd},
    {"xmark.app.fill", "cancel_presentation", 0xe0e9},
    {"xmark.circle.fill", "cancel", 0xe5c9},
};

// The hash is built once, when a lookup first needs it. Initialising a function-local static runs
// only once under C++11, even when first calls overlap, and every later call returns the same
// table.
const QHash<QString, const Entry *> &index()
{
    static const QHash<QString, const Entry *> table = [] {
        QHash<QString, const Entry *> t;
        // Symbols are ASCII, so fromLatin1 keeps them as written. The hash stores a pointer into
        // kEntries, not a copy. A symbol written twice would leave only its later row in the hash,
        // while symbols() would still list both.
        for (const Entry &e : kEntries)
            t.insert(QString::fromLatin1(e.symbol), &e);
        return t;
    }();
    return table;
}
} // namespace

std::optional<char16_t> SymbolMap::codepoint(const QString &symbol)
{
    // The lookup is exact and case-sensitive: "Trash", or "trash" with a trailing space, finds
    // nothing.
    const auto it = index().constFind(symbol);
    if (it == index().constEnd())
        return std::nullopt;
    return it.value()->codepoint;
}

QString SymbolMap::glyph(const QString &symbol)
{
    const auto cp = codepoint(symbol);
    // An unknown symbol gives an empty string, so a text bound to it shows nothing. A known one
    // gives one character that appears as the icon only in a font that carries that glyph.
    return cp ? QString(QChar(*cp)) : QString();
}

QString SymbolMap::materialName(const QString &symbol)
{
    const auto it = index().constFind(symbol);
    // Gives the glyph's name instead of its character, for example "trash" gives "delete_outline";
    // an unknown symbol gives an empty string.
    return it == index().constEnd() ? QString() : QString::fromLatin1(it.value()->material);
}

QStringList SymbolMap::symbols()
{
    // Builds a new list on each call, in table order, which is sorted by symbol as the table
    // stands. The hash is not used, so its own order never shows here.
    QStringList names;
    for (const Entry &e : kEntries)
        names.append(QString::fromLatin1(e.symbol));
    return names;
}

} // namespace Nimbral
