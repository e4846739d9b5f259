#include "Support/FullDiskAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dirent.h>

namespace Nimbral::FullDiskAccess {

namespace {

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Listing succeeds even for an empty folder; any failure is a refusal.
bool canList(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    errno = 0;
    while (::readdir(dir)) {
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    return listed;
}

} // namespace

bool probe(const QString &home)
{
    static const char *const locations[] = {"Library/Application Support/com.apple.TCC", "Library/Safari"};
    for (const char *relative : locations) {
        const QString path = home + QLatin1Char('/') + QLatin1String(relative);
        if (exists(path))
            return canList(path);
    }
    return true;
}

bool isGranted()
{
    static const bool granted = probe(QDir::homePath());
    return granted;
}

void openSettings()
{
    // The settings page exists only on macOS
    // ("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles").
}

} // namespace Nimbral::FullDiskAccess
