/*
 * Carries a launch's startup id and activation token from the environment or a D-Bus request to
 * the window system. Values from either source pass through cleanId before use. prepare writes the
 * id onto the window (X11) or the token into the environment Qt reads (Wayland), and finish then
 * broadcasts the removal message that ends the launcher's sequence. startupIdForRequest builds
 * fresh ids for outgoing requests. Every X11 step is skipped unless Qt's platform plugin is xcb.
 */
#include "WindowActivation.h"

#include "X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstring>

namespace Nimbral::WindowActivation {

namespace {

// Only where Qt itself runs on X11.
xcb_connection_t *x11Connection()
{
    // Both conditions are checked so callers can take a null result as "not X11" and skip every
    // xcb call.
    return QGuiApplication::platformName() == QLatin1String("xcb") ? X11::connection() : nullptr;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

QVariantMap launchPlatformData()
{
    QVariantMap data;
    // An id that fails cleanId is left out, so the map only holds keys with usable values.
    const QByteArray id = cleanId(qgetenv("DESKTOP_STARTUP_ID"));
    if (!id.isEmpty())
        data.insert(startupIdKey(), QString::fromLatin1(id));
    const QByteArray token = cleanId(qgetenv("XDG_ACTIVATION_TOKEN"));
    if (!token.isEmpty())
        data.insert(activationTokenKey(), QString::fromLatin1(token));
    return data;
}

QByteArray cleanId(const QVariant &value)
{
    // Anything but a QByteArray or QString, including the invalid QVariant a missing map key
    // gives, yields an empty result.
    const QByteArray bytes = value.metaType() == QMetaType::fromType<QByteArray>() ? value.toByteArray()
                             : value.metaType() == QMetaType::fromType<QString>()  ? value.toString().toUtf8()
                                                                                   : QByteArray();
    if (bytes.isEmpty() || bytes.size() > 256)
        return {};
    // Only bytes above 0x20 and below 0x7f pass: space, control bytes, DEL and every byte with the
    // high bit set are refused, whether char is signed or not. One bad byte empties the whole id.
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    return printable ? bytes : QByteArray();
}

QByteArray removeMessage(const QByteArray &id)
{
    // Values with quotes or backslashes are quoted, those escaped (spaces
    // never reach here).
    QByteArray value = id;
    if (value.contains('"') || value.contains('\\')) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes just added. Example: the id a"b becomes remove: ID="a\"b".
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return QByteArrayLiteral("remove: ID=") + value;
}

QString startupIdForRequest()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!x11Connection() || !screen || !native)
        return {};
    // The X server time of the latest key or button press, the one Qt puts
    // on its windows as their user time.
    const auto time = quint32(quintptr(native->nativeResourceForScreen(QByteArrayLiteral("appusertime"), screen)));
    // No input seen yet means no time to carry, so no id.
    if (time == 0)
        return {};
    // Counts the ids made in this process so two requests within the same server time still
    // differ; pid 1234, third request, time 5678 gives nimbral-1234-3_TIME5678.
    static quint64 sequence = 0;
    return QStringLiteral("nimbral-%1-%2_TIME%3").arg(QCoreApplication::applicationPid()).arg(++sequence).arg(time);
}

void prepare(QWindow *window, const QVariantMap &platformData)
{
    const QByteArray token = cleanId(platformData.value(activationTokenKey()));
    // The token is only set on Wayland, where Qt reads it from the environment when it activates
    // the window.
    if (!token.isEmpty() && onWayland())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    const QByteArray id = cleanId(platformData.value(startupIdKey()));
    xcb_connection_t *connection = x11Connection();
    if (id.isEmpty() || !connection || !window)
        return;
    // Format 8 makes the length a byte count; REPLACE drops any id left from an earlier launch.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        X11::atom(connection, "_NET_STARTUP_ID"), X11::atom(connection, "UTF8_STRING"), 8,
                        uint32_t(id.size()), id.constData());
    xcb_flush(connection);
}

void finish(const QVariantMap &platformData)
{
    const QByteArray id = cleanId(platformData.value(startupIdKey()));
    xcb_connection_t *connection = x11Connection();
    if (id.isEmpty() || !connection)
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    // The message goes to the root window in pieces of 20 bytes, the first
    // marked as the beginning, ending with its terminating zero.
    const QByteArray message = removeMessage(id) + '\0';
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = screen->root;
    const xcb_atom_t begin = X11::atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11::atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += 20) {
        event.type = at == 0 ? begin : more;
        // Clears what the previous piece left, so a short last piece carries zeros after its end.
        std::memset(event.data.data8, 0, sizeof(event.data.data8));
        std::memcpy(event.data.data8, message.constData() + at, size_t(std::min<qsizetype>(20, message.size() - at)));
        // Sent to the root with the property-change mask and no propagation, so clients listening
        // for that on the root receive it.
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(connection);
}

} // namespace Nimbral::WindowActivation
