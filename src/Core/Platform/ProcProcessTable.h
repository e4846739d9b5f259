#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The processes under <root>: one entry per numeric folder, from its stat
// file alone (name, CPU ticks, start time, resident pages: the same resident
// count statm gives, without a second file per process). A process that
// exits while it is being read is left out.
class ProcProcessTable final {
public:
    struct Entry {
        qint32 pid = 0;
        QString name;
        quint64 cpuTicks = 0;  // utime + stime, in clock ticks
        quint64 startTime = 0; // clock ticks after boot; tells a reused pid apart
        qint64 residentBytes = 0;
    };
    struct StatFields {
        qint32 pid = 0;
        QString name;
        quint64 cpuTicks = 0;
        quint64 startTime = 0;
        quint64 residentPages = 0;
    };

    explicit ProcProcessTable(QString procRoot = QStringLiteral("/proc"));

    // Nothing when the folder cannot be listed.
    std::optional<QList<Entry>> read() const;

    // One stat line. The name is what lies between the first "(" and the
    // last ")", since a process may put either in its own name.
    static std::optional<StatFields> parseStat(const char *begin, const char *end);

    static long ticksPerSecond();

private:
    QByteArray m_root;
};

} // namespace Nimbral
