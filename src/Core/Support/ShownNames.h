#pragma once

#include <QString>
#include <QStringList>

namespace Nimbral {

// The names a question or a note shows of the items it is about: the first
// few, each on one line, and how many more there are.
struct ShownNames {
    // How many names are shown before "and N more".
    static constexpr qsizetype limit = 5;

    QStringList names;
    qint64 more = 0;

    // The first `limit` of `all`, each made fit for one line.
    static ShownNames of(const QStringList &all);

    // A name as it can be shown on one line: a line break or other control
    // character in a file name must not pass for a second name.
    static QString oneLine(const QString &name);
};

} // namespace Nimbral
