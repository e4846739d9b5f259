#pragma once

#include <QList>
#include <QString>

namespace Nimbral::Flatpak {

// One Flatpak installation: the user's (`$XDG_DATA_HOME/flatpak`) or the
// system's (`/var/lib/flatpak`). Applications live in "<root>/app/<id>".
struct Installation {
    enum class Scope { user, system };
    QString root;
    Scope scope = Scope::user;

    QString appsFolder() const { return root + QStringLiteral("/app"); }
    // "--user" or "--system", as the flatpak command takes it.
    QString scopeOption() const;
};

// The user installation, then the system one.
QList<Installation> standardInstallations();

// An application identifier as Flatpak accepts it: at most 255 characters,
// at least three dot-separated elements of ASCII letters, digits, "_" and
// "-" (the last element only), none empty and none starting with a digit.
// Anything else (an option such as "--all", a path, a blank) is no
// application and is never handed to the command.
bool isValidAppId(const QString &id);

} // namespace Nimbral::Flatpak
