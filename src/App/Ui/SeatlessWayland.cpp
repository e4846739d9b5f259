#include "SeatlessWayland.h"

#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace Nimbral::SeatlessWayland {

namespace {

void onGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool *>(data) = true;
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kListener{onGlobal, onGlobalRemove};

// Whether Qt would reach a Wayland compositor: asked for, or left to choose
// with one named in the environment.
bool waylandMayBeChosen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").trimmed();
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

std::optional<bool> hasSeat(const QByteArray &display)
{
    wl_display *connection = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!connection)
        return std::nullopt;
    bool seat = false;
    wl_registry *registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &kListener, &seat);
    // One round trip: the compositor announces every global it has before
    // it answers.
    const bool answered = wl_display_roundtrip(connection) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (!answered)
        return std::nullopt;
    return seat;
}

InputMethodGuard::InputMethodGuard()
{
    if (qEnvironmentVariableIsSet("QT_IM_MODULE") || qEnvironmentVariableIsSet("WAYLAND_SOCKET")
        || !waylandMayBeChosen())
        return;
    if (hasSeat(qgetenv("WAYLAND_DISPLAY")) == false)
        m_engaged = qputenv("QT_IM_MODULE", "compose");
}

InputMethodGuard::~InputMethodGuard()
{
    if (m_engaged)
        qunsetenv("QT_IM_MODULE");
}

} // namespace Nimbral::SeatlessWayland
