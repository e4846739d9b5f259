/*
 * Replaces identifying text with fixed placeholders before data is sent to a model. homePath
 * rewrites the home folder in its given and canonical forms, userText adds login-name replacement
 * on top of that, and flags combines both with the process and disk placeholders to rewrite
 * anomaly details according to their code. The login names come from the password database and two
 * environment variables. The one-argument userText caches them for the life of the process, so
 * later changes to them are not seen.
 */
#include "AI/Redaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace Nimbral::Redaction {

// The position is used as given: processName(1) is "proc#1", and no range is checked.
QString processName(qsizetype position) { return QStringLiteral("proc#") + QString::number(position); }

QString diskName() { return QStringLiteral("disk"); }

QString homePath(const QString &text)
{
    QStringList homes{QDir::cleanPath(QDir::homePath())};
    // canonicalFilePath resolves symlinks and is empty when the path does not exist, in which case
    // only the given form is used.
    const QString canonical = QFileInfo(homes.first()).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != homes.first())
        homes.append(canonical);
    // Longest first, so a home inside another's path is not half replaced.
    std::sort(homes.begin(), homes.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString &home : homes) {
        // An empty or root home is skipped, since replacing "/" would turn every separator into
        // "~".
        if (home.isEmpty() || home == QStringLiteral("/"))
            continue;
        // Only whole path components: /home/al must not eat /home/alice.
        const QRegularExpression pattern(QRegularExpression::escape(home) + QStringLiteral("(?=/|$|[^A-Za-z0-9._-])"));
        // With home /home/al, "/home/al/x" becomes "~/x" and "/home/al:" becomes "~:", while
        // "/home/al.bak" stays unchanged because "." continues the component.
        result.replace(pattern, QStringLiteral("~"));
    }
    return result;
}

QStringList homePaths(const QStringList &texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.append(homePath(text));
    return result;
}

QStringList loginNames()
{
    QStringList names;
    const auto add = [&names](const QString &name) {
        // Duplicates are dropped regardless of case, matching the case-insensitive replacement in
        // userText.
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    };
    // sysconf may return -1 when no limit is defined, and then 16384 bytes are used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    // getpwuid_r can return 0 with found still null when no entry exists, so both results are
    // checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        add(QString::fromLocal8Bit(found->pw_name));
    add(qEnvironmentVariable("USER"));
    add(qEnvironmentVariable("LOGNAME"));
    return names;
}

QString userText(const QString &text, const QStringList &logins)
{
    // The home folder is replaced first. Otherwise "/home/alice/x" would become "/home/user/x" and
    // no longer match the home folder.
    QString result = homePath(text);
    QStringList sorted = logins;
    // Longest first: with "alice" and "alice-w", a "-" ends a word, so replacing "alice" first
    // would leave "user-w".
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &login : std::as_const(sorted)) {
        // A one-letter name would turn every lone letter into "user".
        if (login.size() < 2)
            continue;
        // A word of its own: "al" must not eat "also" or "sal".
        const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(login)
                                             + QStringLiteral("(?![\\p{L}\\p{N}])"),
                                         QRegularExpression::CaseInsensitiveOption);
        result.replace(pattern, QStringLiteral("user"));
    }
    return result;
}

QString userText(const QString &text)
{
    // The names are read once on the first call and kept for the life of the process.
    static const QStringList logins = loginNames();
    return userText(text, logins);
}

QList<AnomalyFlag> flags(const QList<AnomalyFlag> &input, const QList<DiskHealth> &disks)
{
    static const QString cpuMarker = QStringLiteral(" is at ");
    static const QString smartMarker = QStringLiteral(" reports SMART status \"");

    QStringList diskNames;
    for (const DiskHealth &disk : disks)
        diskNames.append(disk.name);
    // The first name whose name-plus-marker starts the detail wins.
    std::sort(diskNames.begin(), diskNames.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });

    QList<AnomalyFlag> result;
    result.reserve(input.size());
    for (AnomalyFlag flag : input) {
        if (flag.code == QStringLiteral("process_cpu")) {
            // The text after the name is ours and never holds the marker.
            const qsizetype at = flag.detail.lastIndexOf(cpuMarker);
            if (at >= 0)
                flag.detail = processName(1) + flag.detail.mid(at);
        } else if (flag.code == QStringLiteral("smart")) {
            // The name comes first; prefer a known disk name, since the
            // status text after it is the disk's own.
            qsizetype nameLength = -1;
            for (const QString &name : diskNames) {
                if (flag.detail.startsWith(name + smartMarker)) {
                    nameLength = name.size();
                    break;
                }
            }
            if (nameLength < 0)
                nameLength = flag.detail.indexOf(smartMarker);
            if (nameLength >= 0)
                flag.detail = diskName() + flag.detail.mid(nameLength);
        }
        // Every flag, whatever its code, also has the home folder and login names rewritten.
        flag.detail = userText(flag.detail);
        result.append(flag);
    }
    return result;
}

} // namespace Nimbral::Redaction
