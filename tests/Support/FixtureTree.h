#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral::Test {

// Builds file trees for tests under a base folder (normally the sandbox home).
// Relative paths may contain sub-folders; parents are created as needed.
class FixtureTree {
public:
    explicit FixtureTree(QString base);

    const QString &base() const { return m_base; }
    QString path(const QString &relative) const;

    // A regular file of exactly `size` bytes (filled with `fill`), optionally
    // with a given modification time. Returns the absolute path.
    QString file(const QString &relative, qint64 size = 0, std::optional<QDateTime> modified = {},
                 char fill = 'x');
    // A file with the given content.
    QString fileWithContent(const QString &relative, const QByteArray &content,
                            std::optional<QDateTime> modified = {});
    QString dir(const QString &relative);
    // A symbolic link at `relative` pointing at `target` (used verbatim).
    QString symlink(const QString &relative, const QString &target);
    // A folder whose permissions are 000 (restored by the sandbox cleanup).
    QString unreadableDir(const QString &relative);
    // Sets access and modification time of an existing entry (not following links).
    void setModified(const QString &relative, const QDateTime &when);

    bool exists(const QString &relative) const; // lstat, links count as existing

private:
    QString m_base;
};

// Every entry below `root` as "relative-path type size mtime [link target]",
// sorted; used to prove a tree did not change. What keeps removals one at
// a time (the app's state folder and its removals.lock) is left out.
QStringList snapshotTree(const QString &root);

// Deterministic bytes that do not repeat within a fixture file.
QByteArray randomBytes(qint64 size, quint32 seed);

// chmod u+rwx on every folder below root, so the tree can be removed.
void makeRemovable(const QString &root);

// Removes root and everything below it by raw names (names that are not
// valid text included), never following links.
void removeTree(const QString &root);

} // namespace Nimbral::Test
