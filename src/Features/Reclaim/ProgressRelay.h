#pragma once

#include <QMutex>
#include <QString>

#include <optional>

namespace Nimbral {

// Progress posted by a worker and picked up by the main thread at its own
// pace: the worker never touches a view model, and a flood of reports (one
// per removed file) costs one redraw per pick-up.
class ProgressRelay {
public:
    struct Report {
        double fraction = 0.0;
        QString message;
    };

    // Progress as a whole percent cut toward zero, 0 to 100; a value that is
    // not a finite number counts as 0.
    static int wholePercent(double fraction);

    void post(double fraction, const QString &message);
    // The latest report since the last take, if any.
    std::optional<Report> take();

private:
    QMutex m_mutex;
    std::optional<Report> m_latest;
};

} // namespace Nimbral
