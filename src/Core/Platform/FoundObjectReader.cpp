/*
 * Records a scanned object by canonicalizing only its parent folder, so a link at the end is kept
 * as the link, and reads its identity at that path. isUnchanged later reads the identity at the
 * same path again and compares it with the recorded one.
 */
#include "Platform/FoundObjectReader.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/ObjectIdentityReader.h"

#include <QFile>

namespace Nimbral::FoundObjectReader {

FoundObject read(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // The root has no parent folder and no name of its own, so it yields an empty result.
    if (!isCleanAbsolutePath(encoded) || encoded == "/")
        return {};
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    // The folder it lies in is resolved; the entry itself stays as it is,
    // so a link is recorded as the link.
    const CanonicalForm parent = canonicalForm(QFile::decodeName(slash == 0 ? QByteArray("/") : encoded.left(slash)));
    if (parent.bytes.isEmpty())
        return {};
    FoundObject found;
    // Avoids a doubled slash: for "/x", the parent "/" gives "/x", not "//x".
    found.path = parent.bytes == "/" ? "/" + name : parent.bytes + '/' + name;
    const auto identity = ObjectIdentityReader::ofPath(found.path);
    if (!identity)
        return {};
    found.identity = *identity;
    return found;
}

FoundObject read(const QUrl &url)
{
    const QString path = localPathOf(url);
    return path.isEmpty() ? FoundObject{} : read(path);
}

bool isUnchanged(const FoundObject &found)
{
    if (!found.isValid())
        return false;
    const auto now = ObjectIdentityReader::ofPath(found.path);
    // An entry that is gone or unreadable now counts as changed.
    return now && ObjectIdentityReader::isSameObject(found.identity, *now);
}

} // namespace Nimbral::FoundObjectReader
