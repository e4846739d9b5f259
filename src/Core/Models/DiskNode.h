#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// One direct child of a mapped folder, sized with everything beneath it.
struct DiskNode {
    QUuid id;
    QUrl url;
    QString name;
    qint64 size = 0; // allocated bytes, at least 1
    bool isDirectory = false;
};

} // namespace Nimbral
