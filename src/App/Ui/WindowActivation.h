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
// the token where Qt looks for it (Wayland).
void prepare(QWindow *window, const QVariantMap &platformData);
// After: ends the launcher's startup sequence (X11).
void finish(const QVariantMap &platformData);

// The X11 startup-notification message that ends the sequence of `id`.
QByteArray removeMessage(const QByteArray &id);

// A startup id of its own for one request to another program to show
// something (a launch's id is used up once its window is shown, and minutes
// old). On X11 it carries the time of the user's latest input event, the one
// that made the request, so the window manager lets that program come to the
// front. Empty elsewhere: Qt 6.4 offers no way to ask a Wayland compositor for
// a new activation token.
QString startupIdForRequest();

} // namespace WindowActivation

} // namespace Nimbral
