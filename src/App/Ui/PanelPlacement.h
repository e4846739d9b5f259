#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QQuickWindow;

namespace Nimbral {

// Where the tray panel goes: beside the tray icon, on the side away from the
// screen edge the icon sits at, and always wholly inside the screen's
// available area. It is placed again whenever its size changes, so a panel
// that grows never runs off the screen.
class PanelPlacement {
public:
    // The panel's top-left corner for an icon at `anchor` (invalid when the
    // tray does not tell) on a screen whose free area is `area`.
    static QPoint position(const QRect &anchor, const QRect &area, const QSize &size);

    // Keeps `panel` placed while it is shown; `anchor` is asked each time.
    void follow(QQuickWindow *panel, std::function<QRect()> anchor);
    // Places the panel now.
    void place();

private:
    QPointer<QQuickWindow> m_panel;
    std::function<QRect()> m_anchor;
    QMetaObject::Connection m_width;
    QMetaObject::Connection m_height;
};

} // namespace Nimbral
