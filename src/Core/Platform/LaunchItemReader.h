#pragma once

#include "Platform/LaunchItemDefinition.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// The one reader of the user's launch items: launch-agent property lists (XML
// or binary) and XDG autostart entries (`.desktop`). Startup items, the adware
// scan and the advisor all read launch items through it.
class LaunchItemReader final {
public:
    // Reads a file by its extension (exactly "plist" or "desktop"). Absent when
    // the file cannot be read, is not of that format, or is not a dictionary
    // (a property list) / has no [Desktop Entry] group (an autostart entry).
    static std::optional<LaunchItemDefinition> read(const QString &path, const QString &locale = {});

    static std::optional<LaunchItemDefinition> readPropertyList(const QString &path);
    // `locale` ("es", "es_MX"): the label is that locale's Name[...] where
    // the entry has one, by the desktop-entry rules; else Name.
    static std::optional<LaunchItemDefinition> readDesktopEntry(const QString &path, const QString &locale = {});

    // The desktops of this session, from XDG_CURRENT_DESKTOP, in order.
    static QStringList currentDesktops();
    // Whether the session starts an autostart entry: not switched off, shown
    // in one of `desktops`, and its TryExec program (if any) installed.
    // Property lists always count.
    static bool startsAtLogin(const LaunchItemDefinition &definition, const QStringList &desktops);

    // Splits an autostart "Exec" value (its string escapes already undone) into
    // program and arguments: double quotes with their backslash escapes, single
    // quotes and backslashes as the launchers' shell-style parsers accept them,
    // and the field codes expanded as for a launch without files. `name`, `icon`
    // and `entryPath` fill %c, %i and %k. An unclosed quote runs to the end.
    // Absent when the arguments would pass maxExecChars characters in all:
    // such a line is malformed.
    static constexpr qsizetype maxExecChars = 128 * 1024;
    static std::optional<QStringList> splitExec(const QString &exec, const QString &name = {}, const QString &icon = {},
                                 const QString &entryPath = {});

    // The user's launch-item files in listing order, hidden ones included and
    // links left out: the property lists (extension exactly plist) of the
    // launch-agents folder, then the desktop entries of the autostart folder.
    static QStringList itemFiles();

    // Whether a launch-item file starts at login in a session of `desktops`:
    // an autostart entry by startsAtLogin, a property list always. An entry
    // that cannot be read counts, as it is still listed.
    static bool isLoginItem(const QString &path, const QStringList &desktops);
    // itemFiles() without the entries this session does not start. A
    // switched-off entry is the desktop's override of a system-wide entry of
    // that name: it is nobody's login item, and removing it would turn that
    // entry back on.
    static QStringList loginItemFiles();
};

} // namespace Nimbral
