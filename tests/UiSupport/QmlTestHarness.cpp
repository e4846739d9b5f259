/*
 * Builds the Qt Quick scenes that tests look at: a QML snippet or a module screen in a window of
 * its own, or the app's main window. It then reads them back as shown texts and their drawn areas,
 * named items, grabbed images, label contrast and ring pixels, and it tells whether animations and
 * pending redraws have settled. WarningCollector sends Qt's warnings into one shared list while it
 * lives, and a gtest listener forgets kept removal outcomes before each case. showScreen builds on
 * showSnippet, the waits build on noAnimationRunning and isStill through waitUntil, and
 * labelContrasts grabs the window twice, with and without the labels.
 */
#include "QmlTestHarness.h"

#include "AccessibleItems.h"
#include "AppFonts.h"
#include "AppShell.h"
#include "KeptRun.h"
#include "Theme.h"
#include "WaitUntil.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <private/qabstractanimationjob_p.h>
#include <private/qquickwindow_p.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Links in the module's static QML plugin, so `import Nimbral` resolves without a plugin on disk.
Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

// Removals outlive screens and keep their outcomes for the process; a case
// run after another in one program starts without the other's.
class ForgetKeptRuns : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { Nimbral::KeptRun::forgetAll(); }
};

// This runs during static initialisation, so the listener is in place before any case starts.
// gtest owns appended listeners and deletes them.
const bool g_forgetsKeptRuns = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetKeptRuns);
    return true;
}();

} // namespace

namespace Nimbral::Test {

namespace {
QMutex g_mutex;
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info messages go unrecorded. Warnings, critical and fatal messages are kept, under
    // the mutex because other threads can log too.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QMutexLocker lock(&g_mutex);
    g_warnings.append(message);
}
} // namespace

WarningCollector::WarningCollector()
{
    QMutexLocker lock(&g_mutex);
    // Clearing the shared list here makes `warnings` report only the messages logged since this
    // collector was made. The destructor puts the earlier handler back.
    g_warnings.clear();
    m_previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector() { qInstallMessageHandler(m_previous); }

QStringList WarningCollector::warnings() const
{
    QMutexLocker lock(&g_mutex);
    return g_warnings;
}

std::unique_ptr<QQmlEngine> makeEngine()
{
    // The tree a screen reader meets in the app.
    AccessibleItems::install();
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    return engine;
}

Scene showSnippet(const QString &qml, int width, int height)
{
    Scene scene;
    scene.engine = makeEngine();
    scene.window = std::make_unique<QQuickWindow>();
    scene.window->resize(width, height);
    scene.window->setColor(Qt::black);
    // The built-in controls in the theme's colours, as the main window has them.
    Theme::applyControlPalette(scene.window.get(), Theme::current());
    QQmlComponent component(scene.engine.get());
    // The two imports are prepended, so a snippet needs only its body. The URL places it in the
    // module's folder, which relative names then resolve against.
    component.setData(QStringLiteral("import QtQuick\nimport Nimbral\n").toUtf8() + qml.toUtf8(),
                      QUrl(QStringLiteral("qrc:/Nimbral/TestSnippet.qml")));
    QObject *object = component.create();
    if (!object) {
        scene.errors = component.errorString();
        return scene;
    }
    scene.root = qobject_cast<QQuickItem *>(object);
    if (!scene.root) {
        // An object that is not an item cannot be placed in the window, so it is deleted and the
        // reason is returned in `errors`.
        delete object;
        scene.errors = QStringLiteral("not an item");
        return scene;
    }
    // C++ ownership keeps the JavaScript collector from deleting the root. The window is its
    // QObject parent and deletes it, and Scene owns the window.
    QQmlEngine::setObjectOwnership(scene.root, QQmlEngine::CppOwnership);
    scene.root->setParent(scene.window.get());
    scene.root->setParentItem(scene.window->contentItem());
    scene.window->show();
    return scene;
}

Scene showScreen(const QString &file, const QVariantMap &initialProperties, int width, int height)
{
    // The screen sits on the app's background, filling the window.
    Scene scene = showSnippet(QStringLiteral("WindowBackground { anchors.fill: parent }"), width, height);
    // When the snippet fails, its errors are passed on unchanged.
    if (!scene.root)
        return scene;
    QQmlComponent component(scene.engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/") + file));
    // Qt 6.4 crashes when a component that failed to compile is created.
    if (component.isError()) {
        // A null root marks the failure, while the background stays owned by the window.
        scene.root = nullptr;
        scene.errors = component.errorString();
        return scene;
    }
    QObject *object = component.createWithInitialProperties(initialProperties);
    auto *screen = qobject_cast<QQuickItem *>(object);
    if (!screen) {
        delete object;
        // A failed creation may leave no component error. In that case the object simply was not
        // an item.
        scene.errors = component.isError() ? component.errorString() : QStringLiteral("not an item");
        return scene;
    }
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    screen->setParent(scene.root);
    screen->setParentItem(scene.root);
    screen->setSize(QSizeF(width, height));
    // From here the scene's root is the screen itself, and the background stays behind it as its
    // parent.
    scene.root = screen;
    return scene;
}

QImage grab(QQuickWindow *window, const QString &saveAs)
{
    // Let pending polish and animations settle for a few frames.
    for (int i = 0; i < 5; ++i) {
        // Each round handles pending events and asks for another frame, five rounds in all, before
        // the image is taken.
        QCoreApplication::processEvents();
        window->update();
    }
    QImage image = window->grabWindow();
    if (!saveAs.isEmpty()) {
        QDir().mkpath(QStringLiteral(NIMBRAL_SCREENSHOT_DIR));
        // The image is returned whether or not it was saved.
        image.save(QStringLiteral(NIMBRAL_SCREENSHOT_DIR "/") + saveAs);
    }
    return image;
}

bool noAnimationRunning()
{
    // Animations of Qt Quick run on the animation timer of the thread that
    // started them: this one.
    QQmlAnimationTimer *timer = QQmlAnimationTimer::instance(false);
    // instance(false) creates no timer, so having none means no animation was started on this
    // thread. A pending start counts as running, so an animation started just now is not missed.
    return !timer || (timer->runningAnimationCount() == 0 && !timer->hasStartAnimationPending());
}

bool waitForAnimations(int ms)
{
    // A change made just now starts its animations once its events are seen.
    QCoreApplication::processEvents();
    return waitUntil(noAnimationRunning, ms);
}

bool isStill(QQuickWindow *window)
{
    // A changed item stays on the dirty list until a frame takes it.
    const QQuickWindowPrivate *d = QQuickWindowPrivate::get(window);
    // A window is still only when no animation runs, no item waits for a frame and none waits for
    // polish, so a change that is made but not yet drawn counts as motion.
    return noAnimationRunning() && !d->dirtyItemList && d->itemsToPolish.isEmpty();
}

bool waitUntilStill(QQuickWindow *window, int ms)
{
    QCoreApplication::processEvents();
    return waitUntil([window] { return isStill(window); }, ms);
}

// The filter is parented to the window, so it goes with it. The base eventFilter result is
// returned, so update requests still reach the window.
UpdateRequests::UpdateRequests(QWindow *window) : QObject(window) { window->installEventFilter(this); }

bool UpdateRequests::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest)
        ++m_count;
    return QObject::eventFilter(watched, event);
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine)
{
    AppShell &shell = AppShell::instance();
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Nimbral/Main.qml")));
    // The first root object is used. If loading failed or that object is not a window, null is
    // returned and the shell is given no window.
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (window)
        shell.setMainWindow(window);
    return window;
}

QStringList shownTexts(QQuickItem *root)
{
    QStringList texts;
    // An invisible item hides its whole subtree. Any item with a non-empty `text` property counts,
    // not only Text items, in child order, depth first.
    if (!root->isVisible())
        return texts;
    const QString text = root->property("text").toString();
    if (!text.isEmpty())
        texts.append(text);
    for (QQuickItem *child : root->childItems())
        texts.append(shownTexts(child));
    return texts;
}

QList<std::pair<QString, QRectF>> shownTextAreas(QQuickItem *root)
{
    QList<std::pair<QString, QRectF>> found;
    // Unlike shownTexts, an item at zero opacity is left out together with everything under it.
    if (!root->isVisible() || root->opacity() <= 0)
        return found;
    if (root->inherits("QQuickText") && !root->property("text").toString().isEmpty()) {
        // Where the lines are drawn: as wide as the longest, placed by the alignment.
        const qreal height = std::max(root->height(), root->property("contentHeight").toReal());
        const qreal width = std::min(root->width(), root->property("contentWidth").toReal());
        const int align = root->property("effectiveHorizontalAlignment").toInt();
        // For a 200-wide, right-aligned Text whose content is 80 wide, the width is 80 and x = 200
        // − 80 = 120. The height takes the larger value, so lines that overflow are still covered.
        const qreal x = align == Qt::AlignRight ? root->width() - width
                        : align == Qt::AlignHCenter ? (root->width() - width) / 2
                                                    : 0;
        found.append({root->property("text").toString(), root->mapRectToScene(QRectF(x, 0, width, height))});
    }
    for (QQuickItem *child : root->childItems())
        found.append(shownTextAreas(child));
    return found;
}

QList<QUrl> moduleQmlFiles()
{
    QList<QUrl> files;
    QDirIterator it(QStringLiteral(":/Nimbral"), {QStringLiteral("*.qml")}, QDir::Files);
    while (it.hasNext())
        files.append(QUrl(QStringLiteral("qrc") + it.next()));
    // The directory listing has no fixed order, so files are sorted by path to keep a stable order
    // across runs.
    std::sort(files.begin(), files.end(), [](const QUrl &a, const QUrl &b) { return a.path() < b.path(); });
    return files;
}

QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    // The search is breadth first, so the shallowest match wins, and among items at the same depth
    // the earlier child wins.
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    // Collects every match, the root included, depth first in child order.
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += itemsNamed(child, name);
    return found;
}

namespace {

double weakestBandContrast(const QImage &withLabel, const QImage &without, const QRect &area)
{
    constexpr int band = 12;
    double weakest = 21.0;
    bool any = false;
    // The area is cut into columns 12 pixels wide; a 30-wide area gives columns of 12, 12 and 6.
    // In each column the best contrast among pixels the label changed counts, and the weakest
    // column is returned.
    for (int left = area.left(); left <= area.right(); left += band) {
        double best = 0.0;
        for (int x = left; x < std::min(left + band, area.right() + 1); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const QColor label = withLabel.pixelColor(x, y);
                const QColor behind = without.pixelColor(x, y);
                const int moved = std::abs(label.red() - behind.red()) + std::abs(label.green() - behind.green())
                                  + std::abs(label.blue() - behind.blue());
                // Only pixels the label changed by more than 24 in summed channel difference
                // count. Columns the label leaves untouched are skipped, and if no column counts,
                // the result is 0.
                if (moved > 24)
                    best = std::max(best, Theme::contrast(label, behind));
            }
        }
        if (best > 0.0) {
            weakest = std::min(weakest, best);
            any = true;
        }
    }
    return any ? weakest : 0.0;
}

} // namespace

QList<double> labelContrasts(QQuickWindow *window, const QList<QQuickItem *> &labels, const QString &saveAs)
{
    const QImage withLabels = grab(window, saveAs);
    QList<qreal> opacities;
    for (QQuickItem *label : labels) {
        opacities.append(label->opacity());
        // Zero opacity hides a label but keeps the layout, so the second grab shows exactly what
        // lies behind it.
        label->setOpacity(0.0);
    }
    const QImage without = grab(window);
    QList<double> figures;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QQuickItem *label = labels.at(i);
        const QRect area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()))
                               .toAlignedRect()
                               .intersected(withLabels.rect());
        figures.append(area.isEmpty() ? 0.0 : weakestBandContrast(withLabels, without, area));
        label->setOpacity(opacities.at(i));
    }
    return figures;
}

int ringPixels(const QImage &image, QQuickItem *item, const QColor &ring)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The box reaches 6 pixels beyond the item on each side, clipped to the image. A pixel counts
    // when its summed channel difference from `ring` is under 60, and the item's own pixels count
    // too.
    const QRect outer = box.adjusted(-6, -6, 6, 6).toAlignedRect().intersected(image.rect());
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 60)
                ++count;
        }
    }
    return count;
}

} // namespace Nimbral::Test
