#pragma once

#include <QAbstractItemModelTester>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
namespace Nimbral {
struct SystemSnapshot;
}
class QQuickItem;
class QQuickWindow;
class QSignalSpy;

namespace Nimbral::Test {

// What a list model announced since the last `take`: "row:role" for every
// changed role of a row ("row:*" when no roles were named), "insert a-b",
// "remove a-b", "reset" and "layout". Qt's model tester checks every
// announcement on the way and stops the test at the first broken one.
class ModelChanges : public QObject {
    Q_OBJECT

public:
    explicit ModelChanges(QAbstractItemModel *model);
    ~ModelChanges() override;

    // The announcements so far, sorted, and forgets them.
    QStringList take();

private:
    QAbstractItemModel *m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QStringList m_changes;
};

// The notify signals of an object's properties that were emitted since the
// last `take`, by signal name.
class NotifyRecorder {
public:
    explicit NotifyRecorder(QObject *object);
    ~NotifyRecorder();

    // The names of the signals emitted so far, sorted, and forgets them.
    QStringList take();

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Every animation and timer in the visual tree under `root` (delegates of
// views included) and which of them started since the last `take`, each
// named by the object names of the items it sits in ("gauge-0/ring").
class AnimationWatch : public QObject {
    Q_OBJECT

public:
    explicit AnimationWatch(QQuickItem *root);

    // The names of the animations started so far, sorted (one entry per
    // start), and forgets them. A name inside one of the `places` ("gauge-0"
    // for "gauge-0/ring/arc") is given as that place, so a test need not
    // know how a component is built inside.
    QStringList take(const QStringList &places = {});
    // Whether any of them runs now.
    bool anyRunning() const;
    // How many animations and timers are watched.
    int size() const { return int(m_watched.size()); }

    static QString nameOf(const QObject *object);

private slots:
    void runningChanged();

private:
    QList<QPointer<QObject>> m_watched;
    QStringList m_started;
};

// Frames the window swapped since the last `take`.
class FrameCounter : public QObject {
    Q_OBJECT

public:
    explicit FrameCounter(QQuickWindow *window);
    int take();

private:
    QAtomicInt m_frames;
};

struct Scene;
class FakeMetrics;

// One sample for `expectAnimationsPerSample`: how it differs from the one
// before, and the animations it must start, by place (see `take`).
struct SampleStep {
    const char *name;
    std::function<void(SystemSnapshot &)> change;
    QStringList started;
};

// For a screen shown in `scene` whose figures come from `metrics`, which has
// already published `sample`: publishes each step's sample in turn and
// expects exactly its animations to start. Then, with the histories full of
// one sample, expects a repeated sample to start nothing and draw no frame.
void expectAnimationsPerSample(Scene &scene, FakeMetrics &metrics, SystemSnapshot sample,
                               const QList<SampleStep> &steps);

} // namespace Nimbral::Test
