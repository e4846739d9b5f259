/*
 * Declares a painted ring for QML: a full circle track, then a gradient arc that grows clockwise
 * from 12 o'clock by progress. Every property notifies the one changed signal, and paint reads
 * them all afresh.
 */
#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The track and gradient arc of ProgressRing.qml: the arc starts at 12
// o'clock and grows clockwise, its colours following it clockwise.
class RingArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(double trackOpacity READ trackOpacity WRITE setTrackOpacity NOTIFY changed)
    Q_PROPERTY(bool arcVisible READ arcVisible WRITE setArcVisible NOTIFY changed)

public:
    explicit RingArc(QQuickItem *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double v);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double v);
    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &v);
    double trackOpacity() const { return m_trackOpacity; }
    void setTrackOpacity(double v);
    bool arcVisible() const { return m_arcVisible; }
    void setArcVisible(bool v);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    // Clamped to 0..1 when painted. For example, 0.25 gives drawArc a span of -1440 sixteenths of
    // a degree, which is a quarter turn clockwise.
    double m_progress = 0;
    double m_lineWidth = 10;
    QVariantList m_colors;
    // On a light theme 0.08 is added, so 0.1 paints at 0.18.
    double m_trackOpacity = 0.1;
    // False by default: only the track is drawn until this is set.
    bool m_arcVisible = false;
};

} // namespace Nimbral
