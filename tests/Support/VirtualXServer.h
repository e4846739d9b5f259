#pragma once

#include "ChildProcess.h"

#include <QString>
#include <QStringList>

namespace Nimbral::Test {

// An Xvfb of the caller alone. Its display number is taken the way X servers
// and xvfb-run take one: the lock file /tmp/.X<n>-lock, made atomically and
// naming a live process, and no socket /tmp/.X11-unix/X<n>. So it never takes
// a number another program holds, and others see the one it holds.
class VirtualXServer {
public:
    VirtualXServer() = default;
    VirtualXServer(const VirtualXServer &) = delete;
    VirtualXServer &operator=(const VirtualXServer &) = delete;
    ~VirtualXServer();

    // Starts the server with `arguments` (the screen, say) and waits until it
    // accepts connections, at most `limitMs` (a guard against a hang, not a
    // measure). Returns the display's name, ":<n>"; empty on failure, with
    // the reason and the server's own output in error().
    QString start(const QStringList &arguments, int limitMs = 120'000);

    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    void releaseLock();

    ChildProcess m_server;
    QString m_name;
    QString m_error;
    QByteArray m_lock;
};

} // namespace Nimbral::Test
