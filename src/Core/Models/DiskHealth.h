#pragma once

#include <QString>
#include <QUuid>

namespace Nimbral {

// One physical disk. `id` is made afresh on every reading.
struct DiskHealth {
    QUuid id;
    QString name;        // media name, else registry name, else device
    QString device;      // whole-disk device name
    QString smartStatus; // notReported() when the system gives none
    qint64 totalBytes = 0; // always > 0 in a returned record
    bool isInternal = false;

    // The status text of a disk no SMART source answered for.
    static QString notReported() { return QStringLiteral("Not Supported"); }
};

} // namespace Nimbral
