#include "Models/DuplicateGroup.h"

namespace Nimbral {

qint64 DuplicateGroup::selectedBytes() const
{
    qint64 total = 0;
    for (const DuplicateFile &file : files) {
        if (file.isSelected)
            total += file.size;
    }
    return total;
}

} // namespace Nimbral
