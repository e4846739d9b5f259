#pragma once

#include <QString>

namespace Nimbral {

// The fonts shipped in the app's resources: a rounded face for the "rounded
// design" texts and the icon font of the symbols. Registered on first use.
class AppFonts {
public:
    static QString rounded();
    static QString icons();
    static QString monospace();
    static QString system();
};

} // namespace Nimbral
