#pragma once

#include "Models/AppSection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// The section shown at start-up: the word after the first "--section"
// argument, else the NIMBRAL_SECTION environment variable, else none (the
// caller falls back to the dashboard).
namespace LaunchSection {

// `arguments` as the system passed them, the program path first; `environment`
// is the variable's value, absent when it is not set.
std::optional<AppSection> resolve(const QStringList &arguments, const std::optional<QString> &environment);

// The same for this process.
std::optional<AppSection> forCurrentProcess();

} // namespace LaunchSection

} // namespace Nimbral
