/*
 * Keeps one account's secrets in a SecretBackend, with the service chosen on each call. Each
 * method turns the backend's status or success flag into a plain result. The Later variants report
 * through a callback on the event loop instead of returning.
 */
#include "AI/KeychainStore.h"

#include "AI/WireFormat.h"

#include <QTimer>

namespace Nimbral {

KeychainStore::KeychainStore(const QString &account, std::shared_ptr<SecretBackend> backend)
    : m_account(account), m_backend(std::move(backend))
{
}

std::optional<QString> KeychainStore::apiKey(const QString &service) const
{
    QByteArray data;
    // Any read status other than ok, including a missing item, gives no key before anything is
    // decoded.
    if (m_backend->read(service, m_account, &data) != SecretBackend::Status::ok || data.isEmpty())
        return std::nullopt;
    std::optional<QString> text = WireFormat::decodeUtf8(data);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

bool KeychainStore::save(const QString &value, const QString &service) const
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return remove(service);
    // One overwriting write: deleting first would lose the working key
    // whenever the add then failed.
    return m_backend->write(service, m_account, trimmed.toUtf8());
}

bool KeychainStore::remove(const QString &service) const
{
    const SecretBackend::Status status = m_backend->remove(service, m_account);
    // A missing item is already the wanted end state, so notFound is reported as success just like
    // ok.
    return status == SecretBackend::Status::ok || status == SecretBackend::Status::notFound;
}

bool KeychainStore::hasKey(const QString &service) const
{
    // Passing no buffer only asks whether the item exists, so its bytes are never checked as text
    // here.
    return m_backend->read(service, m_account, nullptr) == SecretBackend::Status::ok;
}

void KeychainStore::hasKeyLater(const QString &service, QObject *context, std::function<void(bool)> done) const
{
    m_backend->readLater(service, m_account, context,
                         [done = std::move(done)](SecretBackend::Status status) { done(status == SecretBackend::Status::ok); });
}

void KeychainStore::saveLater(const QString &value, const QString &service, QObject *context,
                              std::function<void(bool)> done) const
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        // The refusal is posted with a zero delay so done never runs before saveLater returns. It
        // is dropped if context is destroyed first.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    m_backend->writeLater(service, m_account, trimmed.toUtf8(), context, std::move(done));
}

} // namespace Nimbral
