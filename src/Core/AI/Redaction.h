#pragma once

#include "AI/AnomalyFlag.h"
#include "Models/DiskHealth.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Nimbral {

// The placeholders that stand in for names the user asked to keep from the
// model: processes become "proc#N" (N counted from 1, busiest first), every
// disk becomes "disk", the home folder becomes "~" and the login name
// "user".
namespace Redaction {

QString processName(qsizetype position);
QString diskName();
// Every occurrence of the home folder (as given and canonical) becomes "~".
QString homePath(const QString &text);
QStringList homePaths(const QStringList &texts);
// The names that identify the user: the login name of the account (and of
// $USER / $LOGNAME when they differ).
QStringList loginNames();
// What any text written by or about the user goes out as: the home folder
// becomes "~" and each login name, as a word of its own in any letter case,
// becomes "user" ("com.alice.sync" becomes "com.user.sync").
QString userText(const QString &text);
QString userText(const QString &text, const QStringList &logins);
// Flags carry the busiest process's name and failing disks' names in their
// details; rewrites those to the placeholders. Other flags pass unchanged.
QList<AnomalyFlag> flags(const QList<AnomalyFlag> &flags, const QList<DiskHealth> &disks);

} // namespace Redaction

} // namespace Nimbral
