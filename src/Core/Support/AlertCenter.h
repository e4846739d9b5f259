#pragma once

#include "Models/AppSection.h"
#include "Models/SystemSnapshot.h"

#include <QString>

#include <optional>

namespace Nimbral {

class NotificationManager;
class SettingsStore;

// The two alert rules applied to every sample: the disk nearly full and
// memory under pressure. Titles and bodies are fixed English texts.
namespace AlertCenter {

inline constexpr double diskFullInterval = 21'600;   // 6 hours
inline constexpr double memPressureInterval = 10'800; // 3 hours
inline constexpr double memPressureLevel = 0.8;

// With the shared settings store and notification manager. Main thread.
void evaluate(const SystemSnapshot &snapshot);
void evaluate(const SystemSnapshot &snapshot, const SettingsStore &settings, NotificationManager &notifications);

// The section a click on a notification opens: the one it is about (the
// disk alert and the auto-clean's summary: the clean-up; memory: the
// performance figures). None for an identifier of no notification of ours.
std::optional<AppSection> sectionFor(const QString &notificationId);

} // namespace AlertCenter

} // namespace Nimbral
