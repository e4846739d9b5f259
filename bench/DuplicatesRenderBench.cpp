// How long the duplicates screen takes to show a large result: 500 groups
// holding 10,000 files arrive from the scan, and the time runs until the
// first frame that shows them has been rendered (offscreen). Prints the
// median and the worst of several runs.

#include "DuplicatesViewModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

QList<Nimbral::DuplicateGroup> bigResult()
{
    QList<Nimbral::DuplicateGroup> groups;
    for (int g = 0; g < 500; ++g) {
        // qint64 avoids int overflow; group 0 is 4,001,000,000 bytes and group 499 is 8,000,000 +
        // 1,000,000 = 9,000,000.
        const qint64 size = qint64(4'000'000'000) / (g + 1) + 1'000'000;
        Nimbral::DuplicateGroup group{QUuid::createUuid(), size, {}, false};
        // 250 groups of 2 and 250 of 38 give 500 + 9,500 = 10,000 files.
        const int copies = g % 2 == 0 ? 2 : 38;
        for (int c = 0; c < copies; ++c) {
            const QString name = QStringLiteral("Holiday video %1.mov").arg(g);
            // Each copy sits under its own Round folder, so no two files in a group share a path.
            const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/user/Projects/Client %1/Round %2/").arg(g % 13).arg(c) + name);
            // The last flag is false for the first copy and true for every other.
            group.files.append({QUuid::createUuid(), url, name, size, QDateTime(), c != 0});
        }
        groups.append(group);
    }
    return groups;
}

double runOnce(QQmlEngine &engine, const QList<Nimbral::DuplicateGroup> &groups)
{
    // Shared so the scan lambda's copy keeps the promise alive; the promise stays unfinished until
    // the benchmark decides the result arrives.
    auto promise = std::make_shared<QPromise<Nimbral::DuplicateScanResult>>();
    Nimbral::DuplicatesViewModel::Services services = Nimbral::DuplicatesViewModel::defaultServices();
    services.scan = [promise](const QUrl &, qint64, Nimbral::ProgressCallback) {
        promise->start();
        return promise->future();
    };
    Nimbral::DuplicatesViewModel vm(services);

    QQuickWindow window;
    window.resize(1000, 700);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Nimbral/DuplicatesView.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"vm", QVariant::fromValue(&vm)}}));
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    vm.scan();
    QElapsedTimer settle;
    settle.start();
    // 300 ms lets the screen settle in its scanning state so that this work stays out of the timed
    // span.
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The result arrives now; the clock stops at the first frame after the
    // screen switched to the results.
    QElapsedTimer timer;
    bool shown = false;
    double ms = -1;
    // Only the first swap after the phase switch counts; later frames see ms already set.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (shown && ms < 0)
            ms = double(timer.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&vm, &Nimbral::DuplicatesViewModel::phaseChanged, &window, [&] {
        if (vm.phase() == Nimbral::DuplicatesViewModel::Phase::results) {
            shown = true;
            // Asks for a frame so a swap follows the switch even if nothing else requests one.
            window.update();
        }
    });
    timer.start();
    promise->addResult(Nimbral::DuplicateScanResult{groups, groups.size(), 0});
    promise->finish();
    // Gives up after 10 s; ms then stays -1 and that run sorts first among the times.
    while (ms < 0 && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Detaches the screen from the window before the window is destroyed at the end of the
    // function.
    root->setParentItem(nullptr);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QList<Nimbral::DuplicateGroup> groups = bigResult();
    std::vector<double> times;
    for (int i = 0; i < 9; ++i)
        times.push_back(runOnce(engine, groups));
    std::sort(times.begin(), times.end());
    // With nine runs the median is times[4], the fifth smallest.
    std::printf("500 groups / 10,000 files: result to first frame shown: median %.1f ms, worst %.1f ms (%zu runs)\n",
                times[times.size() / 2], times.back(), times.size());
    return 0;
}
