#pragma once

#include "Models/AppSection.h"

#include <QColor>

namespace Nimbral {

// The colour of a section, read anew on every call: some follow the palette
// in force, the others are fixed theme colours.
QColor tint(AppSection section);

} // namespace Nimbral
