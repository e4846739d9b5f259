#include "UnseenWindowFilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Nimbral {

UnseenWindowFilter::UnseenWindowFilter(QWindow *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    connect(window, &QWindow::windowStateChanged, this, &UnseenWindowFilter::seenMaybeAgain);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        // A window shown again starts uncovered until the server says otherwise.
        if (visible)
            setObscured(false);
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
    watchVisibility();
}

UnseenWindowFilter::~UnseenWindowFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool UnseenWindowFilter::unseen() const
{
    return m_window && (m_obscured || (m_window->windowStates() & Qt::WindowMinimized));
}

void UnseenWindowFilter::watchVisibility()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !m_window)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(m_window->winId());
    // Adds to the events Qt already asked for.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes)
        return;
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
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
        return false;
    const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
    if (visibility->window == xcb_window_t(m_window->winId()))
        setObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    return false;
}

bool UnseenWindowFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::UpdateRequest && unseen()) {
        m_held = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UnseenWindowFilter::setObscured(bool obscured)
{
    if (m_obscured == obscured)
        return;
    m_obscured = obscured;
    seenMaybeAgain();
}

void UnseenWindowFilter::seenMaybeAgain()
{
    if (!m_held || unseen() || !m_window)
        return;
    m_held = false;
    if (auto *quick = qobject_cast<QQuickWindow *>(m_window))
        quick->update();
    else
        m_window->requestUpdate();
}

} // namespace Nimbral
