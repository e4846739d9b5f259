#pragma once

#include <xcb/xcb.h>

#include <QtGlobal>

#include <optional>

class QWindow;

namespace Nimbral::X11 {

// The application's own X connection; none off X11.
xcb_connection_t *connection();
// The atom of `name`, made when missing (XCB_ATOM_NONE when the server fails).
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

// The program's window the window manager calls active (_NET_ACTIVE_WINDOW,
// one of the windows it manages, _NET_CLIENT_LIST); 0 for none, also when it
// parked the focus on a window of its own; nothing off X11 or when the
// window manager does not say.
std::optional<xcb_window_t> activeWindow();
// What the window manager last wrote into the window's WM_STATE (ICCCM: 1
// normal, 3 iconic, 0 withdrawn); nothing once it let the window go, or off X11.
std::optional<quint32> windowManagerState(const QWindow *window);
// Whether the window manager still holds `window`.
bool isManaged(const QWindow *window);
// Gives `window` the keyboard at once, as the X server's focus; false off X11.
bool takeInputFocus(const QWindow *window);

} // namespace Nimbral::X11
