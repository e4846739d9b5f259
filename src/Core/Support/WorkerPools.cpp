#include "Support/WorkerPools.h"

#include <QThread>
#include <QThreadPool>

namespace Nimbral::WorkerPools {

QThreadPool *scans()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return pool;
}

QThreadPool *cleans()
{
    static QThreadPool *pool = new QThreadPool;
    return pool;
}

std::recursive_mutex &removals()
{
    static std::recursive_mutex queue;
    return queue;
}

} // namespace Nimbral::WorkerPools
