#pragma once

#include <QProcess>

namespace Nimbral::Test {

// A helper program a test starts (an X server, a window manager), ended with
// the test whatever way it leaves.
struct ChildProcess {
    QProcess process;
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
};

} // namespace Nimbral::Test
