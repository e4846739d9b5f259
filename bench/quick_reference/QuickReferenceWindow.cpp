// A bare Qt Quick window: one Window with one Text, the size of the app's
// main window. With --tick it shows a number that changes every two seconds,
// the least a live monitor has to draw. It reports its first frame like the
// app's launch probe does ("first-frame-ms", since main, and "wall-ms", the
// wall clock), so a script times both from the same outside start.
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

namespace {
const char *const kWindow = R"(
import QtQuick
Window {
    id: root
    width: 1180
    height: 780
    visible: true
    property int figure: 0
    Text {
        anchors.centerIn: parent
        text: root.figure
        font.pixelSize: 24
    }
    Timer {
        interval: 2000
        repeat: true
        running: %1
        onTriggered: root.figure = (root.figure + 7) % 100
    }
}
)";
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer started;
    started.start();
    QGuiApplication app(argc, argv);
    const bool tick = app.arguments().contains(QStringLiteral("--tick"));
    const bool quit = app.arguments().contains(QStringLiteral("--quit"));

    QQmlApplicationEngine engine;
    engine.loadData(QString::fromLatin1(kWindow).arg(tick ? QStringLiteral("true") : QStringLiteral("false")).toUtf8());
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    bool reported = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (reported)
            return;
        reported = true;
        std::fprintf(stderr, "reference first-frame-ms=%.1f wall-ms=%lld\n", double(started.nsecsElapsed()) / 1e6,
                     QDateTime::currentMSecsSinceEpoch());
        std::fflush(stderr);
        if (quit)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    return app.exec();
}
