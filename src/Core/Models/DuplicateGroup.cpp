/*
 * Measures a duplicate group's bytes with FS::freedTogether, for the chosen copies or for all but
 * the first.
 */
#include "Models/DuplicateGroup.h"

namespace Nimbral {

qint64 DuplicateGroup::selectedBytes() const
{
    QList<DuplicateFile> chosen;
    for (const DuplicateFile &file : files) {
        if (file.isSelected)
            chosen.append(file);
    }
    return FS::freedTogether(chosen);
}

qint64 DuplicateGroup::wastedBytes() const
{
    // `mid(1)` drops the oldest copy; a group of zero or one file gives 0.
    return FS::freedTogether(files.mid(1));
}

} // namespace Nimbral
