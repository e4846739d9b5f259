#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// Runs a program with an argument list (never through a shell), no input,
// both outputs drained while it runs, and a time limit after which it is
// killed. Blocks the calling thread: call it off the GUI thread.
class ChildProcess final {
public:
    struct Result {
        int exitCode = 0;
        bool exitedNormally = false; // false when it crashed or was killed
        QByteArray standardOutput;
    };

    // Where the child's output goes: kept (standard output only) and drained,
    // or straight to the null device, so nothing piles up in memory either.
    enum class Output { keep, discard };

    // Nothing when the program cannot be started or overran the limit.
    static std::optional<Result> run(const QString &program, const QStringList &arguments, int timeoutMs,
                                     Output output = Output::keep);
};

} // namespace Nimbral
