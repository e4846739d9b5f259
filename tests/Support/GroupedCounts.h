#pragma once

#include "Models/AppLanguage.h"

#include <QList>

namespace Nimbral::Test {

// Counts on either side of where grouping starts, as each language writes them.
struct GroupedCount {
    AppLanguage language;
    qint64 count;
    const char *text;
};

inline const QList<GroupedCount> &groupedCounts()
{
    static const QList<GroupedCount> cases{
        {AppLanguage::en, 20000, "20,000"},   {AppLanguage::es, 20000, "20.000"},
        {AppLanguage::en, 100000, "100,000"}, {AppLanguage::es, 100000, "100.000"},
        {AppLanguage::en, 9999, "9999"},      {AppLanguage::es, 9999, "9999"},
    };
    return cases;
}

} // namespace Nimbral::Test
