#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// The interface language the user chose; the raw value is the case name.
enum class AppLanguage { system, en, es };

QString toString(AppLanguage language);
// Exact, case-sensitive match of a raw value; anything else gives no language.
std::optional<AppLanguage> appLanguageFromString(const QString &raw);
// All choices in the order the settings screen lists them.
const QList<AppLanguage> &allAppLanguages();

// The table actually used, "en" or "es". `system` follows the first of the
// user's preferred languages (such as "es-MX"); anything but Spanish, and an
// empty list, gives English.
QString resolvedCode(AppLanguage language, const QStringList &preferredLanguages);

} // namespace Nimbral
