#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// The options a program started from a terminal answers at once, without a
// window or a display: "--help" (or "-h") and "--version"; and the mistakes
// it refuses at once: an option it does not know, a stray word, or a section
// name that names no section.
namespace CommandLine {

struct Reply {
    QString text; // ending in a line break
    int exitCode = 0;
    bool toStandardError = false; // a mistake, said with the valid choices
};

// `arguments` as the system passed them, the program path first. The word
// after "--section" is that option's value, never an option of its own, and
// nothing after "--" is an option. The options Qt itself reads (-platform,
// -style, -session...) pass.
std::optional<Reply> immediateReply(const QStringList &arguments, const QString &version);

// What to say on standard error when the NIMBRAL_SECTION variable (its value
// in `environment`, absent when unset) is the one that picks the section and
// names none: the mistake and the valid choices. The app still starts, on the
// dashboard.
std::optional<QString> environmentNote(const QStringList &arguments, const std::optional<QString> &environment);

} // namespace CommandLine

} // namespace Nimbral
