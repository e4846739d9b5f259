#pragma once

#include "Support/Localizer.h"

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace Nimbral {

// A chooser lists what was there when it opened: the folder it answers with
// may have gone since. Empty when `folder` is a folder now; otherwise the note
// that refuses it, in the words the Shredder uses for a gone pick.
inline QString goneFolderNote(const QUrl &folder)
{
    if (folder.isLocalFile() && QFileInfo(folder.toLocalFile()).isDir())
        return {};
    const QString name = folder.adjusted(QUrl::StripTrailingSlash).fileName();
    return Localizer::shared().format(QStringLiteral("chooser.gone"),
                                      QList<FormatArg>{name.isEmpty() ? folder.toLocalFile() : name});
}

} // namespace Nimbral
