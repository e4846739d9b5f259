#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Nimbral {

// Path text as the safety rules compare it: cleaned, links resolved where the
// item exists (else the real parent folder plus the item's own name), and
// exactly the bytes the file system keeps (never normalised, so a name in
// another Unicode form is another name). Empty when the path is not absolute
// or its bytes cannot be carried exactly as text (such a path is never
// judged safe).
QString canonicalPath(const QString &path);

// The canonical path as text (above) and the bytes it stands for, which name
// the item on disk. Both empty when the path cannot be judged.
struct CanonicalForm {
    QString text;
    QByteArray bytes;
};
CanonicalForm canonicalForm(const QString &path);

// True when `path` lies strictly below `base` ("base/..."); equal is not inside.
bool isInsidePath(const QString &path, const QString &base);

// Number of non-empty pieces between "/" separators.
int pathComponentCount(const QString &path);

// The local path of a file URL, empty for anything else.
QString localPathOf(const QUrl &url);

// True when `name` (raw bytes from the file system) survives the trip to text
// and back; entries that do not are never offered, so a lossy name can never
// stand for another file.
bool isExactText(const QByteArray &bytes);

} // namespace Nimbral
