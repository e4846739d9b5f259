#pragma once

#include "WaitUntil.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <utility>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace Nimbral::Test {

// Collects every warning printed while it lives (QML, JavaScript and Qt's
// own), so a test can fail on any of them.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    QStringList warnings() const;
    QString joined() const { return warnings().join(QLatin1Char('\n')); }

private:
    QtMessageHandler m_previous;
};

// An engine set up like the app's, with the module importable.
std::unique_ptr<QQmlEngine> makeEngine();

// Builds a small QML snippet (with "import Nimbral" added) into an item shown
// in an offscreen window of the given size.
struct Scene {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;
    QString errors;
};
Scene showSnippet(const QString &qml, int width, int height);

// Loads one QML file of the module (for example "CleanupView.qml") over the
// painted window background, in an offscreen window of the given size. The
// initial properties are set before the view completes, so a test can hand a
// screen its fake view model as "vm". Theme and language are whatever the
// settings say when it is called.
Scene showScreen(const QString &file, const QVariantMap &initialProperties = {},
                 int width = 900, int height = 640);

// Grabs the window after it rendered; also saves it under the screenshot
// folder when a name is given.
QImage grab(QQuickWindow *window, const QString &saveAs = {});

// Whether no animation of Qt Quick runs now, nor is about to start.
bool noAnimationRunning();

// Runs the event loop until no animation runs (eased changes, fades,
// transitions; a spinner that turns for ever never ends, so this is for
// screens without one); false when they still run after `ms`. A screenshot
// or a check of what is shown waits for this, never for a time.
bool waitForAnimations(int ms = kHangGuardMs);

// As `waitForAnimations`, and until the window has drawn every change made
// to its items: after it, a frame not yet counted is one no change asks for.
// The window must be one that draws (shown, not held back). The bound only
// guards a hang.
bool waitUntilStill(QQuickWindow *window, int ms = kHangGuardMs);
// Whether no animation runs and the window has drawn every change made to
// its items, now.
bool isStill(QQuickWindow *window);

// Counts the frames a window asks for (its update requests), drawn or not.
// Made after a filter that holds such requests back, it sees them first.
class UpdateRequests : public QObject {
public:
    explicit UpdateRequests(QWindow *window);
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
};

// The first item named `name` under `root`, nearest first (breadth-first over
// the visual children, so items a view creates late are found too).
QQuickItem *findNamed(QQuickItem *root, const QString &name);

// Every item of that object name in the visual tree below `root`, the rows
// of list views included (they have no QObject parent to find them by).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name);

// The main window as the app opens it, loaded into `engine` and handed to
// the shell; null when it does not load.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine);

// The texts of every shown item under `root`, depth first.
QStringList shownTexts(QQuickItem *root);

// Every shown text under `root` (a zero opacity hides too) with the area
// its lines really take in the scene, wrapped lines included.
QList<std::pair<QString, QRectF>> shownTextAreas(QQuickItem *root);

// The QML files of the module, as resource URLs.
QList<QUrl> moduleQmlFiles();

// How well each label reads on what is drawn behind it, the weakest along
// it: the window is grabbed with the labels and with them hidden (they are
// shown again after), the label's area cut into narrow bands, and in each
// band the label pixel that stands out most from the pixel behind it counts
// (the core of a stroke). A label that reads at one end of a gradient and
// not at the other gets the other end's figure; 0 for a label not drawn.
QList<double> labelContrasts(QQuickWindow *window, const QList<QQuickItem *> &labels, const QString &saveAs = {});

// Pixels of a focus ring's colour on and just around an item.
int ringPixels(const QImage &image, QQuickItem *item, const QColor &ring);

} // namespace Nimbral::Test
