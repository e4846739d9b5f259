#include "AppFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace Nimbral {

namespace {
QString registerFamily(const QStringList &files, const QString &fallback)
{
    QString family;
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && family.isEmpty()) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
    }
    return family.isEmpty() ? fallback : family;
}
} // namespace

QString AppFonts::rounded()
{
    static const QString family = registerFamily({QStringLiteral(":/Nimbral/fonts/Comfortaa-Regular.ttf"),
                                                  QStringLiteral(":/Nimbral/fonts/Comfortaa-Bold.ttf"),
                                                  QStringLiteral(":/Nimbral/fonts/Comfortaa-Light.ttf")},
                                                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    return family;
}

QString AppFonts::icons()
{
    static const QString family =
        registerFamily({QStringLiteral(":/Nimbral/fonts/MaterialIcons-Regular.ttf")}, QStringLiteral("Material Icons"));
    return family;
}

QString AppFonts::system()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QString AppFonts::monospace()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

} // namespace Nimbral
