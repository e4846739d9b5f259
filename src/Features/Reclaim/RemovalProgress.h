#pragma once

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <QString>

namespace Nimbral {

// On the worker: the status line of a removal's report, "Removing <name>" in
// the screen's language; in a report that says the removal waits, the key of
// what it waits for.
inline QString removingText(double fraction, const QString &name)
{
    return WorkerPools::isWaitingReport(fraction)
        ? name
        : Localizer::shared().format(QStringLiteral("cleanup.removing"), QList<FormatArg>{name});
}

// On the main thread: the line a report made by removingText shows.
inline QString shownStatus(double fraction, const QString &text)
{
    return WorkerPools::isWaitingReport(fraction) ? WorkerPools::waitingText(text) : text;
}

} // namespace Nimbral
