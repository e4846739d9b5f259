#include "VirtualXServer.h"

#include <QDeadlineTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::Test {

namespace {

// Above the numbers desktops and xvfb-run pick first; the lock decides.
constexpr int kFirstNumber = 100;
constexpr int kNumbers = 900;
// A server that fails this often on numbers no one holds is broken, not unlucky.
constexpr int kServerFailures = 3;

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray lockText() { return QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n'; }

// The lock as X servers write it: this process's id in ten columns. Made
// with O_EXCL, so of two takers one fails.
bool takeLock(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0)
        return false;
    const QByteArray text = lockText();
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written)
        ::unlink(path.constData());
    return written;
}

} // namespace

VirtualXServer::~VirtualXServer()
{
    if (m_server.process.state() != QProcess::NotRunning) {
        m_server.process.terminate();
        if (!m_server.process.waitForFinished(10'000))
            m_server.process.kill();
        m_server.process.waitForFinished();
    }
    releaseLock();
}

void VirtualXServer::releaseLock()
{
    if (m_lock.isEmpty())
        return;
    // Only the lock this process wrote: one found stale and taken over is another's.
    QByteArray held(64, '\0');
    const int fd = ::open(m_lock.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, held.data(), size_t(held.size()));
        ::close(fd);
        if (n >= 0 && held.left(n) == lockText())
            ::unlink(m_lock.constData());
    }
    m_lock.clear();
}

QString VirtualXServer::start(const QStringList &arguments, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    const int offset = int(::getpid() % kNumbers);
    int failures = 0;
    QString lastFailure = QStringLiteral("every display number from %1 to %2 is held by another program")
                              .arg(kFirstNumber)
                              .arg(kFirstNumber + kNumbers - 1);
    for (int i = 0; i < kNumbers && !deadline.hasExpired(); ++i) {
        const int number = kFirstNumber + (offset + i) % kNumbers;
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(number);
        const QByteArray lock = "/tmp/.X" + QByteArray::number(number) + "-lock";
        if (exists(socket) || !takeLock(lock))
            continue;
        m_lock = lock;
        // Looked at again with the lock held: a server that takes no lock may
        // have come in between.
        if (exists(socket)) {
            releaseLock();
            continue;
        }
        // Told its number, it takes no lock of its own; told where, it writes
        // the number there once it accepts connections. Kept from resetting
        // when its last client leaves: a client connecting during a reset is
        // turned away.
        m_server.process.setProgram(QStringLiteral("Xvfb"));
        m_server.process.setArguments(QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                                  QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                  QStringLiteral("-noreset")}
                                      + arguments);
        m_server.process.start();
        if (!m_server.process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1000)))) {
            m_error = QStringLiteral("Xvfb could not be started: ") + m_server.process.errorString();
            releaseLock();
            return {};
        }
        while (!m_server.process.canReadLine() && m_server.process.state() == QProcess::Running
               && !deadline.hasExpired())
            m_server.process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
        if (m_server.process.canReadLine()) {
            const QByteArray line = m_server.process.readLine().trimmed();
            if (line == QByteArray::number(number)) {
                m_name = QStringLiteral(":%1").arg(number);
                return m_name;
            }
        }
        const bool ended = m_server.process.state() == QProcess::NotRunning
            || (m_server.process.terminate(), m_server.process.waitForFinished(10'000));
        if (!ended) {
            m_server.process.kill();
            m_server.process.waitForFinished();
        }
        lastFailure = QStringLiteral("Xvfb on :%1 %2; its output:\n%3")
                          .arg(number)
                          .arg(deadline.hasExpired() ? QStringLiteral("did not accept connections in time")
                                                     : QStringLiteral("ended with exit code %1")
                                                           .arg(m_server.process.exitCode()),
                               QString::fromLocal8Bit(m_server.process.readAllStandardError()));
        releaseLock();
        if (++failures >= kServerFailures)
            break;
    }
    m_error = lastFailure;
    return {};
}

} // namespace Nimbral::Test
