/*
 * Holds back repaints of one window while the X server reports it fully covered, the window
 * manager marks it hidden, or Qt reports it minimized, and asks for one repaint when it can be
 * seen again. The constructor adds the visibility-change mask on the window and installs itself as
 * a native filter. nativeEventFilter turns visibility and _NET_WM_STATE events into m_obscured and
 * m_markedHidden, and eventFilter swallows update requests while unseen, noting that in m_held.
 * Each change goes through seenMaybeAgain, which tells AnimationPacer and releases a held update
 * once the window is seen.
 */
#include "UnseenWindowFilter.h"

#include "AnimationPacer.h"
#include "X11Connection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Nimbral {

namespace {

// Every live filter: the constructor adds it and the destructor removes it, so isUnseen can answer
// for any window.
QList<UnseenWindowFilter *> g_filters;

} // namespace

UnseenWindowFilter::UnseenWindowFilter(QWindow *window) : QObject(window), m_window(window)
{
    g_filters.append(this);
    window->installEventFilter(this);
    connect(window, &QWindow::windowStateChanged, this, &UnseenWindowFilter::seenMaybeAgain);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        // A window shown again starts uncovered until the server says otherwise.
        if (visible) {
            m_markedHidden = false;
            setObscured(false);
        }
        AnimationPacer::windowsChanged();
    });
    // A native filter sees events for every window of the app; nativeEventFilter picks this
    // window's out by its id.
    QCoreApplication::instance()->installNativeEventFilter(this);
    watchVisibility();
}

UnseenWindowFilter::~UnseenWindowFilter()
{
    g_filters.removeOne(this);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool UnseenWindowFilter::isUnseen(const QWindow *window)
{
    // A window that has no filter counts as seen.
    return std::any_of(g_filters.cbegin(), g_filters.cend(),
                       [window](const UnseenWindowFilter *f) { return f->m_window == window && f->unseen(); });
}

bool UnseenWindowFilter::unseen() const
{
    // Minimized counts without word from the X server, so this still holds back repaints off X11,
    // where the two flags stay false.
    return m_window && (m_obscured || m_markedHidden || (m_window->windowStates() & Qt::WindowMinimized));
}

void UnseenWindowFilter::watchVisibility()
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !m_window)
        return;
    // Looked up once and kept for nativeEventFilter and readMarkedHidden.
    m_netWmState = X11::atom(connection, "_NET_WM_STATE");
    m_netWmStateHidden = X11::atom(connection, "_NET_WM_STATE_HIDDEN");
    const auto id = xcb_window_t(m_window->winId());
    // Adds to the events Qt already asked for.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes)
        return;
    // Setting the mask replaces it, so the current one is read first and the visibility bit is
    // OR-ed in; the reply is freed with free, as xcb requires.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

bool UnseenWindowFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_window || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const auto id = xcb_window_t(m_window->winId());
    // The top bit only marks an event sent by another client; masking it off lets those events
    // count too.
    switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        if (visibility->window == id)
            setObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        // A deleted _NET_WM_STATE means not hidden, so the property is read only when it got a new
        // value.
        if (property->window == id && m_netWmState != XCB_ATOM_NONE && property->atom == m_netWmState)
            setMarkedHidden(property->state == XCB_PROPERTY_NEW_VALUE && readMarkedHidden());
        break;
    }
    default:
        break;
    }
    return false;
}

bool UnseenWindowFilter::readMarkedHidden() const
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !m_window || m_netWmStateHidden == XCB_ATOM_NONE)
        return false;
    // Reads up to 64 32-bit units typed ATOM; the length comes in bytes, so three atoms give 12 /
    // 4 = 3 entries. Any format other than 32 leaves hidden false.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(m_window->winId()), m_netWmState, XCB_ATOM_ATOM, 0, 64),
        nullptr);
    if (!reply)
        return false;
    bool hidden = false;
    if (reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            hidden = hidden || atoms[i] == m_netWmStateHidden;
    }
    std::free(reply);
    return hidden;
}

bool UnseenWindowFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Swallowing the update request keeps the window from rendering; m_held records that one was
    // dropped, so it can be asked for again.
    if (watched == m_window && event->type() == QEvent::UpdateRequest && unseen()) {
        m_held = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UnseenWindowFilter::setObscured(bool obscured)
{
    // Unchanged state does nothing, so repeated events neither wake AnimationPacer nor release
    // updates.
    if (m_obscured == obscured)
        return;
    m_obscured = obscured;
    seenMaybeAgain();
}

void UnseenWindowFilter::setMarkedHidden(bool hidden)
{
    if (m_markedHidden == hidden)
        return;
    m_markedHidden = hidden;
    seenMaybeAgain();
}

void UnseenWindowFilter::seenMaybeAgain()
{
    AnimationPacer::windowsChanged();
    // A repaint is requested only when one was dropped and the window can now be seen.
    if (!m_held || unseen() || !m_window)
        return;
    m_held = false;
    // A Quick window repaints its scene through update(); any other window gets a fresh update
    // request.
    if (auto *quick = qobject_cast<QQuickWindow *>(m_window))
        quick->update();
    else
        m_window->requestUpdate();
}

} // namespace Nimbral
