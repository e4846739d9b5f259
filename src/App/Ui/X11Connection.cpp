/*
 * Synchronous helpers over the application's xcb connection: each query sends a request and waits
 * for its reply before returning, and each reply is freed with std::free as xcb requires. atom and
 * the private cardinal reader feed activeWindow and windowManagerState, and isManaged builds on
 * windowManagerState. activeWindow, windowManagerState, isManaged and takeInputFocus return
 * nothing or false unless Qt runs on xcb.
 */
#include "X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Nimbral::X11 {

xcb_connection_t *connection()
{
    // Null before the QGuiApplication exists and when Qt offers no X11 native interface.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // Passing 0 for only-if-exists makes the server create a missing atom; a failed request leaves
    // a null reply and so XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

namespace {

// The first 32-bit value of `property` on `window`, if it has one of `type`.
std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type)
{
    // A missing atom ends here without a round trip.
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        quint32 first = 0;
        std::memcpy(&first, xcb_get_property_value(reply), sizeof first);
        value = first;
    }
    std::free(reply);
    return value;
}

xcb_connection_t *x11Connection()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? connection() : nullptr;
}

} // namespace

std::optional<xcb_window_t> activeWindow()
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const std::optional<quint32> active = cardinal(c, screen->root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // No property, or 0, is passed on as it is.
    if (!active || *active == 0)
        return active;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 65536), nullptr);
    bool managed = false;
    if (reply && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        managed = std::find(windows, windows + count, xcb_window_t(*active)) != windows + count;
    }
    std::free(reply);
    // An active window missing from the client list, or an unreadable list, counts as none.
    return managed ? *active : 0;
}

std::optional<quint32> windowManagerState(const QWindow *window)
{
    xcb_connection_t *c = x11Connection();
    // handle() is tested first because winId() on a window without a platform window would create
    // one.
    if (!c || !window || !window->handle())
        return std::nullopt;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    // WM_STATE is both the property and its type.
    return cardinal(c, xcb_window_t(window->winId()), wmState, wmState);
}

bool isManaged(const QWindow *window)
{
    const std::optional<quint32> state = windowManagerState(window);
    // 0 (withdrawn) and an absent property both count as not managed.
    return state && *state != 0;
}

bool takeInputFocus(const QWindow *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c || !window || !window->handle())
        return false;
    // The current time: the window manager's own focus change, newer than
    // any event seen here, must not make the server ignore this one.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace Nimbral::X11
