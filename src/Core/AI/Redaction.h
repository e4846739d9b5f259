#pragma once

#include "AI/AnomalyFlag.h"
#include "Models/DiskHealth.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Nimbral {

// The placeholders that stand in for names the user asked to keep from the
// model: processes become "proc#N" (N counted from 1, busiest first), every
// disk becomes "disk", and the home folder becomes "~".
namespace Redaction {

QString processName(qsizetype position);
QString diskName();
// Every occurrence of the home folder (as given and canonical) becomes "~".
QString homePath(const QString &text);
QStringList homePaths(const QStringList &texts);
// Flags carry the busiest process's name and failing disks' names in their
// details; rewrites those to the placeholders. Other flags pass unchanged.
QList<AnomalyFlag> flags(const QList<AnomalyFlag> &flags, const QList<DiskHealth> &disks);

} // namespace Redaction

} // namespace Nimbral
