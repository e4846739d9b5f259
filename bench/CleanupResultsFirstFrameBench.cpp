// Smart Cleanup with a large result: the time from a finished scan of
// 20,000 items to the first frame of the results, drawn offscreen (one
// category of 20,000 expanded, the rest spread over six more).
//   QT_QPA_PLATFORM=offscreen CleanupResultsFirstFrameBench
#include "CleanupViewModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <memory>

// Links the app's statically built QML module so that the qrc:/Nimbral paths and the Nimbral
// import resolve without a plugin on disk.
Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

using namespace Nimbral;

constexpr int kItems = 20'000;

// A scanner that answers at once with the prepared categories.
class ReadyScanner final : public DiskScanning {
public:
    // Filled once before the timed loop; every scan call hands back a copy of it.
    QList<CleanupCategory> result;
    QFuture<QList<CleanupCategory>> scan(const QList<CleanupKind> &, ProgressCallback) override
    {
        // Because the future is already finished, the timed span covers the view model taking in
        // the result and the screen drawing it, not any file walking.
        return QtFuture::makeReadyFuture(result);
    }
};

QList<CleanupCategory> bigResult()
{
    QList<CleanupCategory> categories;
    int made = 0;
    for (CleanupKind kind : allCleanupKinds()) {
        // The userCaches kind gets 20,000 - 6 * 50 = 19,700 items and every other kind 50, so the
        // six other kinds bring the total to exactly kItems.
        const int count = kind == CleanupKind::userCaches ? kItems - 6 * 50 : 50;
        CleanupCategory category{QUuid::createUuid(), kind, {}, false};
        // `made` runs across all categories, so names, paths and sizes never repeat between
        // categories.
        for (int i = 0; i < count; ++i, ++made) {
            const QString name = QStringLiteral("cache-folder-%1-with-a-long-name").arg(made);
            // Sizes grow 512 bytes per item, from 4096 for item 0 to 4096 + 19,999 * 512 for the
            // last; the final flag is false only for downloads.
            category.items.append({QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/home/u/.cache/") + name),
                                   name, 4096 + qint64(made) * 512, kind != CleanupKind::downloads});
        }
        categories.append(std::move(category));
    }
    return categories;
}

void BM_ScanResultToFirstFrame(benchmark::State &state)
{
    auto scanner = std::make_shared<ReadyScanner>();
    scanner->result = bigResult();
    // One engine serves every iteration, while the view model, window and screen are rebuilt each
    // time so no expanded or loaded state carries over.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    for (auto _ : state) {
        CleanupViewModel vm(scanner, {});
        QQuickWindow window;
        window.resize(980, 700);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Nimbral/CleanupView.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"vm", QVariant::fromValue(&vm)}}));
        auto *screen = qobject_cast<QQuickItem *>(object.get());
        if (!screen) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(980, 700));
        window.show();
        // Draws the empty screen once before the clock starts, so showing the window and the first
        // render are not counted.
        window.grabWindow();

        QElapsedTimer timer;
        timer.start();
        vm.scan();
        // The ready future's result reaches the view model through queued events, so the loop
        // spins until the phase reaches results.
        while (vm.phase() != CleanupViewModel::Phase::results)
            QCoreApplication::processEvents();
        vm.toggleExpanded(vm.categories().at(0).id);
        const QImage frame = window.grabWindow();
        // Google Benchmark reports only this manual time, set by UseManualTime below, and ignores
        // the setup outside the timer.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(frame.constBits());
        // 60 rows can only be reached if the opened category is the 19,700-item one and not one of
        // 50 items.
        if (vm.rows()->rowCount() < 60)
            state.SkipWithError("the big category did not open");
        object.reset();
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_ScanResultToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The screen links the application state, which reads the settings:
    // keep them away from the real home.
    QTemporaryDir home;
    // Both must happen before QApplication is built: the temporary HOME and the unset XDG
    // variables make every settings path fall under the throwaway folder.
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    // Keeps a platform the caller chose and falls back to offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Runs after QApplication so Qt has already taken its own options out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
