// The disk map against `du -d1 -x`: builds a tree of 20 child folders
// holding ENTRIES entries, 200,000 unless given (--make-tree DIR [ENTRIES]),
// or maps DIR once through the disk map's own model (--map DIR) and prints
// each child as "name<TAB>bytes", then the total on standard error.
// bench/disk_map_vs_du.sh runs both and the peer tool in the same run.

#include "DiskMapModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 20 children of unequal weight; `entriesTotal` entries in all (folders and files).
int makeTree(const QString &root, int entriesTotal)
{
    const int children = 20;
    int made = 0;
    QDir().mkpath(root);
    for (int c = 0; c < children && made < entriesTotal; ++c) {
        // Child c gets a share that grows with c, so one child dominates.
        const int share = entriesTotal * (c + 1) / (children * (children + 1) / 2);
        const QString child = root + QStringLiteral("/child%1").arg(c, 2, 10, QLatin1Char('0'));
        int inChild = 0;
        for (int d = 0; inChild < share && made < entriesTotal; ++d) {
            const QString folder = child + QStringLiteral("/d%1/e%2").arg(d / 10).arg(d % 10);
            QDir().mkpath(folder);
            made += 2;
            inChild += 2;
            for (int f = 0; f < 50 && inChild < share && made < entriesTotal; ++f) {
                const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1.bin").arg(f));
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0)
                    return 1;
                const QByteArray bytes(int(512 + (f * 977) % 6000), 'x');
                if (::write(fd, bytes.constData(), size_t(bytes.size())) < 0) {
                    ::close(fd);
                    return 1;
                }
                ::close(fd);
                ++made;
                ++inChild;
            }
        }
    }
    std::printf("%d entries\n", made);
    return 0;
}

int mapOnce(const QString &root)
{
    Nimbral::DiskMapModel model;
    model.setRoot(QUrl::fromLocalFile(root));
    QObject::connect(&model, &Nimbral::DiskMapModel::didScanChanged, qApp, [&] {
        if (model.didScan())
            qApp->quit();
    });
    QElapsedTimer timer;
    timer.start();
    model.scan();
    QCoreApplication::exec();
    for (const Nimbral::DiskNode &node : model.nodes())
        std::printf("%s\t%lld\n", QFile::encodeName(node.name).constData(), static_cast<long long>(node.size));
    std::fprintf(stderr, "%lld bytes in %d children, %.1f ms in process\n", static_cast<long long>(model.total()),
                 model.nodeCount(), double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || args.size() == 4) && args.at(1) == QLatin1String("--make-tree"))
        return makeTree(args.at(2), args.size() == 4 ? args.at(3).toInt() : 200'000);
    if (args.size() == 3 && args.at(1) == QLatin1String("--map"))
        return mapOnce(args.at(2));
    std::fprintf(stderr, "usage: %s --make-tree DIR [ENTRIES] | --map DIR\n", argv[0]);
    return 2;
}
