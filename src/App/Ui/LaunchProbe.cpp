#include "LaunchProbe.h"

#include "AppShell.h"
#include "AppState.h"
#include "MetricsCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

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
    // NIMBRAL_PROBE_HIDE: after the first frame the window goes as closing it
    // to the tray does, and the process stays.
    const bool hide = qEnvironmentVariableIsSet("NIMBRAL_PROBE_HIDE");
    // Frames swap on the render thread: several may be queued before the
    // first one is handled, so only the first reports.
    auto reported = std::make_shared<bool>(false);
    // NIMBRAL_PROBE_SWITCH="dashboard,performance": after the first frame,
    // goes to each section in turn and reports the time to its first frame.
    auto switches = std::make_shared<QStringList>(
        QString::fromLocal8Bit(qgetenv("NIMBRAL_PROBE_SWITCH")).split(u',', Qt::SkipEmptyParts));
    auto switchStarted = std::make_shared<QElapsedTimer>();
    // Armed by the switch, synced by the first frame synchronised after it,
    // done once that frame is swapped.
    enum { SwitchIdle, SwitchArmed, SwitchSynced };
    auto switchState = std::make_shared<std::atomic<int>>(SwitchIdle);
    auto nextSwitch = std::make_shared<std::function<void()>>();
    *nextSwitch = [=] {
        if (switches->isEmpty()) {
            if (mode == "quit")
                QCoreApplication::quit();
            return;
        }
        // Let the previous screen settle so the switch is timed alone.
        QTimer::singleShot(1500, window, [=] {
            switchStarted->start();
            switchState->store(SwitchArmed);
            AppShell::instance().state().go(switches->constFirst());
        });
    };
    // Timed on the render thread: the first frame synchronised after the
    // switch is the first that shows the new screen, and a frame already in
    // flight must not count.
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [=] {
            int armed = SwitchArmed;
            switchState->compare_exchange_strong(armed, SwitchSynced);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [=] {
            int synced = SwitchSynced;
            if (!switchState->compare_exchange_strong(synced, SwitchIdle))
                return;
            const double ms = double(switchStarted->nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(window, [=] {
                std::fprintf(stderr, "nimbral-probe switch-ms=%.1f to=%s selected=%s\n", ms,
                             qPrintable(switches->takeFirst()), qPrintable(selectedRow(window)));
                std::fflush(stderr);
                (*nextSwitch)();
            });
        },
        Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [=] {
        if (*reported)
            return;
        *reported = true;
        // The wall clock lets a script time the launch from outside, loading included.
        std::fprintf(stderr, "nimbral-probe first-frame-ms=%.1f wall-ms=%lld selected=%s\n",
                     double(started.nsecsElapsed()) / 1e6, QDateTime::currentMSecsSinceEpoch(),
                     qPrintable(selectedRow(window)));
        std::fflush(stderr);
        if (mode == "quit" && switches->isEmpty())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        else if (hide)
            QTimer::singleShot(0, window, &QWindow::hide);
        else
            (*nextSwitch)();
    });
    // A later launch handed over: report once the window has had time to
    // take the focus (the window system answers asynchronously).
    QObject::connect(&AppShell::instance(), &AppShell::activated, window, [window] {
        auto *poll = new QTimer(window);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, window, [window, poll, polls = 0]() mutable {
            if (!window->isActive() && ++polls < 60)
                return;
            poll->stop();
            poll->deleteLater();
            std::fprintf(stderr, "nimbral-probe activated selected=%s visible=%d active=%d\n",
                         qPrintable(selectedRow(window)), int(window->isVisible()), int(window->isActive()));
            std::fflush(stderr);
        });
        poll->start();
    });
    // While staying, report the sampling so a benchmark can tell it runs.
    auto samples = std::make_shared<int>(0);
    QObject::connect(AppShell::instance().state().metrics(), &MetricsCenter::sampleTaken, window, [samples] {
        if (++*samples % 10 == 0) {
            std::fprintf(stderr, "nimbral-probe samples=%d\n", *samples);
            std::fflush(stderr);
        }
    });
}

} // namespace Nimbral
