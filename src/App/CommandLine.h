#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// The options a program started from a terminal answers at once, without a
// window or a display: "--help" (or "-h") and "--version".
namespace CommandLine {

struct Reply {
    QString text; // for standard output, ending in a line break
    int exitCode = 0;
};

// `arguments` as the system passed them, the program path first. The word
// after "--section" is that option's value, never an option of its own, and
// nothing after "--" is an option.
std::optional<Reply> immediateReply(const QStringList &arguments, const QString &version);

} // namespace CommandLine

} // namespace Nimbral
