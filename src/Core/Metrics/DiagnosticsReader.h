#pragma once

#include "Models/DiskHealth.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

namespace Nimbral {

// Lists the machine's physical disks with their SMART status: the whole
// disks from lsblk, the verdicts from UDisks2 when it answers. Keeps nothing
// between calls.
class DiagnosticsReader final {
public:
    struct Sources {
        // Tried in order; the first that exists is run.
        QStringList lsblkPrograms{QStringLiteral("/usr/bin/lsblk"), QStringLiteral("/bin/lsblk")};
        int timeoutMs = 5000;
        // Device name -> SMART status text; by default asks UDisks2 on the
        // system bus.
        std::function<QHash<QString, QString>()> smartStatuses;
    };

    DiagnosticsReader();
    explicit DiagnosticsReader(Sources sources);

    // Runs the blocking read on a worker thread; never fails (an empty list
    // when nothing could be read).
    QFuture<QList<DiskHealth>> readDisks() const;

    // The same read on the calling thread.
    QList<DiskHealth> readDisksBlocking() const;

    // The arguments lsblk is run with.
    static QStringList lsblkArguments();

    // Disks of one `lsblk --json` output: whole disks of positive size,
    // internal ones first, then the larger first.
    static QList<DiskHealth> parseLsblk(const QByteArray &json, const QHash<QString, QString> &smartStatuses);

private:
    static QList<DiskHealth> read(const Sources &sources);

    Sources m_sources;
};

} // namespace Nimbral
