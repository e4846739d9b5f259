#include "Platform/CanonicalPath.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace Nimbral {

namespace {

std::optional<QByteArray> realPath(const QByteArray &path)
{
    // The kernel's own name for the opened item: three calls whatever the
    // depth, where realpath() reads every piece of the path.
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    ::close(fd);
    if (n > 0 && n < PATH_MAX && target[0] == '/') {
        const QByteArray resolved(target, n);
        if (!resolved.endsWith(" (deleted)"))
            return resolved;
    }
    // No /proc: the library walks the path itself.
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

CanonicalForm canonicalForm(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QByteArray cleaned = QFile::encodeName(QDir::cleanPath(path));
    QByteArray resolved;
    if (const std::optional<QByteArray> real = realPath(cleaned))
        resolved = *real;
    else if (cleaned == "/")
        resolved = cleaned;
    else
        resolved = join(resolveExisting(parentOf(cleaned)), lastNameOf(cleaned));
    if (!isExactText(resolved))
        return {};
    // Not normalised: two names that only look alike are two folders.
    return {QDir::cleanPath(QFile::decodeName(resolved)), resolved};
}

QString canonicalPath(const QString &path)
{
    return canonicalForm(path).text;
}

bool isInsidePath(const QString &path, const QString &base)
{
    return path.size() > base.size() + 1 && path.startsWith(base)
        && path.at(base.size()) == QLatin1Char('/');
}

int pathComponentCount(const QString &path)
{
    int count = 0;
    bool inPiece = false;
    for (const QChar c : path) {
        const bool separator = c == QLatin1Char('/');
        if (!separator && !inPiece)
            ++count;
        inPiece = !separator;
    }
    return count;
}

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace Nimbral
