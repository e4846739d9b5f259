#pragma once

#include <QColor>
#include <QString>

namespace Nimbral {

// A theme colour by name: a field of the palette in force ("accent",
// "accent2", "magenta") or a fixed theme colour ("orange", "lime", "teal",
// "indigo", "warning", "danger", "success"); the accent for anything else.
QColor themeColor(const QString &name);

} // namespace Nimbral
