#pragma once

#include "MetricsCenter.h"
#include "Models/AppSection.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace Nimbral {

// The application-wide state: the section on screen, the reclaimable total
// of the latest clean-up scan, and the one metrics centre, which it owns.
// One instance, made by the application at start; main thread only.
class AppState final : public QObject
{
    Q_OBJECT
    // The raw id of the current section ("largeFiles").
    Q_PROPERTY(QString section READ sectionId WRITE setSectionId NOTIFY sectionChanged)
    // True only while a change made through `go` is announced: views read it
    // as the section changes and animate that change, and nothing else.
    Q_PROPERTY(bool sectionChangeAnimated READ sectionChangeAnimated NOTIFY sectionChangeAnimatedChanged)
    // Bytes, or undefined until a scan has published a total.
    Q_PROPERTY(QVariant lastReclaimable READ lastReclaimableValue WRITE setLastReclaimableValue NOTIFY lastReclaimableChanged)
    Q_PROPERTY(Nimbral::MetricsCenter *metrics READ metrics CONSTANT)

public:
    // Starts at the launch section of this process (else the dashboard), with
    // a new metrics centre that does not sample until it is started.
    explicit AppState(QObject *parent = nullptr);
    // Starts at `launchSection` (else the dashboard) with the given centre,
    // which the state takes over; the centre is not started here.
    AppState(std::optional<AppSection> launchSection, MetricsCenter *metrics, QObject *parent = nullptr);

    AppSection section() const { return m_section; }
    // Changes the section without animation.
    void setSection(AppSection section);
    // Changes the section; the view animates the change (ease-in-out, 0.2 s).
    void go(AppSection section);
    // By raw id; an id that names no section changes nothing.
    Q_INVOKABLE void go(const QString &sectionId);

    QString sectionId() const { return toString(m_section); }
    void setSectionId(const QString &sectionId);
    bool sectionChangeAnimated() const { return m_animated; }

    std::optional<qint64> lastReclaimable() const { return m_lastReclaimable; }
    void setLastReclaimable(std::optional<qint64> bytes);
    QVariant lastReclaimableValue() const;
    void setLastReclaimableValue(const QVariant &bytes);

    // Smart Cleanup books its totals through these two, so that the total of
    // a scan or clean still lands when the screen that started it has gone,
    // and a run that a newer one overtook never overwrites the newer total.
    // A run announced last voids every run announced before it.
    quint64 reclaimableRunStarted();
    void reclaimableRunFinished(quint64 run, qint64 bytes);

    // Measures the reclaimable total afresh, as the clean-up scan counts it.
    using Measure = std::function<QFuture<qint64>()>;
    // The clean-up scan of every kind, unless replaced.
    void setMeasure(Measure measure);
    // A removal ended, by whatever road and however (done, failed in part,
    // cancelled): a published total is measured afresh, so that it says
    // what the disk holds now and not what a removal meant to take. One
    // measure at a time; one that began before the latest removal ended is
    // followed by another.
    void removalEnded();
    // Calls removalEnded whenever a removal of this process ends. For the
    // one state of the process, which outlives every removal.
    void followRemovals();

    MetricsCenter *metrics() const { return m_metrics; }

signals:
    void sectionChanged();
    void sectionChangeAnimatedChanged();
    void lastReclaimableChanged();

private:
    void change(AppSection section, bool animated);

    AppSection m_section = AppSection::dashboard;
    bool m_animated = false;
    std::optional<qint64> m_lastReclaimable;
    quint64 m_reclaimableRun = 0;
    Measure m_measure;
    bool m_measuring = false;
    bool m_measureAgain = false;
    MetricsCenter *const m_metrics;
};

} // namespace Nimbral
