#pragma once

#include <QByteArray>

#include <optional>

namespace Nimbral::SeatlessWayland {

// Whether the Wayland compositor named `display` (as WAYLAND_DISPLAY names
// one; empty: the default) announces a seat, an input device for keys or
// pointer; none when no compositor answers there.
std::optional<bool> hasSeat(const QByteArray &display);

// Qt 6.4's Wayland text-input context asks the compositor's first input
// device for the writing direction without looking whether there is one: on
// a compositor without a seat (a kiosk, a headless test machine) the first
// empty Text laid out ends the app. While one of these lives, such a
// compositor gets Qt's compose context instead, which never asks; the choice
// is made as the application object is built. A compositor with a seat, an
// input method the user chose (QT_IM_MODULE), X11 and a socket handed over
// by the compositor (WAYLAND_SOCKET, which only Qt may take) are left alone.
class InputMethodGuard {
public:
    InputMethodGuard();
    // Gives the environment back, so that programs started later get the
    // user's own.
    ~InputMethodGuard();
    InputMethodGuard(const InputMethodGuard &) = delete;
    InputMethodGuard &operator=(const InputMethodGuard &) = delete;

    // Whether the compose context was asked for.
    bool engaged() const { return m_engaged; }

private:
    bool m_engaged = false;
};

} // namespace Nimbral::SeatlessWayland
