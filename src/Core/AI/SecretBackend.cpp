#include "AI/SecretBackend.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace Nimbral {

namespace {

// QtKeychain jobs are asynchronous; each call here waits for its job in a
// local event loop so the store can stay synchronous.
void runToCompletion(QKeychain::Job *job)
{
    SecretBackend::prepareJob(job);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job->start();
    if (!finished)
        loop.exec();
}

SecretBackend::Status statusOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError: return SecretBackend::Status::ok;
    case QKeychain::EntryNotFound: return SecretBackend::Status::notFound;
    default: return SecretBackend::Status::failed;
    }
}

class QtKeychainBackend final : public SecretBackend {
public:
    Status read(const QString &service, const QString &account, QByteArray *data) override
    {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        runToCompletion(&job);
        const Status status = statusOf(job);
        if (status == Status::ok && data)
            *data = job.binaryData();
        return status;
    }

    bool write(const QString &service, const QString &account, const QByteArray &data) override
    {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        // Stored as text so the item holds the key's UTF-8 bytes as they are.
        job.setTextData(QString::fromUtf8(data));
        runToCompletion(&job);
        return job.error() == QKeychain::NoError;
    }

    Status remove(const QString &service, const QString &account) override
    {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        runToCompletion(&job);
        return statusOf(job);
    }

    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void(Status)> done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service, QCoreApplication::instance());
        job->setKey(account);
        startDetached(job, context, [done = std::move(done)](const QKeychain::Job &finished) { done(statusOf(finished)); });
    }

    void writeLater(const QString &service, const QString &account, const QByteArray &data, QObject *context,
                    std::function<void(bool)> done) override
    {
        auto *job = new QKeychain::WritePasswordJob(service, QCoreApplication::instance());
        job->setKey(account);
        job->setTextData(QString::fromUtf8(data));
        startDetached(job, context,
                      [done = std::move(done)](const QKeychain::Job &finished) { done(finished.error() == QKeychain::NoError); });
    }

private:
    // The job belongs to the application, not to the caller: the keyring
    // library still points at it until it answers, so it is never deleted
    // early; it deletes itself once finished. The caller hears of it only
    // while it lives.
    static void startDetached(QKeychain::Job *job, QObject *context, std::function<void(const QKeychain::Job &)> report)
    {
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, context,
                         [report = std::move(report)](QKeychain::Job *finished) { report(*finished); });
        job->start();
    }
};

} // namespace

void SecretBackend::prepareJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Never the library's plain-text settings file when no keyring answers.
    job->setInsecureFallback(false);
}

// A stand-in acts at once and answers on the next turn of the loop.
void SecretBackend::readLater(const QString &service, const QString &account, QObject *context,
                              std::function<void(Status)> done)
{
    const Status status = read(service, account, nullptr);
    QTimer::singleShot(0, context, [status, done = std::move(done)] { done(status); });
}

void SecretBackend::writeLater(const QString &service, const QString &account, const QByteArray &data, QObject *context,
                               std::function<void(bool)> done)
{
    const bool written = write(service, account, data);
    QTimer::singleShot(0, context, [written, done = std::move(done)] { done(written); });
}

std::shared_ptr<SecretBackend> SecretBackend::system()
{
    static const std::shared_ptr<SecretBackend> backend = std::make_shared<QtKeychainBackend>();
    return backend;
}

} // namespace Nimbral
