#include "TrayController.h"

#include "AppBrand.h"
#include "AppFonts.h"
#include "AppShell.h"
#include "AppState.h"
#include "InputModality.h"
#include "MenuBarViewModel.h"
#include "MetricsCenter.h"
#include "SymbolMap.h"
#include "TrayItemAdaptor.h"
#include "Support/AppIdentity.h"
#include "Support/Localizer.h"
#include "X11Connection.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace Nimbral {

namespace {

// The panel forgets the control used last time it was open: the window
// would give it the focus again, and the first Tab would land on the one
// after it (with no ring on the first).
void startAfresh(QQuickItem *item)
{
    if (!item)
        return;
    for (QQuickItem *child : item->childItems()) {
        if (child->hasFocus())
            child->setFocus(false);
        startAfresh(child);
    }
}

} // namespace

TrayController::TrayController(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_tray.setIcon(icon());
    MetricsCenter *metrics = AppShell::instance().state().metrics();
    connect(metrics, &MetricsCenter::sampleTaken, this, [this, metrics] { showFigures(metrics->snapshot()); });
    m_open = m_menu.addAction(QString(), &AppShell::instance(), &AppShell::openMainWindow);
    m_help = m_menu.addAction(QString(), &AppShell::instance(), &AppShell::openHelp);
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString(), &AppShell::instance(), &AppShell::quit);
    retitle();
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &TrayController::retitle);
    m_tray.setContextMenu(&m_menu);
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    m_tray.show();
    m_item = TrayItemAdaptor::takeOver(m_tray.icon());
    showFigures(AppShell::instance().state().metrics()->snapshot());
}

void TrayController::showFigures(const SystemSnapshot &snapshot)
{
    const QString body = toolTipBody(snapshot);
    // A tray without a separate body (the XEmbed one) shows them as lines.
    m_tray.setToolTip(toolTipTitle() + QLatin1Char('\n') + body);
    if (m_item)
        m_item->setToolTip(toolTipTitle(), body);
}

void TrayController::retitle()
{
    m_open->setText(L(QStringLiteral("menu.open")));
    m_help->setText(L(QStringLiteral("help.menu.item")));
    m_quit->setText(L(QStringLiteral("menu.quit")));
    showFigures(AppShell::instance().state().metrics()->snapshot());
}

QIcon TrayController::icon()
{
    // Panels look the icon up by its theme name, at their own size and scale;
    // the drawn pixmaps, in the sizes panels use, serve those that cannot.
    QIcon drawn;
    for (int size : {16, 22, 32, 48}) {
        if (const auto image = AppBrand::renderIcon(size, 1.0))
            drawn.addPixmap(QPixmap::fromImage(*image));
    }
    if (drawn.isNull()) {
        QPixmap glyph(36, 36);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::white);
        AppFonts::drawIconGlyph(&p, glyph.rect(), SymbolMap::glyph(QStringLiteral("sparkles")), 32);
        p.end();
        drawn = QIcon(glyph);
    }
    return QIcon::fromTheme(AppIdentity::iconName(), drawn);
}

QString TrayController::toolTipTitle() { return AppIdentity::name(); }

QString TrayController::toolTipBody(const SystemSnapshot &snapshot)
{
    const QVariantList stats = MenuBarViewModel::stats(snapshot);
    QStringList figures;
    for (qsizetype i = 0; i < qMin<qsizetype>(2, stats.size()); ++i) {
        const QVariantMap row = stats.at(i).toMap();
        figures << row.value(QStringLiteral("label")).toString() + QLatin1Char(' ') + row.value(QStringLiteral("value")).toString();
    }
    return figures.join(QStringLiteral(" · "));
}

void TrayController::togglePanel()
{
    if (!m_panel) {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
        m_panel = qobject_cast<QQuickWindow *>(component.create());
        if (!m_panel)
            return;
        QQmlEngine::setObjectOwnership(m_panel, QQmlEngine::CppOwnership);
        // Owned here: deleted with the controller.
        connect(this, &QObject::destroyed, m_panel.data(), &QObject::deleteLater);
        connect(m_panel.data(), &QWindow::activeChanged, this, &TrayController::panelActivationChanged);
        m_placement.follow(m_panel, [this] { return m_tray.geometry(); });
    }
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    // A click on the icon comes with its button held; a panel host that
    // opens the icon from its keys (or a screen reader's action) does not.
    const bool byKeys = QGuiApplication::mouseButtons() == Qt::NoButton;
    placePanel();
    startAfresh(m_panel->contentItem());
    // The main window just closed may still be on its way off the screen;
    // the window manager then moves the focus once more when done with it.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    m_handingOver = std::any_of(windows.cbegin(), windows.cend(), [this](const QWindow *window) {
        return window != m_panel && !window->isVisible() && X11::isManaged(window);
    });
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
    // Opened from the keys, the panel starts on its first control, ringed,
    // as a screen reader tells it; a click leaves that to the first Tab.
    if (byKeys) {
        QQuickItem *first = m_panel->contentItem()->nextItemInFocusChain(true);
        if (first && first != m_panel->contentItem()) {
            InputModality::instance().setKeyboard(true);
            first->forceActiveFocus(Qt::TabFocusReason);
        }
    }
}

void TrayController::placePanel() { m_placement.place(); }

bool TrayController::closesOnDeactivation(Holder holder, bool handingOver)
{
    switch (holder) {
    case Holder::ownWindow:
        return true;
    case Holder::nothing:
    case Holder::panel:
        return false;
    case Holder::otherProgram:
    case Holder::unknown:
        // Off X11, or with a window manager that does not say: as the platform has it.
        return !handingOver;
    }
    return true;
}

void TrayController::panelActivationChanged()
{
    if (!m_panel || m_panel->isActive() || !m_panel->isVisible())
        return;
    Holder holder = Holder::unknown;
    // The X server gave another window of the app that the window manager
    // holds the keyboard: Qt knows at once, before the window manager's word
    // of it may be read (the tray icon, embedded in the tray host, is no such window).
    const QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus != m_panel && X11::isManaged(focus)) {
        holder = Holder::ownWindow;
    } else if (const std::optional<xcb_window_t> active = X11::activeWindow()) {
        const QWindowList own = QGuiApplication::allWindows();
        if (*active == 0)
            holder = Holder::nothing;
        else if (*active == xcb_window_t(m_panel->winId()))
            holder = Holder::panel;
        else if (std::any_of(own.cbegin(), own.cend(), [&](const QWindow *w) { return w->winId() == *active; }))
            holder = Holder::ownWindow;
        else
            holder = Holder::otherProgram;
    }
    if (closesOnDeactivation(holder, std::exchange(m_handingOver, false))) {
        m_panel->hide();
        return;
    }
    // Still the window the user opened: it takes the keyboard back. Asked of
    // the window manager, that would be refused as focus stealing (no user
    // input came with it), and the panel would stay open without the keys,
    // where neither Escape nor a click elsewhere could put it away.
    if (!X11::takeInputFocus(m_panel))
        m_panel->requestActivate();
}

} // namespace Nimbral
