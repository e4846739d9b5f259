#pragma once

#include <QString>

namespace Nimbral {

// How the desktop knows the app: the name its entry and tray item show, the
// reverse-DNS application id (the desktop entry's file name without
// ".desktop", which notifications and windows point back to; also the
// session-bus name and the software-centre id), and the themed icon name of
// the brand mark that the build installs.
namespace AppIdentity {

inline QString name() { return QStringLiteral("Nimbral"); }
inline QString applicationId() { return QStringLiteral("com.nimbral.Nimbral"); }
inline QString iconName() { return QStringLiteral("nimbral"); }

} // namespace AppIdentity

} // namespace Nimbral
