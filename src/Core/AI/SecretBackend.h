#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace QKeychain {
class Job;
}

namespace Nimbral {

// Where the key store keeps its items, addressed by (service, account).
// The system one is the desktop keyring through QtKeychain; tests of the
// store's users plug in a stand-in.
class SecretBackend {
public:
    enum class Status { ok, notFound, failed };

    virtual ~SecretBackend() = default;

    virtual Status read(const QString &service, const QString &account, QByteArray *data) = 0;
    // Replaces any item in one step.
    virtual bool write(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual Status remove(const QString &service, const QString &account) = 0;

    // The same without waiting: `done` runs later on the calling thread's
    // event loop, and only while `context` lives (a screen may go before the
    // keyring answers); the request itself is never taken back.
    virtual void readLater(const QString &service, const QString &account, QObject *context,
                           std::function<void(Status)> done);
    virtual void writeLater(const QString &service, const QString &account, const QByteArray &data, QObject *context,
                            std::function<void(bool)> done);

    // The desktop keyring (Secret Service on Linux, the Keychain on macOS).
    // Keys are never written to a plain file when it is missing.
    static std::shared_ptr<SecretBackend> system();

    // How the system backend sets up every keyring job it runs: waited for
    // by the caller, and never stored in the clear.
    static void prepareJob(QKeychain::Job *job);
};

} // namespace Nimbral
