#pragma once

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace Nimbral::Test {

// The blocks `find ROOT -type TYPE` lists, summed and times 512: a file
// under several names once per name.
inline qint64 blocksByFind(const QString &root, const QString &type)
{
    QProcess find;
    find.start(QStringLiteral("find"),
               {root, QStringLiteral("-type"), type, QStringLiteral("-printf"), QStringLiteral("%b\\n")});
    EXPECT_TRUE(find.waitForFinished(60000));
    qint64 blocks = 0;
    for (const QByteArray &line : find.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            blocks += line.toLongLong();
    }
    return blocks * 512;
}

// Blocks of the folders below `root` (itself included): a size of files
// leaves them out, where du counts them.
inline qint64 folderBlocks(const QString &root)
{
    return blocksByFind(root, QStringLiteral("d"));
}

// `du -s -B1` of the last of `paths`, given after the others: a file du met
// under an earlier path is not counted again under it. Less its folders.
inline qint64 sizeByDu(const QStringList &paths)
{
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-s"), QStringLiteral("-B1")} + paths);
    EXPECT_TRUE(du.waitForFinished(60000));
    const QList<QByteArray> lines = du.readAllStandardOutput().trimmed().split('\n');
    return lines.last().split('\t').first().toLongLong() - folderBlocks(paths.last());
}

} // namespace Nimbral::Test
