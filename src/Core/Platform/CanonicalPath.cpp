#include "Platform/CanonicalPath.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace Nimbral {

namespace {

std::optional<QByteArray> realPath(const QByteArray &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return std::nullopt;
    return QByteArray(buffer);
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray lastNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// Resolves the longest existing leading part of a cleaned absolute path and
// appends the rest unchanged, as link resolution does for missing items.
QByteArray resolveExisting(const QByteArray &path)
{
    if (auto resolved = realPath(path))
        return *resolved;
    if (path == "/")
        return path;
    return join(resolveExisting(parentOf(path)), lastNameOf(path));
}

} // namespace

bool isExactText(const QByteArray &bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString canonicalPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QByteArray cleaned = QFile::encodeName(QDir::cleanPath(path));
    QByteArray resolved;
    struct stat st;
    std::optional<QByteArray> real;
    if (::stat(cleaned.constData(), &st) == 0 && (real = realPath(cleaned)))
        resolved = *real;
    else if (cleaned == "/")
        resolved = cleaned;
    else
        resolved = join(resolveExisting(parentOf(cleaned)), lastNameOf(cleaned));
    if (!isExactText(resolved))
        return {};
    return QDir::cleanPath(QFile::decodeName(resolved)).normalized(QString::NormalizationForm_C);
}

bool isInsidePath(const QString &path, const QString &base)
{
    return path.size() > base.size() + 1 && path.startsWith(base)
        && path.at(base.size()) == QLatin1Char('/');
}

int pathComponentCount(const QString &path)
{
    return int(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace Nimbral
