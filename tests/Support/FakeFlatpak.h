#pragma once

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace Nimbral::Test {

// A fake "flatpak" first on PATH while it lives. It logs its arguments and
// acts as told: "succeed" moves the named application's folder out of the
// given installation roots (as the real command removes it), "fail" exits 1,
// "refuse" says "Not authorized" and exits 1, "hang" takes half a minute.
class FakeFlatpak {
public:
    explicit FakeFlatpak(QStringList installationRoots) : m_roots(std::move(installationRoots))
    {
        m_path = qEnvironmentVariable("PATH");
        ::setenv("PATH", QFile::encodeName(bin() + QLatin1Char(':') + m_path).constData(), 1);
        ::setenv("FAKE_FLATPAK_LOG", QFile::encodeName(logPath()).constData(), 1);
    }
    ~FakeFlatpak()
    {
        ::setenv("PATH", QFile::encodeName(m_path).constData(), 1);
        ::unsetenv("FAKE_FLATPAK_LOG");
    }
    FakeFlatpak(const FakeFlatpak &) = delete;
    FakeFlatpak &operator=(const FakeFlatpak &) = delete;

    static QString bin() { return TestEnvironment::outside() + QStringLiteral("/bin"); }
    static QString logPath() { return TestEnvironment::outside() + QStringLiteral("/flatpak.log"); }

    void behave(const QString &behaviour) const
    {
        QByteArray script = "#!/bin/sh\necho \"$*\" >> \"$FAKE_FLATPAK_LOG\"\n";
        if (behaviour == QLatin1String("succeed")) {
            for (const QString &root : m_roots)
                script += "mv \"" + QFile::encodeName(root) + "/app/$4\" \"" + QFile::encodeName(TestEnvironment::outside())
                    + "/uninstalled-$4\" 2>/dev/null\n";
            script += "exit 0\n";
        } else if (behaviour == QLatin1String("fail")) {
            script += "exit 1\n";
        } else if (behaviour == QLatin1String("refuse")) {
            // What a cancelled polkit prompt gives.
            script += "echo 'error: Not authorized' >&2\nexit 1\n";
        } else {
            // Ended long before, it never gets to say it ran to its end.
            script += "sleep 30\necho \"$*\" >> \"$FAKE_FLATPAK_LOG.ended\"\n";
        }
        FixtureTree(bin()).fileWithContent(QStringLiteral("flatpak"), script);
        QFile::setPermissions(bin() + QStringLiteral("/flatpak"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    static QStringList calls()
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static void clearLog()
    {
        QFile::remove(logPath());
        QFile::remove(logPath() + QStringLiteral(".ended"));
    }
    // Whether a hanging call was left to run to its end instead of ended.
    static bool hangRanToItsEnd() { return QFile::exists(logPath() + QStringLiteral(".ended")); }

private:
    QStringList m_roots;
    QString m_path;
};

} // namespace Nimbral::Test
