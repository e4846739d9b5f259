#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// What one launch item declares, read from a launch-agent property list or an
// XDG autostart entry. Each field is absent when the file does not give it
// with the right type; callers apply their own fallbacks.
struct LaunchItemDefinition {
    // "Label" of a property list; "Name" of an autostart entry, in the
    // language the reader was asked for when the entry has it.
    std::optional<QString> label;
    // "Program" of a property list. Autostart entries only have a command line,
    // which lands in `arguments` with the program first, as "ProgramArguments" does.
    std::optional<QString> program;
    // "ProgramArguments" when it is a list made only of texts; the split "Exec" line.
    std::optional<QStringList> arguments;
    // An autostart entry with Hidden=true or X-GNOME-Autostart-enabled=false:
    // switched off, usually an override of a system-wide entry of that name.
    bool disabled = false;
    // The file gives a command line we refuse (an "Exec" line whose expansion
    // passes the reader's limit); `arguments` is then absent. The item itself
    // is still read and listed.
    bool malformed = false;
    // The desktops an autostart entry is restricted to, or excluded from.
    QStringList onlyShowIn = {};
    QStringList notShowIn = {};
    // The program whose absence means the entry's application is not installed.
    std::optional<QString> tryExec = {};

    friend bool operator==(const LaunchItemDefinition &, const LaunchItemDefinition &) = default;
};

} // namespace Nimbral
