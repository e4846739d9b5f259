#pragma once

#include "Models/FoundObject.h"
#include "Support/FS.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Nimbral {

// One copy in a duplicate group; `size` is what leaves the disk with it alone
// (the blocks it holds, none while it has other names), `shared` its file
// when it has other names.
struct DuplicateFile {
    QUuid id;
    QUrl url;
    QString name;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    bool isSelected = false;
    FoundObject found{}; // the file whose content was compared, where it was
    QList<FS::SharedFile> shared{};

    // Every field counts; an absent date equals only an absent date.
    friend bool operator==(const DuplicateFile &, const DuplicateFile &) = default;
};

inline size_t qHash(const DuplicateFile &file, size_t seed = 0) noexcept
{
    seed = qHashMulti(seed, file.id, file.url, file.name, file.size);
    seed = file.modified ? qHashMulti(seed, 1, *file.modified) : qHashMulti(seed, 0);
    return qHashMulti(seed, file.isSelected);
}

} // namespace Nimbral
