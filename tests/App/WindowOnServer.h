#pragma once

#include "X11Connection.h"

#include <QString>
#include <QWindow>

#include <cstdlib>
#include <xcb/xcb.h>

namespace Nimbral::Test {

// What the X server and the window manager hold of `window`, for a failure
// message: whether it and the frame around it are mapped, its WM_STATE, and
// whether a window manager still runs on the display. Says which side a
// window that is never exposed waits on.
inline QString windowOnServer(const QWindow *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !window)
        return QStringLiteral("no X connection");
    const auto mapState = [connection](xcb_window_t id) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        const QString state = !attributes ? QStringLiteral("gone")
            : attributes->map_state == XCB_MAP_STATE_VIEWABLE ? QStringLiteral("viewable")
            : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE ? QStringLiteral("mapped, unviewable")
                                                                : QStringLiteral("unmapped");
        std::free(attributes);
        return state;
    };
    const auto id = xcb_window_t(window->winId());
    QString said = QStringLiteral("window 0x%1 %2").arg(id, 0, 16).arg(mapState(id));
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
    if (tree && tree->parent != tree->root)
        said += QStringLiteral(", in frame 0x%1 %2").arg(tree->parent, 0, 16).arg(mapState(tree->parent));
    else if (tree)
        said += QStringLiteral(", on the root (not reparented)");
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    const auto state = X11::windowManagerState(window);
    said += state ? QStringLiteral(", WM_STATE %1").arg(*state) : QStringLiteral(", no WM_STATE");
    // The manager's check window lives as long as the manager does.
    const xcb_atom_t check = X11::atom(connection, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t *reply =
        root ? xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1),
                                      nullptr)
             : nullptr;
    const bool named = reply && xcb_get_property_value_length(reply) == 4;
    const xcb_window_t manager = named ? *static_cast<const xcb_window_t *>(xcb_get_property_value(reply)) : 0;
    std::free(reply);
    said += !named ? QStringLiteral(", no window manager")
        : mapState(manager) == QLatin1String("gone") ? QStringLiteral(", the window manager gone")
                                                     : QStringLiteral(", a window manager running");
    said += QStringLiteral(", Qt has it %1").arg(window->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
    return said;
}

} // namespace Nimbral::Test
