#include "LaunchProbe.h"

#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace Nimbral {

QString LaunchProbe::selectedRow(QQuickWindow *window)
{
    // Rows are visual children, not QObject children: walk the item tree.
    const QString prefix = QStringLiteral("sidebarRow-");
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (item->objectName().startsWith(prefix) && item->property("isSelected").toBool())
            return item->objectName().mid(prefix.size());
        pending.append(item->childItems());
    }
    return {};
}

void LaunchProbe::attach(QQuickWindow *window, QElapsedTimer started)
{
    const QByteArray mode = qgetenv("NIMBRAL_LAUNCH_PROBE");
    if (mode.isEmpty())
        return;
    // Frames swap on the render thread: several may be queued before the
    // first one is handled, so only the first reports.
    auto reported = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [=] {
        if (*reported)
            return;
        *reported = true;
        std::fprintf(stderr, "nimbral-probe first-frame-ms=%.1f selected=%s\n", double(started.nsecsElapsed()) / 1e6,
                     qPrintable(selectedRow(window)));
        std::fflush(stderr);
        if (mode == "quit")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    // While staying, report the sampling so a benchmark can tell it runs.
    auto samples = std::make_shared<int>(0);
    QObject::connect(AppShell::instance().state().metrics(), &MetricsCenter::snapshotChanged, window, [samples] {
        if (++*samples % 10 == 0) {
            std::fprintf(stderr, "nimbral-probe samples=%d\n", *samples);
            std::fflush(stderr);
        }
    });
}

} // namespace Nimbral
