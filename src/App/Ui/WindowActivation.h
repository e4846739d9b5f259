#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class QWindow;

namespace Nimbral {

// Raising the window for another launch by the desktop's startup rules, as
// GApplication does. The launch hands on the launcher's startup id (X11,
// DESKTOP_STARTUP_ID) and activation token (Wayland, XDG_ACTIVATION_TOKEN)
// in the platform data. On X11 the id goes onto the window, which the window
// manager checks before it gives the focus, and the launcher's startup
// sequence is ended ("remove:"), so its busy cursor stops. On Wayland the
// token goes to Qt, which hands it to the compositor when it activates the
// window (xdg_activation_v1).
namespace WindowActivation {

// The platform data keys of the freedesktop application interface.
inline QString startupIdKey() { return QStringLiteral("desktop-startup-id"); }
inline QString activationTokenKey() { return QStringLiteral("activation-token"); }

// This process's launch as platform data; read before the application
// object exists (Qt's X11 support takes DESKTOP_STARTUP_ID away).
QVariantMap launchPlatformData();

// A startup id or token as it may be used: at most 256 bytes of printable
// ASCII, nothing else (another program on the session bus chose it).
QByteArray cleanId(const QVariant &value);

// Before the window is shown and raised: puts the id on the window (X11) or
// the token where Qt looks for it (Wayland), and remembers it as current.
void prepare(QWindow *window, const QVariantMap &platformData);
// After: ends the launcher's startup sequence (X11).
void finish(const QVariantMap &platformData);

// The X11 startup-notification message that ends the sequence of `id`.
QByteArray removeMessage(const QByteArray &id);

// The id or token of the latest launch (this one's or a later one's handed
// over), for the programs this app asks to show something.
QString currentStartupId();
void noteLaunch(const QVariantMap &platformData);

} // namespace WindowActivation

} // namespace Nimbral
