#pragma once

#include "Models/SystemSnapshot.h"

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

} // namespace AlertCenter

} // namespace Nimbral
