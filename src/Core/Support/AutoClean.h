#pragma once

#include "Models/CleanResult.h"
#include "Models/CleanupKind.h"

#include <QFuture>
#include <QList>

namespace Nimbral {

class NotificationManager;
class SettingsStore;

// The scheduled clean of the four safest junk kinds, run without asking when
// the main window appears and the schedule's interval has passed. Everything
// found goes through the same scanner, gate and cleaner as an interactive
// clean; the freed bytes join the all-time total and are announced.
namespace AutoClean {

// userCaches, systemLogs, trash, tempFiles; never developer junk, browser
// data or downloads.
const QList<CleanupKind> &kinds();

// The notification's title, in the interface language.
QString title();
// The notification's body, in the interface language: what was deleted for good (items already in the
// Trash) and what was only moved to the Trash.
QString summary(const CleanResult &result);

// Main thread. Does nothing unless a run is due; otherwise stamps and counts
// the run at once, then scans and cleans off the main thread and does the
// bookkeeping back on it. Returns at once; the future ends with the run.
QFuture<void> runIfDue();
QFuture<void> runIfDue(SettingsStore &settings, NotificationManager &notifications);

} // namespace AutoClean

} // namespace Nimbral
