#pragma once

#include <QString>

namespace Nimbral {

// How the desktop knows the app: the name its entry and tray item show, the
// desktop entry's file name (without ".desktop") that notifications and
// windows point back to, and the themed icon name of the brand mark that the
// build installs in the freedesktop sizes.
namespace AppIdentity {

inline QString name() { return QStringLiteral("Nimbral"); }
inline QString desktopEntry() { return QStringLiteral("Nimbral"); }
inline QString iconName() { return QStringLiteral("nimbral"); }

} // namespace AppIdentity

} // namespace Nimbral
