// Nimbral: the main window with its sidebar of sections, and a tray icon
// with a small panel that keeps the process reachable when the window closes.
#include "AppBrand.h"
#include "AnimationPacer.h"
#include "AppShell.h"
#include "CommandLine.h"
#include "LaunchProbe.h"
#include "LaunchSection.h"
#include "SceneBackend.h"
#include "SeatlessWayland.h"
#include "Scanning/UnfinishedRemovals.h"
#include "ShredderModel.h"
#include "SingleInstance.h"
#include "Support/AlertCenter.h"
#include "Support/AppIdentity.h"
#include "Support/NotificationManager.h"
#include "Support/QuitSignals.h"
#include "Support/WorkerPools.h"
#include "TrayController.h"
#include "UnseenWindowFilter.h"
#include "WindowActivation.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

int main(int argc, char *argv[])
{
    QElapsedTimer started;
    started.start();

    // Answered from a terminal and ended before anything needs a display or
    // reaches a running copy: help, the version, and a mistake on the line.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto reply = Nimbral::CommandLine::immediateReply(arguments, QStringLiteral(NIMBRAL_VERSION))) {
        std::fputs(reply->text.toLocal8Bit().constData(), reply->toStandardError ? stderr : stdout);
        return reply->exitCode;
    }
    if (const auto note = Nimbral::CommandLine::environmentNote(
            arguments, qEnvironmentVariableIsSet("NIMBRAL_SECTION")
                           ? std::optional<QString>(qEnvironmentVariable("NIMBRAL_SECTION"))
                           : std::nullopt))
        std::fputs(note->toLocal8Bit().constData(), stderr);

    // Read before the application object, which takes the startup id away.
    const QVariantMap launch = Nimbral::WindowActivation::launchPlatformData();
    // A compositor without a seat must not reach Qt's Wayland input method.
    std::optional<Nimbral::SeatlessWayland::InputMethodGuard> seatless(std::in_place);
    QApplication app(argc, argv);
    seatless.reset();
    // A logout, a closed terminal or Ctrl-C quits as the Quit command does,
    // however early it comes: the event loop hears it once it runs.
    const Nimbral::QuitSignals quitSignals([] { QCoreApplication::quit(); });
    Nimbral::AppBrand::applyDesktopIdentity();

    // A second launch shows the running app on its section and ends here.
    Nimbral::SingleInstance instance(Nimbral::AppIdentity::applicationId());
    if (instance.start(Nimbral::LaunchSection::forCurrentProcess(), QDBusConnection::sessionBus(), launch)
        == Nimbral::SingleInstance::Role::secondary)
        return 0;
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Before the first window: without a GPU, OpenGL redraws the whole window
    // on the CPU for every frame, where the software renderer draws only what
    // changed.
    Nimbral::SceneBackend::applyAtStart();
    // Animations tick every frame only while a window can be seen. Gone
    // before the application object: the driver's timer must stop while the
    // event loop's dispatcher still exists.
    Nimbral::AnimationPacer pacer;
    pacer.install();

    // Creates the application state (and picks the launch section) and makes
    // the stored theme current before anything is drawn.
    Nimbral::AppShell &shell = Nimbral::AppShell::instance();

    // A shred the app was ended in the middle of left files under a private
    // name: they are removed or named again now, on a worker; the Shredder
    // screen names what could not be put right.
    Nimbral::ShredderModel::finishInterrupted();

    // Without a tray the window is the only way back to the app, so closing
    // it quits; with one, closing only hides it.
    const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    QApplication::setQuitOnLastWindowClosed(!hasTray);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Nimbral/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    shell.setMainWindow(window);
    QObject::connect(&instance, &Nimbral::SingleInstance::activationRequested, &shell,
                     [&shell, window](std::optional<Nimbral::AppSection> section, const QVariantMap &platformData) {
                         Nimbral::WindowActivation::prepare(window, platformData);
                         shell.activate(section);
                         Nimbral::WindowActivation::finish(platformData);
                     });
    // A click on a notification opens the window on what it is about.
    Nimbral::NotificationManager::shared().setDefaultActionHandler([&shell](const QString &id) {
        shell.activate(Nimbral::AlertCenter::sectionFor(id));
    });
    // So is what a removal for good was ended in the middle of, once the
    // first frame is out: the start never waits on it.
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, &shell, [] { Nimbral::UnfinishedRemovals::finishSoon(); },
                         Qt::SingleShotConnection);
    else
        Nimbral::UnfinishedRemovals::finishSoon();
    if (window) {
        Nimbral::LaunchProbe::attach(window, started);
        // Owned by the window.
        new Nimbral::UnseenWindowFilter(window);
    }

    std::unique_ptr<Nimbral::TrayController> tray;
    if (hasTray)
        tray = std::make_unique<Nimbral::TrayController>(&engine);

    const int code = app.exec();
    // A removal under way ends its current item and its turn (its note
    // cleared) before the process does.
    Nimbral::WorkerPools::endTurnsForQuit();
    // A scan still under way reads what the process tears down as it ends;
    // one that does not finish soon is dropped with the process instead
    // (every setting is on disk as it changes).
    if (!Nimbral::WorkerPools::waitForWorkers(std::chrono::seconds(3))) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
