#pragma once

#include "Models/BatteryInfo.h"
#include "Models/DiskHealth.h"
#include "RowListModel.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Nimbral {

// The diagnostics section's data: every physical disk with its SMART status
// and the internal battery's details, read on demand. The disk read runs off
// the GUI thread; a newer load voids the result of an older one.
class DiagnosticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Rows { name, detail, status, color, healthy, badge } in the reader's order
    Q_PROPERTY(Nimbral::RowListModel *disks READ disks CONSTANT)
    // Rows { title, value, color }; none without a present battery
    Q_PROPERTY(Nimbral::RowListModel *batteryRows READ batteryRows CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool didLoad READ didLoad NOTIFY loadingChanged)

public:
    struct Readers {
        std::function<QFuture<QList<DiskHealth>>()> disks;
        std::function<std::optional<BatteryInfo>()> battery;
    };

    // Reads the machine: lsblk with UDisks2, and the power supply in sysfs.
    explicit DiagnosticsModel(QObject *parent = nullptr);
    DiagnosticsModel(Readers readers, QObject *parent = nullptr);

    RowListModel *disks() { return &m_diskRows; }
    RowListModel *batteryRows() { return &m_batteryRows; }
    bool isLoading() const { return m_isLoading; }
    bool didLoad() const { return m_didLoad; }
    QList<DiskHealth> diskList() const { return m_disks; }

    // Reads the battery now and the disks in the background.
    Q_INVOKABLE void load();

    static QColor statusColor(const QString &smartStatus);
    static QVariantMap diskCard(const DiskHealth &disk);
    static QVariantList batteryRows(const std::optional<BatteryInfo> &battery);

signals:
    // Also when a load ends: its figures are in place by then.
    void loadingChanged();

private:
    Readers m_readers;
    QList<DiskHealth> m_disks;
    RowListModel m_diskRows{{"name", "detail", "status", "color", "healthy", "badge"}};
    RowListModel m_batteryRows{{"title", "value", "color"}};
    bool m_isLoading = false;
    bool m_didLoad = false;
    quint64 m_generation = 0;
};

} // namespace Nimbral
