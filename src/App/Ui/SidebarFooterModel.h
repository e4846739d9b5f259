/*
 * Declares the sidebar footer's model: two figures, disk and memory, each with its display text,
 * bar fraction and colour. QML reads them through six read-only properties. The figures come from
 * figures(), a static mapping of a snapshot, and are stored in m_figures by refresh.
 */
#pragma once

#include "Models/SystemSnapshot.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

class MetricsCenter;

// The two live figures of the sidebar footer, from the latest snapshot.
class SidebarFooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString diskValue READ diskValue NOTIFY changed)
    Q_PROPERTY(double diskFraction READ diskFraction NOTIFY changed)
    Q_PROPERTY(QColor diskColor READ diskColor NOTIFY changed)
    Q_PROPERTY(QString memoryValue READ memoryValue NOTIFY changed)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY changed)
    Q_PROPERTY(QColor memoryColor READ memoryColor NOTIFY changed)

public:
    // One gauge of the footer: the text shown, how full its bar is, and the bar's colour.
    struct Figure {
        QString value;
        double fraction = 0;
        QColor color;
        // Compares all three fields, which is what lets refresh skip an unchanged figure.
        bool operator==(const Figure &) const = default;
    };
    // Disk and memory kept together, as figures() builds them from one snapshot.
    struct Figures {
        Figure disk;
        Figure memory;
        bool operator==(const Figures &) const = default;
    };

    explicit SidebarFooterModel(QObject *parent = nullptr);

    // The em dash stands for a figure the system did not give.
    static Figures figures(const SystemSnapshot &snapshot);
    // Success below 0.6, warning below 0.85, danger from there.
    static QColor statusColor(double fraction);

    QString diskValue() const { return m_figures.disk.value; }
    double diskFraction() const { return m_figures.disk.fraction; }
    QColor diskColor() const { return m_figures.disk.color; }
    QString memoryValue() const { return m_figures.memory.value; }
    double memoryFraction() const { return m_figures.memory.fraction; }
    QColor memoryColor() const { return m_figures.memory.color; }

signals:
    void changed();

private:
    // Reads the current snapshot from m_metrics and stores whichever figure differs from the
    // stored one.
    void refresh();

    // Guarded pointer: null once the metrics centre it watched is destroyed, after which refresh
    // does nothing.
    QPointer<MetricsCenter> m_metrics;
    // Before any refresh, texts are empty, fractions zero and colours invalid.
    Figures m_figures;
};

} // namespace Nimbral
