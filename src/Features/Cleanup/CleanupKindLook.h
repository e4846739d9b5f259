#pragma once

#include "Models/CleanupKind.h"

#include <QColor>
#include <QString>

namespace Nimbral {

// The fixed look of each clean-up kind: its symbol and its colour, shared by
// the category cards and the proportion bar.
QString cleanupKindSymbol(CleanupKind kind);
// The theme colour's name ("accent", "orange", ...): three kinds follow the
// palette in force, the other four keep a fixed colour.
QString cleanupKindTintName(CleanupKind kind);
// That colour in the palette in force.
QColor cleanupKindColor(CleanupKind kind);

} // namespace Nimbral
