/*
 * Turns the outcome of a clean into text for the user through the shared Localizer. removalNote
 * joins sentences on where items went, on volume Trashes, and on items left in place with their
 * reasons. failureReasonText words an errno, and removedHeadline splits removed bytes into deleted
 * and trashed.
 */
#include "Models/CleanResult.h"

#include "Support/Localizer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Nimbral {

QString removalNote(const CleanResult &result, const QString &trashedKey)
{
    QStringList lines;
    // The Trash key applies only when every removed item was trashed: 3 of 3 gives it, 1 of 3
    // gives the mixed line, 0 of 3 the deleted line. Nothing removed adds no line.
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
    // Reasons come only from items left under their name; each distinct text appears once, in
    // failureReasons order, so two full-disk failures give one phrase.
    if (!result.notMovedAside.isEmpty()) {
        QStringList reasons;
        for (const CleanResult::FailureReason &reason : result.failureReasons) {
            const QString text = failureReasonText(reason.error);
            if (result.notMovedAside.contains(reason.url) && !reasons.contains(text))
                reasons.append(text);
        }
        lines.append(Localizer::shared().format(
            QStringLiteral("clean.done.notSetAside"),
            QList<FormatArg>{qint64(result.notMovedAside.size()), reasons.join(QStringLiteral("; "))}));
    }
    // Sentences are joined by a single space; if no case applies, the result is empty.
    return lines.join(QLatin1Char(' '));
}

QString failureReasonText(int error)
{
    // ENOSPC and EDQUOT share the full-disk text; EACCES, EPERM and EROFS share the refusal text.
    // Anything else is worded by strerror, decoded from the local encoding.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return L(QStringLiteral("clean.reason.diskFull"));
    case EACCES:
    case EPERM:
    case EROFS:
        return L(QStringLiteral("clean.reason.notAllowed"));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString removedHeadline(qint64 removedBytes, qint64 trashedBytes, const QString &freedKey)
{
    if (removedBytes < 1)
        return {};
    const Localizer &l = Localizer::shared();
    // Trashed bytes are clamped into the removed amount: 100 removed with 150 trashed counts as
    // 100 trashed, 0 deleted, giving the moved-to-Trash line.
    const qint64 trashed = std::clamp<qint64>(trashedBytes, 0, removedBytes);
    const qint64 deleted = removedBytes - trashed;
    if (trashed < 1)
        return l.format(freedKey, QList<FormatArg>{l.formatBytes(deleted)});
    if (deleted < 1)
        return l.format(QStringLiteral("menu.movedToTrash"), QList<FormatArg>{l.formatBytes(trashed)});
    return l.format(QStringLiteral("menu.removedMixed"), QList<FormatArg>{l.formatBytes(deleted), l.formatBytes(trashed)});
}

} // namespace Nimbral
