// Every screen of the main window after the window was resized a few times,
// on a real X server with a window manager, drawn by the software renderer
// (the app's own choice without a GPU) and by OpenGL: what the X server holds
// is what a full render draws (no copy left behind by a partial repaint), and
// both renderers draw the same screen.
#include "AppShell.h"
#include "AppState.h"
#include "FakeMetrics.h"
#include "FixtureTree.h"
#include "QmlTestHarness.h"
#include "RealDisplay.h"
#include "ScopedEnv.h"
#include "SidebarFooterModel.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTest>

#include <functional>
#include <iostream>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

bool inFreshProcess() { return qgetenv("NIMBRAL_FRESH_PROCESS") == "1"; }

const char *const kSections[] = {"dashboard",  "aiAdvisor", "cleanup",     "browser",     "mail",
                                 "photos",     "privacy",   "duplicates",  "largeFiles",  "diskMap",
                                 "adware",     "uninstaller", "startup",   "performance", "diagnostics",
                                 "maintenance", "shredder", "settings",    "help"};

// Grown, shrunk to the least size the window allows, grown again.
const QSize kSizes[] = {{1400, 900}, {1040, 680}, {1260, 820}};

// The frames of one run, in the sandbox of the test's own process: its
// children are told where, so two runs on one build never share them.
QString framesDir(const QString &backend)
{
    const QString root = inFreshProcess() ? qEnvironmentVariable("NIMBRAL_TEST_FRAMES")
                                          : TestEnvironment::outside() + QStringLiteral("/after-resize");
    return root + QLatin1Char('/') + backend;
}

QString frameName(const QString &screen, QSize size)
{
    return QStringLiteral("%1-%2x%3.png").arg(screen).arg(size.width()).arg(size.height());
}

// Counts the frames the window hands to the X server.
struct FrameCounter {
    QAtomicInt swapped = 0;
    QQuickWindow *window = nullptr;
    explicit FrameCounter(QQuickWindow *shown) : window(shown)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { swapped.fetchAndAddOrdered(1); },
                         Qt::DirectConnection);
    }
    // Until the scene has taken the window's size, animations and eased
    // changes are over and every change is drawn.
    bool waitForQuiet()
    {
        return waitUntil([this] { return window->contentItem()->size() == QSizeF(window->size()); }, Nimbral::Test::kHangGuardMs)
            && waitUntilStill(window);
    }
};

// Resizes the window as a user would and waits for the window manager to
// give it that size and a frame of that size to be shown.
bool resizeTo(QQuickWindow *window, FrameCounter &frames, QSize size)
{
    const int before = frames.swapped.loadAcquire();
    window->resize(size);
    return waitUntil([&] { return window->size() == size; }, 60'000)
        && waitUntil([&] { return frames.swapped.loadAcquire() > before; }, 60'000);
}

// What the X server holds for the window's client area: the frames as they
// were handed over, partial repaints and all. The window manager's frame is
// another window and the server draws no cursor into it, so nothing but the
// app's own pixels are read.
QImage serverCopy(QQuickWindow *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fullRender(QQuickWindow *window)
{
    return window->grabWindow().convertToFormat(QImage::Format_RGB32);
}

// A full render with every node of the scene placed again from the window's
// root: moving the root (and back) marks its transform changed, and a
// renderer then walks the whole scene again. What it drew before from a
// wrong placement it kept for a node is not drawn here.
QImage placedAfresh(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    root->setX(1);
    root->setX(0);
    return fullRender(window);
}

// Pixels that differ, and the box around them.
struct Difference {
    int pixels = 0;
    QRect box;
};

Difference exactDifference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((p[x] & 0xffffff) != (q[x] & 0xffffff)) {
                ++d.pixels;
                d.box |= QRect(x, y, 1, 1);
            }
    }
    return d;
}

std::ostream &operator<<(std::ostream &out, const Difference &d)
{
    return out << d.pixels << " pixels within (" << d.box.x() << "," << d.box.y() << " " << d.box.width() << "x"
               << d.box.height() << ")";
}

// Two renderers draw text differently (glyph shapes, antialiasing): frames
// are compared by the mean colour of each square block. A line of text moves
// a block's mean a little, here and there; a missing shadow moves a row of
// blocks along its card's edge, a missing or moved card a great many, far.
constexpr int kBlock = 16;
// Over this a block differs; text alone stays under it but for a few blocks
// apart from each other.
constexpr int kBlockTolerance = 12;
// Blocks differing side by side (a shadow's band), or one block differing
// this much, are no antialiasing.
constexpr int kSideBySide = 3;
constexpr int kBlockLimit = 20;

struct BlockDifference {
    int worst = 0;
    QPoint worstAt;
    int blocks = 0;      // over the tolerance
    int largestRun = 0;  // of those, the most joined side by side
    QRect run;
    bool differs() const { return worst > kBlockLimit || largestRun >= kSideBySide; }
};

QList<std::array<int, 3>> blockMeans(const QImage &image)
{
    const int columns = image.width() / kBlock;
    const int rows = image.height() / kBlock;
    QList<std::array<int, 3>> means(qsizetype(columns) * rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            std::array<int, 3> sum{0, 0, 0};
            for (int y = row * kBlock; y < (row + 1) * kBlock; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = column * kBlock; x < (column + 1) * kBlock; ++x) {
                    sum[0] += qRed(line[x]);
                    sum[1] += qGreen(line[x]);
                    sum[2] += qBlue(line[x]);
                }
            }
            for (int &channel : sum)
                channel /= kBlock * kBlock;
            means[qsizetype(row) * columns + column] = sum;
        }
    return means;
}

BlockDifference blockDifference(const QImage &a, const QImage &b)
{
    BlockDifference d;
    const QList<std::array<int, 3>> first = blockMeans(a);
    const QList<std::array<int, 3>> second = blockMeans(b);
    const int columns = a.width() / kBlock;
    std::vector<char> over(size_t(first.size()), 0);
    for (qsizetype i = 0; i < first.size(); ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(first[i][c] - second[i][c]));
        over[size_t(i)] = worst > kBlockTolerance;
        d.blocks += over[size_t(i)] ? 1 : 0;
        if (worst > d.worst) {
            d.worst = worst;
            d.worstAt = QPoint(int(i % columns) * kBlock, int(i / columns) * kBlock);
        }
    }
    // Groups of differing blocks touching side by side or corner to corner.
    std::vector<char> seen(size_t(first.size()), 0);
    for (qsizetype start = 0; start < first.size(); ++start) {
        if (!over[size_t(start)] || seen[size_t(start)])
            continue;
        QList<qsizetype> pending{start};
        seen[size_t(start)] = true;
        int size = 0;
        QRect box;
        while (!pending.isEmpty()) {
            const qsizetype i = pending.takeLast();
            const int column = int(i % columns);
            const int row = int(i / columns);
            ++size;
            box |= QRect(column * kBlock, row * kBlock, kBlock, kBlock);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = column + dx;
                    const qsizetype j = qsizetype(row + dy) * columns + x;
                    if (x >= 0 && x < columns && j >= 0 && j < first.size() && over[size_t(j)] && !seen[size_t(j)]) {
                        seen[size_t(j)] = true;
                        pending.append(j);
                    }
                }
        }
        if (size > d.largestRun) {
            d.largestRun = size;
            d.run = box;
        }
    }
    return d;
}

std::ostream &operator<<(std::ostream &out, const BlockDifference &d)
{
    return out << d.blocks << " blocks of " << kBlock << " px differ, " << d.largestRun
               << " of them side by side within (" << d.run.x() << "," << d.run.y() << " " << d.run.width() << "x"
               << d.run.height() << "); the most by " << d.worst << " at (" << d.worstAt.x() << "," << d.worstAt.y()
               << ")";
}

struct Screen {
    QString name;
    const char *section;
    // Brings the section to the state looked at.
    std::function<bool(QObject *vm)> setup;
};

QObject *screenModel(QQuickWindow *window)
{
    QQuickItem *detail = findNamed(window->contentItem(), QStringLiteral("detail"));
    auto *screen = detail ? detail->property("item").value<QQuickItem *>() : nullptr;
    return screen ? screen->property("vm").value<QObject *>() : nullptr;
}

std::vector<Screen> screens()
{
    std::vector<Screen> all;
    // A screen that reads the machine as it appears (the diagnostics' disks)
    // is looked at once it has: on a loaded machine a read still running
    // would change the screen between two looks.
    const auto loaded = [](QObject *vm) {
        return !vm || vm->metaObject()->indexOfProperty("isLoading") < 0
            || waitUntil([&] { return !vm->property("isLoading").toBool(); }, 60'000);
    };
    for (const char *section : kSections)
        all.push_back({QString::fromLatin1(section), section, loaded});
    // Cards with shadows, over the fixture's junk.
    all.push_back({QStringLiteral("cleanup-results"), "cleanup", [](QObject *vm) {
                       return vm && QMetaObject::invokeMethod(vm, "scan") && waitUntil([&] {
                                  return vm->property("phaseName").toString() == QLatin1String("results");
                              }, Nimbral::Test::kHangGuardMs);
                   }});
    return all;
}

void makeFixture()
{
    FixtureTree home(TestEnvironment::home());
    home.file(".cache/app-one/blob", 60'000);
    home.file(".cache/app-two/blob", 50'000);
    FixtureTree tmp(TestEnvironment::tmp());
    tmp.file("old-session/scratch", 8'000);
}

// The same figures in every process, so both renderers draw the same
// screen: the machine's own change from one run to the next.
SystemSnapshot fixedSample(double cpu)
{
    SystemSnapshot s;
    s.cpuUsage = cpu;
    s.perCoreUsage = {0.62, 0.1, 0.35, 0.2};
    // Total, used, by apps, wired, compressed, free.
    s.memory = MemoryBreakdown{8'000'000'000, 3'900'000'000, 2'400'000'000, 900'000'000, 600'000'000, 4'100'000'000};
    s.memoryPressure = 0.48;
    std::tie(s.diskTotal, s.diskFree) = std::pair{250'000'000'000LL, 120'400'000'000LL};
    return s;
}


// Each process has a sandbox of a random name, which the screens showing a
// folder of the home write out: written as one fixed name instead, so the
// two renderers are given the same text.
void showFixedSandboxName(QQuickItem *root)
{
    const QString sandbox = TestEnvironment::root();
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        pending.append(item->childItems());
        const QVariant text = item->property("text");
        if (text.typeId() == QMetaType::QString && text.toString().contains(sandbox))
            item->setProperty("text", text.toString().replace(sandbox, QStringLiteral("/tmp/nimbral-test-fixed")));
    }
}

// In a process of its own on a real display: every screen through the sizes,
// each frame saved; under the software renderer, what the X server holds
// checked against a full render of the scene.
void drawEveryScreen(const QString &backend)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    makeFixture();
    WarningCollector warnings;
    FakeMetrics figures({{412, QStringLiteral("firefox-esr"), 32.6, 1'240'000'000},
                         {77, QStringLiteral("gnome-shell"), 9.5, 420'000'000},
                         {1, QStringLiteral("systemd"), 0.2, 12'000'000}});
    for (double cpu : {0.21, 0.34, 0.28})
        figures.publish(fixedSample(cpu));
    ASSERT_TRUE(figures.publishAndWaitForProcesses(fixedSample(0.3)));

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    ASSERT_TRUE(window);
    FrameCounter frames(window);
    window->setPosition(0, 0);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed() && frames.swapped.loadAcquire() > 0; }, Nimbral::Test::kHangGuardMs));
    const QSGRendererInterface::GraphicsApi api = window->rendererInterface()->graphicsApi();
    const bool software = backend == QLatin1String("software");
    if (!software && api != QSGRendererInterface::OpenGL)
        GTEST_SKIP() << "OpenGL is not available on this display";
    ASSERT_EQ(api, software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    const QString dir = framesDir(backend);
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("NIMBRAL_TEST_FRAMES"));
    ASSERT_TRUE(QDir().mkpath(dir));
    QQuickItem *footer = findNamed(window->contentItem(), QStringLiteral("sidebarFooter"));
    ASSERT_TRUE(footer);
    footer->setProperty("figures", QVariant::fromValue(new SidebarFooterModel(figures.center, footer)));

    AppState &state = AppShell::instance().state();
    for (const Screen &screen : screens()) {
        SCOPED_TRACE(screen.name.toStdString());
        state.setSectionId(QString::fromLatin1(screen.section));
        ASSERT_TRUE(frames.waitForQuiet());
        QObject *vm = screenModel(window);
        // The screens with live figures show the fixed ones.
        if (vm && vm->metaObject()->indexOfProperty("appState") >= 0)
            vm->setProperty("appState", QVariant::fromValue(figures.state.get()));
        ASSERT_TRUE(screen.setup(vm));
        showFixedSandboxName(window->contentItem());
        for (const QSize size : kSizes) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            ASSERT_TRUE(resizeTo(window, frames, size)) << "the window manager gives the window its size";
            ASSERT_TRUE(frames.waitForQuiet());
            const QImage full = fullRender(window);
            full.save(dir + QLatin1Char('/') + frameName(screen.name, size));
            if (!software)
                continue;
            // Placed afresh, every node is drawn where the scene puts it: a
            // shadow drawn elsewhere after its item changed size shows here.
            const QImage placed = placedAfresh(window);
            const Difference misplaced = exactDifference(full, placed);
            EXPECT_EQ(misplaced.pixels, 0) << "every node is drawn where the scene places it; differing: "
                                           << misplaced;
            // What the server holds: what partial repaints left. A frame on
            // its way when the server was read is no leftover, so a look
            // that differs is taken again; a leftover stays.
            QImage server = serverCopy(window);
            QImage now = fullRender(window);
            Difference left = exactDifference(server, now);
            for (int again = 0; again < 2 && left.pixels != 0; ++again) {
                frames.waitForQuiet();
                server = serverCopy(window);
                now = fullRender(window);
                left = exactDifference(server, now);
            }
            if (misplaced.pixels != 0 || left.pixels != 0) {
                placed.save(dir + QLatin1Char('/') + frameName(screen.name + QStringLiteral("-placed"), size));
                server.save(dir + QLatin1Char('/') + frameName(screen.name + QStringLiteral("-server"), size));
            }
            EXPECT_EQ(left.pixels, 0) << "the X server shows what a full render draws; differing: " << left;
        }
        // Each screen takes long on a loaded machine: said as it is done, so
        // the caller's hang guard hears the run going on.
        std::cout << "drawn: " << screen.name.toStdString() << std::endl;
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(EveryScreenAfterResizeTest, EveryScreenIsDrawnWholeAndAlikeByBothRenderers)
{
    if (const auto tool = missingDisplayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it)";
    if (inFreshProcess()) {
        drawEveryScreen(QString::fromUtf8(qgetenv("NIMBRAL_TEST_BACKEND")));
        return;
    }
    const QByteArray frames = QFile::encodeName(TestEnvironment::outside() + QStringLiteral("/after-resize"));
    ScopedEnv framesRoot("NIMBRAL_TEST_FRAMES", frames.constData());
    for (const char *backend : {"software", "opengl"}) {
        const bool software = QByteArray(backend) == "software";
        ScopedEnv name("NIMBRAL_TEST_BACKEND", backend);
        ScopedEnv rhi("QSG_RHI_BACKEND", software ? nullptr : "opengl");
        // Shader caches written to the sandbox home would be junk to the
        // scan of one renderer only.
        ScopedEnv mesaCache("MESA_SHADER_CACHE_DISABLE", "true");
        ScopedEnv qtCache("QT_DISABLE_SHADER_DISK_CACHE", "1");
        rerunOnRealDisplay(software);
        if (::testing::Test::HasFailure() || ::testing::Test::IsSkipped())
            return;
    }
    // The same screen at the same size, drawn by each renderer.
    for (const Screen &screen : screens())
        for (const QSize size : kSizes) {
            SCOPED_TRACE((screen.name + frameName(QString(), size)).toStdString());
            const QString name = frameName(screen.name, size);
            const QImage software(framesDir(QStringLiteral("software")) + QLatin1Char('/') + name);
            const QImage opengl(framesDir(QStringLiteral("opengl")) + QLatin1Char('/') + name);
            ASSERT_FALSE(software.isNull());
            ASSERT_EQ(opengl.size(), software.size());
            const BlockDifference d = blockDifference(software.convertToFormat(QImage::Format_RGB32),
                                                      opengl.convertToFormat(QImage::Format_RGB32));
            EXPECT_FALSE(d.differs()) << "both renderers draw the same screen: " << d;
        }
}

} // namespace
} // namespace Nimbral
