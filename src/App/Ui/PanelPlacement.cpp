/*
 * Places the tray panel. position opens it on the side of the icon away from the nearest screen
 * edge, kGap from the icon and centred on it, then clamps it into the free area; with no anchor it
 * goes to the top-right corner. follow stores the panel and an anchor callback, and re-places the
 * panel after each size change while it is visible. place uses the screen under the anchor, else
 * the panel's screen, else the primary screen.
 */
#include "PanelPlacement.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace Nimbral {

namespace {
constexpr int kGap = 4;
constexpr int kMargin = 8;

// high is raised to low so std::clamp's low <= high rule holds when the panel is larger than the
// area: area left 0, width 100, panel width 150 gives maxX -50, clamped into [0, 0], so the panel
// sits at the area's left edge.
int clampInto(int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); }
} // namespace

QPoint PanelPlacement::position(const QRect &anchor, const QRect &area, const QSize &size)
{
    const int maxX = area.left() + area.width() - size.width();
    const int maxY = area.top() + area.height() - size.height();
    // No anchor: kMargin in from the top-right corner, e.g. a 1920-wide area and a 300-wide panel
    // give x 1612, y 8.
    if (!anchor.isValid())
        return {clampInto(maxX - kMargin, area.left(), maxX), clampInto(area.top() + kMargin, area.top(), maxY)};
    // The edge the icon is nearest to decides the side the panel opens on.
    const int toLeft = anchor.left() - area.left();
    const int toRight = area.left() + area.width() - (anchor.left() + anchor.width());
    const int toTop = anchor.top() - area.top();
    const int toBottom = area.top() + area.height() - (anchor.top() + anchor.height());
    const int nearest = std::min({toLeft, toRight, toTop, toBottom});
    QPoint at;
    // Top and bottom are tested first, so an icon in a corner, equally near a side, opens the
    // panel vertically. Example: an icon touching the top gives toTop 0, and the panel starts 4 px
    // below it.
    if (nearest == toTop || nearest == toBottom) {
        at.setX(anchor.center().x() - size.width() / 2);
        at.setY(nearest == toTop ? anchor.top() + anchor.height() + kGap : anchor.top() - size.height() - kGap);
    } else {
        at.setY(anchor.center().y() - size.height() / 2);
        at.setX(nearest == toLeft ? anchor.left() + anchor.width() + kGap : anchor.left() - size.width() - kGap);
    }
    return {clampInto(at.x(), area.left(), maxX), clampInto(at.y(), area.top(), maxY)};
}

void PanelPlacement::follow(QQuickWindow *panel, std::function<QRect()> anchor)
{
    // Dropping the old connections first keeps repeated calls from stacking handlers; a null panel
    // just stops the following.
    QObject::disconnect(m_width);
    QObject::disconnect(m_height);
    m_panel = panel;
    m_anchor = std::move(anchor);
    if (!panel)
        return;
    const auto again = [this] {
        if (m_panel && m_panel->isVisible())
            place();
    };
    // Queued: a move made while the window system is still resizing is lost.
    m_width = QObject::connect(panel, &QWindow::widthChanged, panel, again, Qt::QueuedConnection);
    m_height = QObject::connect(panel, &QWindow::heightChanged, panel, again, Qt::QueuedConnection);
}

void PanelPlacement::place()
{
    if (!m_panel)
        return;
    const QRect anchor = m_anchor ? m_anchor() : QRect();
    // screenAt gives null when the anchor's centre lies on no screen, hence the fallbacks.
    QScreen *screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen)
        screen = m_panel->screen() ? m_panel->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel->setPosition(position(anchor, screen->availableGeometry(), m_panel->size()));
}

} // namespace Nimbral
