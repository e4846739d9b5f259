#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/stat.h>

// The record of names set aside by a shred: each private name is noted
// before it is taken and cleared once it is gone, so what a process ended
// mid-step left is finished the next time.
namespace Nimbral::SafeRemover {

// Files moved to a private name and not yet let go, in a small file of their
// own, so that what a process ended mid-step left (a kill, a power cut) is
// finished the next time. The file is there only while something is noted
// in it; whoever has it open holds it alone (across threads and processes)
// for as long as it lives.
class AsideRecord {
public:
    explicit AsideRecord(const QString &filePath);
    ~AsideRecord();
    AsideRecord(const AsideRecord &) = delete;
    AsideRecord &operator=(const AsideRecord &) = delete;

    // A file the record could not put right: still under the private name
    // `path` (the folder's path and that name), whose own name is `name`.
    // `folderMissing`: no folder noted was found (a disk not attached, the
    // folder moved away), so nothing is known of the file yet.
    struct Left {
        QByteArray path;
        QByteArray name;
        bool folderMissing = false;
    };

    // Makes sure notes can be written: the record's folder and file are
    // there and held. 0, or why not (an errno).
    int prepare();

    // Finishes what ended removals left: a file still under a private name
    // that is the very file noted, with no other name and unchanged since it
    // was overwritten (same size and modification time) is removed; any other
    // file there gets its name back, or a restored name when that is taken.
    // The folder is looked for where it was picked and where it was seen,
    // then under one renamed folder on that way, and is known by what stays
    // across mounts (inode and birth, or the private name it holds), never by
    // a device number alone. Only where `allows` lets the path under the
    // private name be acted on. A note goes only once its file is settled;
    // returns what it could not put right (it stays noted for next time).
    QList<Left> finishLeft(const std::function<bool(const QByteArray &path)> &allows);

    // Before a name goes aside (false: not noted, the name must stay) /
    // once the private name is gone.
    bool noteAside(int dirFd, const char *name, const QByteArray &aside, const struct stat &expected,
                   const QByteArray &folderPath = {});
    void noteEnded(const QByteArray &aside);

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace Nimbral::SafeRemover
