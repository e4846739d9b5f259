#include "Platform/ChildProcess.h"

#include <QProcess>

namespace Nimbral {

std::optional<ChildProcess::Result> ChildProcess::run(const QString &program, const QStringList &arguments,
                                                      int timeoutMs, Output output)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Separate channels: QProcess reads both while waiting, so a chatty
    // error output cannot fill its pipe and stall the child.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (output == Output::discard) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    Result result;
    result.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    if (output == Output::keep) {
        result.standardOutput = process.readAllStandardOutput();
        process.readAllStandardError(); // drained and dropped
    }
    return result;
}

} // namespace Nimbral
