#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// What one launch item declares, read from a launch-agent property list or an
// XDG autostart entry. Each field is absent when the file does not give it
// with the right type; callers apply their own fallbacks.
struct LaunchItemDefinition {
    // "Label" of a property list; "Name" of an autostart entry.
    std::optional<QString> label;
    // "Program" of a property list. Autostart entries only have a command line,
    // which lands in `arguments` with the program first, as "ProgramArguments" does.
    std::optional<QString> program;
    // "ProgramArguments" when it is a list made only of texts; the split "Exec" line.
    std::optional<QStringList> arguments;
    // An autostart entry with Hidden=true: switched off, but still installed.
    bool disabled = false;
    // The file gives a command line we refuse (an "Exec" line whose expansion
    // passes the reader's limit); `arguments` is then absent. The item itself
    // is still read and listed.
    bool malformed = false;

    friend bool operator==(const LaunchItemDefinition &, const LaunchItemDefinition &) = default;
};

} // namespace Nimbral
