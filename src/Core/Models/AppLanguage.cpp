/*
 * Maps the language choice to and from its stored text, and to the code of the table that is used.
 * appLanguageFromString goes through allAppLanguages and toString, so any new case needs an entry
 * in both.
 */
#include "Models/AppLanguage.h"

namespace Nimbral {

QString toString(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::en: return QStringLiteral("en");
    case AppLanguage::es: return QStringLiteral("es");
    }
    // Reached only for a value outside the enum.
    return {};
}

std::optional<AppLanguage> appLanguageFromString(const QString &raw)
{
    for (AppLanguage language : allAppLanguages()) {
        if (toString(language) == raw)
            return language;
    }
    return std::nullopt;
}

const QList<AppLanguage> &allAppLanguages()
{
    static const QList<AppLanguage> languages{AppLanguage::system, AppLanguage::en, AppLanguage::es};
    return languages;
}

QString resolvedCode(AppLanguage language, const QStringList &preferredLanguages)
{
    switch (language) {
    case AppLanguage::en: return QStringLiteral("en");
    case AppLanguage::es: return QStringLiteral("es");
    case AppLanguage::system: break;
    }
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    // Prefix match after lower-casing: "ES-mx" and "es" both give es, and any other first entry
    // gives en.
    return first.toLower().startsWith(QLatin1String("es")) ? QStringLiteral("es") : QStringLiteral("en");
}

} // namespace Nimbral
