/*
 * Records what a model, an object's properties, the animations under a Qt Quick item and a
 * window's frames announce, and hands it over through `take` as a sorted list or a count,
 * forgetting it, so a test can compare one change's effects with an expected list. ModelChanges
 * turns model signals into short strings while Qt's model tester checks them. NotifyRecorder keeps
 * one spy per distinct notify signal. AnimationWatch connects to each animation's running signal.
 * expectAnimationsPerSample feeds FakeMetrics samples into a Scene and waits until the window is
 * still before each `take`, so no effect of one sample leaks into the next.
 */
#include "LiveChanges.h"

#include "FakeMetrics.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QMetaProperty>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace Nimbral::Test {

// The tester connects to the model in its own constructor, before the connections below, so it
// checks each signal before it is recorded here.
ModelChanges::ModelChanges(QAbstractItemModel *model)
    : m_model(model),
      m_tester(std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal))
{
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // Roles are named as the model names them. A role missing from `roleNames` gives
                // an empty name, as in "3:".
                const QHash<int, QByteArray> names = m_model->roleNames();
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    // For rows 2 to 3 with no roles named, this gives "2:*" and "3:*". With roles
                    // named "value" and "label" it gives "2:value", "2:label", "3:value" and
                    // "3:label".
                    if (roles.isEmpty())
                        m_changes << QStringLiteral("%1:*").arg(row);
                    for (int role : roles)
                        m_changes << QStringLiteral("%1:%2").arg(row).arg(QString::fromUtf8(names.value(role)));
                }
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { m_changes << QStringLiteral("insert %1-%2").arg(first).arg(last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { m_changes << QStringLiteral("remove %1-%2").arg(first).arg(last); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
        m_changes << QStringLiteral("move %1-%2 to %3").arg(first).arg(last).arg(to);
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_changes << QStringLiteral("reset"); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_changes << QStringLiteral("layout"); });
}

ModelChanges::~ModelChanges() = default;

QStringList ModelChanges::take()
{
    // Sorting makes the order of announcements within one take irrelevant. The sort is by string,
    // so "10:value" comes before "2:value".
    QStringList changes = std::exchange(m_changes, {});
    changes.sort();
    return changes;
}

NotifyRecorder::NotifyRecorder(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    QSet<int> seen;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaMethod notify = meta->property(i).notifySignal();
        // Properties can share one notify signal, so each signal gets one spy and appears once in
        // `take`, however many properties it serves.
        if (!notify.isValid() || seen.contains(notify.methodIndex()))
            continue;
        seen.insert(notify.methodIndex());
        m_spies.push_back(std::make_unique<QSignalSpy>(object, notify));
    }
}

NotifyRecorder::~NotifyRecorder() = default;

QStringList NotifyRecorder::take()
{
    QStringList names;
    for (const auto &spy : m_spies) {
        if (!spy->isEmpty())
            names << QString::fromLatin1(spy->signal().mid(0, spy->signal().indexOf('(')));
        // Every spy is cleared, emitted or not, so the next take covers only what came after this
        // one.
        spy->clear();
    }
    names.sort();
    return names;
}

namespace {
bool isAnimation(const QObject *object)
{
    return object->inherits("QQuickAbstractAnimation") || object->inherits("QQmlTimer");
}

void collect(QQuickItem *item, QSet<QObject *> &found)
{
    // A Behavior makes its animation on the first change it sees: make it now.
    for (QObject *child : item->findChildren<QObject *>()) {
        // Without this, the animation that a Behavior makes on its first change would not exist
        // yet and could not be watched.
        if (child->inherits("QQuickBehavior"))
            qmlExecuteDeferred(child);
    }
    // findChildren searches the whole object subtree, so an animation found here can also turn up
    // again from a child item's call. The set keeps it once.
    for (QObject *child : item->findChildren<QObject *>()) {
        // The parts of a group run when the group does.
        if (isAnimation(child) && !(child->parent() && child->parent()->inherits("QQuickAnimationGroup")))
            found.insert(child);
    }
    for (QQuickItem *child : item->childItems())
        collect(child, found);
}
} // namespace

AnimationWatch::AnimationWatch(QQuickItem *root)
{
    QSet<QObject *> found;
    collect(root, found);
    const int slot = metaObject()->indexOfSlot("runningChanged()");
    for (QObject *animation : std::as_const(found)) {
        // runningChanged(bool) is preferred. The no-argument form is the fallback, and one slot
        // serves both because a slot may take fewer arguments than its signal.
        const int signal = animation->metaObject()->indexOfSignal("runningChanged(bool)") >= 0
                               ? animation->metaObject()->indexOfSignal("runningChanged(bool)")
                               : animation->metaObject()->indexOfSignal("runningChanged()");
        if (signal < 0)
            continue;
        QMetaObject::connect(animation, signal, this, slot);
        // Kept through QPointer so that anyRunning skips animations deleted since then, such as
        // those of a delegate that went away.
        m_watched.append(animation);
    }
}

QString AnimationWatch::nameOf(const QObject *object)
{
    // Up the object tree to the item it belongs to, then up the visual tree.
    const QObject *o = object;
    // For example, an animation inside item "ring", which sits in "gauge-0" under unnamed items,
    // gives "gauge-0/ring". Unnamed items add nothing, and an object with no item above it gives
    // an empty name.
    while (o && !qobject_cast<const QQuickItem *>(o))
        o = o->parent();
    QStringList names;
    for (auto *item = qobject_cast<const QQuickItem *>(o); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            names.prepend(item->objectName());
    }
    return names.join(u'/');
}

void AnimationWatch::runningChanged()
{
    QObject *animation = sender();
    // A stop also emits the signal, but running is false by then, so only starts are recorded.
    // Each start adds one entry.
    if (animation && animation->property("running").toBool())
        m_started << nameOf(animation);
}

QStringList AnimationWatch::take(const QStringList &places)
{
    QStringList started = std::exchange(m_started, {});
    for (QString &name : started) {
        QString place;
        for (const QString &p : places) {
            // The longest matching place wins. With places "gauge" and "gauge/ring",
            // "gauge/ring/arc" becomes "gauge/ring". A match must end at a slash, so "gauge-0"
            // does not take "gauge-01/x".
            if ((name == p || name.startsWith(p + u'/')) && p.size() > place.size())
                place = p;
        }
        if (!place.isEmpty())
            name = place;
    }
    started.sort();
    return started;
}

bool AnimationWatch::anyRunning() const
{
    for (const QPointer<QObject> &animation : m_watched) {
        if (animation && animation->property("running").toBool())
            return true;
    }
    return false;
}

FrameCounter::FrameCounter(QQuickWindow *window)
{
    // Swapped on the render thread.
    connect(window, &QQuickWindow::frameSwapped, this, [this] { m_frames.fetchAndAddRelaxed(1); }, Qt::DirectConnection);
}

// The count is read and zeroed in one step, so a frame swapped between the two is never lost.
int FrameCounter::take() { return m_frames.fetchAndStoreRelaxed(0); }

void expectAnimationsPerSample(Scene &scene, FakeMetrics &metrics, SystemSnapshot sample,
                               const QList<SampleStep> &steps)
{
    AnimationWatch animations(scene.root);
    // The tree must hold at least one animation, so an empty screen cannot pass trivially. The
    // starts of the first figures are waited out and then dropped.
    ASSERT_GT(animations.size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !animations.anyRunning(); }, Nimbral::Test::kHangGuardMs)) << "the first figures settle";
    animations.take();
    FrameCounter frames(scene.window.get());
    for (const SampleStep &step : steps) {
        SCOPED_TRACE(step.name);
        // `sample` is a copy that each step changes further, so every step builds on the changes
        // of the steps before it.
        step.change(sample);
        metrics.publish(sample);
        // Every animation the sample starts has run once the window is still.
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        QStringList expected = step.started;
        expected.sort();
        // Folding names into the expected places means the two lists are equal only if each
        // expected place started exactly once and nothing else started.
        EXPECT_EQ(animations.take(expected), expected);
        // Waiting for all animations to end puts every frame of this step into the count, and none
        // into the next step's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !animations.anyRunning(); }, Nimbral::Test::kHangGuardMs));
        const int drawn = frames.take();
        if (!step.started.isEmpty()) {
            EXPECT_GT(drawn, 0) << "frames are counted";
        }
    }

    // Nothing changed, nothing drawn: not one frame for a repeated sample
    // once the charts are full of it.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(sample);
    // After historyLimit identical publishes, every history holds only this sample, so one more
    // shifts no chart point.
    ASSERT_TRUE(waitUntilStill(scene.window.get()));
    // The frames and starts caused by filling the histories are dropped, so only the last publish
    // is measured.
    frames.take();
    animations.take();
    metrics.publish(sample);
    // A change the sample made would be drawn (and counted) before this holds.
    ASSERT_TRUE(waitUntilStill(scene.window.get()));
    EXPECT_EQ(frames.take(), 0) << "a repeated sample draws nothing";
    EXPECT_EQ(animations.take(), QStringList()) << "a repeated sample animates nothing";
}

} // namespace Nimbral::Test
