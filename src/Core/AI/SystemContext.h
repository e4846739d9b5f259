#pragma once

#include "AI/AnomalyFlag.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The one document through which a model learns about the machine. Numbers
// are already rounded by the builder; json() writes compact JSON with sorted
// keys, so the same document always gives the same bytes.
struct SystemContext {
    struct CPU {
        qint64 usagePercent = 0;
        qint64 coreCount = 0;
        double load1 = 0;
        double load5 = 0;
        double load15 = 0;
        qint64 recentAvgPercent = 0;
        qint64 recentMaxPercent = 0;
    };
    struct Memory {
        double totalGB = 0;
        double usedGB = 0;
        double appGB = 0;
        double wiredGB = 0;
        double compressedGB = 0;
        double freeGB = 0;
        qint64 pressurePercent = 0;
        qint64 recentAvgPressurePercent = 0;
        qint64 recentMaxPressurePercent = 0;
    };
    struct Disk {
        double totalGB = 0;
        double freeGB = 0;
        qint64 usedPercent = 0;
    };
    struct Battery {
        qint64 chargePercent = 0;
        std::optional<qint64> healthPercent;
        std::optional<qint64> cycleCount;
        std::optional<QString> condition;
        std::optional<double> temperatureC;
        bool charging = false;
    };
    struct Process {
        QString name;
        qint64 cpuPercent = 0;
        qint64 memoryMB = 0;
    };
    struct DiskHealthCtx {
        QString name;
        QString smartStatus;
        double totalGB = 0;
        bool isInternal = false;
        bool healthy = false;
    };
    struct Cleanup {
        struct Category {
            QString kind;
            qint64 sizeMB = 0;
            qint64 items = 0;
        };
        bool scanned = false;
        std::optional<qint64> reclaimableMB;
        std::optional<QList<Category>> categories;
    };
    struct Health {
        qint64 score = 0;
        QString level;
        QList<QString> ruleBasedFindings;
    };

    QString locale;
    bool redacted = false;
    CPU cpu;
    Memory memory;
    Disk disk;
    QString thermalState;
    QString uptime;
    std::optional<Battery> battery;
    QList<Process> topProcesses;
    QList<DiskHealthCtx> diskHealth;
    Cleanup cleanup;
    std::optional<qint64> adwareFindings;
    std::optional<qint64> startupItems;
    Health health;
    QList<AnomalyFlag> localFindings;

    // Absent optionals are left out; lists are always written.
    QJsonObject toJson() const;
    // Every key of a non-optional field must be there with its own type.
    static std::optional<SystemContext> fromJson(const QJsonObject &object);

    // Compact JSON, keys sorted at every depth; "{}" when a number is not finite.
    QString json() const;
};

} // namespace Nimbral
