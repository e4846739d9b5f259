#include "TrayController.h"

#include "AppBrand.h"
#include "AppFonts.h"
#include "AppShell.h"
#include "SymbolMap.h"
#include "Support/Localizer.h"

#include <QFont>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace Nimbral {

TrayController::TrayController(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_tray.setIcon(icon());
    m_tray.setToolTip(QStringLiteral("Nimbral"));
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
}

void TrayController::retitle()
{
    m_open->setText(L(QStringLiteral("menu.open")));
    m_help->setText(L(QStringLiteral("help.menu.item")));
    m_quit->setText(L(QStringLiteral("menu.quit")));
}

QIcon TrayController::icon()
{
    if (const auto &image = AppBrand::menuBarIcon())
        return QIcon(QPixmap::fromImage(*image));
    QPixmap glyph(36, 36);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setPen(Qt::white);
    AppFonts::drawIconGlyph(&p, glyph.rect(), SymbolMap::glyph(QStringLiteral("sparkles")), 32);
    p.end();
    return QIcon(glyph);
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
        m_placement.follow(m_panel, [this] { return m_tray.geometry(); });
    }
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    placePanel();
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
}

void TrayController::placePanel() { m_placement.place(); }

} // namespace Nimbral
