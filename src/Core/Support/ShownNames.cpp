/*
 * Prepares names for display: at most `limit` of them, each kept on one line by turning control
 * characters and line or paragraph separators into the replacement character.
 */
#include "ShownNames.h"

#include <algorithm>

namespace Nimbral {

ShownNames ShownNames::of(const QStringList &all)
{
    ShownNames shown;
    for (const QString &name : all.first(std::min(all.size(), limit)))
        shown.names.append(oneLine(name));
    // For example, 12 names with a limit of 5 leave 7 more; shorter lists give 0.
    shown.more = std::max<qint64>(0, all.size() - limit);
    return shown;
}

QString ShownNames::oneLine(const QString &name)
{
    QString shown = name;
    for (QChar &ch : shown) {
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace Nimbral
