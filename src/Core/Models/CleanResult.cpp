#include "Models/CleanResult.h"

#include "Support/Localizer.h"

namespace Nimbral {

QString removalNote(const CleanResult &result, const QString &trashedKey)
{
    QStringList lines;
    if (result.deletedCount > 0) {
        if (result.trashedCount >= result.deletedCount)
            lines.append(L(trashedKey));
        else
            lines.append(L(result.trashedCount > 0 ? QStringLiteral("clean.done.mixed")
                                                   : QStringLiteral("clean.done.deleted")));
    }
    // Not the home Trash: the desktop lists that disk's own Trash while it is connected.
    if (!result.volumeTrashes.isEmpty())
        lines.append(Localizer::shared().format(QStringLiteral("clean.done.volumeTrash"),
                                                QList<FormatArg>{result.volumeTrashes.join(QStringLiteral(", "))}));
    if (!result.noTrash.isEmpty())
        lines.append(Localizer::shared().format(QStringLiteral("clean.done.noTrash"),
                                                QList<FormatArg>{qint64(result.noTrash.size())}));
    return lines.join(QLatin1Char(' '));
}

} // namespace Nimbral
