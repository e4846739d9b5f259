#include "LaunchSection.h"

#include <QCoreApplication>
#include <QFile>

namespace Nimbral::LaunchSection {

namespace {

// The arguments exactly as the system passed them: Qt's own list drops the
// options it consumes, which could shift what follows "--section".
QStringList processArguments()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray raw = cmdline.readAll();
        if (raw.endsWith('\0'))
            raw.chop(1);
        QStringList arguments;
        for (const QByteArray &argument : raw.split('\0'))
            arguments << QString::fromLocal8Bit(argument);
        if (!raw.isEmpty())
            return arguments;
    }
    return QCoreApplication::arguments();
}

} // namespace

std::optional<AppSection> resolve(const QStringList &arguments, const std::optional<QString> &environment)
{
    // Only the first "--section" counts; "--section=word" is not this option.
    const qsizetype option = arguments.indexOf(QStringLiteral("--section"));
    if (option >= 0 && option + 1 < arguments.size()) {
        if (const std::optional<AppSection> section = appSectionFromEnvName(arguments.at(option + 1)))
            return section;
    }
    return appSectionFromEnvName(environment);
}

std::optional<AppSection> forCurrentProcess()
{
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet("NIMBRAL_SECTION"))
        environment = qEnvironmentVariable("NIMBRAL_SECTION");
    return resolve(processArguments(), environment);
}

} // namespace Nimbral::LaunchSection
