/*
 * Lists the two standard Flatpak installations, the user's under UserLocations' data home first
 * and then the system's. It also checks an application id one character at a time.
 */
#include "Platform/Flatpak.h"

#include "Platform/UserLocations.h"

namespace Nimbral::Flatpak {

QString Installation::scopeOption() const
{
    return scope == Scope::user ? QStringLiteral("--user") : QStringLiteral("--system");
}

QList<Installation> standardInstallations()
{
    return {{UserLocations::shared().dataHome + QStringLiteral("/flatpak"), Installation::Scope::user},
            {QStringLiteral("/var/lib/flatpak"), Installation::Scope::system}};
}

bool isValidAppId(const QString &id)
{
    // The length is counted in UTF-16 code units.
    if (id.isEmpty() || id.size() > 255)
        return false;
    const QList<QStringView> elements = QStringView(id).split(u'.');
    // "org.example" has only two elements and fails here; "org..app" fails at the empty-element
    // check.
    if (elements.size() < 3)
        return false;
    for (qsizetype e = 0; e < elements.size(); ++e) {
        const QStringView element = elements.at(e);
        if (element.isEmpty())
            return false;
        const bool last = e == elements.size() - 1;
        for (qsizetype i = 0; i < element.size(); ++i) {
            const char16_t c = element.at(i).unicode();
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
            const bool digit = c >= u'0' && c <= u'9';
            // The first character must be a letter or "_", so "org.2x.app" fails. "-" is allowed
            // only after the first character of the last element, so "org.example.my-app" passes
            // and "my-org.example.app" fails.
            if (i == 0 ? !letter : !(letter || digit || (last && c == u'-')))
                return false;
        }
    }
    return true;
}

} // namespace Nimbral::Flatpak
