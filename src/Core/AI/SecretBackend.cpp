#include "AI/SecretBackend.h"

#include <QEventLoop>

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
};

} // namespace

void SecretBackend::prepareJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Never the library's plain-text settings file when no keyring answers.
    job->setInsecureFallback(false);
}

std::shared_ptr<SecretBackend> SecretBackend::system()
{
    static const std::shared_ptr<SecretBackend> backend = std::make_shared<QtKeychainBackend>();
    return backend;
}

} // namespace Nimbral
