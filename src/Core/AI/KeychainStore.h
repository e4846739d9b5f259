#pragma once

#include "AI/SecretBackend.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Nimbral {

// The user's AI API keys in the desktop keyring, one item per provider
// choice: service "com.nimbral.ai.<choice>", account "apiKey". Every outcome
// is a value, nothing is logged or shown. The plain calls wait for the
// keyring; screens use the ones that answer later instead.
class KeychainStore {
public:
    explicit KeychainStore(const QString &account = QStringLiteral("apiKey"),
                           std::shared_ptr<SecretBackend> backend = SecretBackend::system());

    QString account() const { return m_account; }

    // The stored key, or nothing (also for an empty or non-UTF-8 item).
    std::optional<QString> apiKey(const QString &service) const;
    // Stores the key trimmed of surrounding white space, replacing the old
    // one in one step. A blank value deletes the item instead.
    bool save(const QString &value, const QString &service) const;
    // True when the item is gone (deleted now, or there was none).
    bool remove(const QString &service) const;
    // True when an item exists, readable as text or not.
    bool hasKey(const QString &service) const;

    // hasKey without waiting: `done` runs on the event loop while `context` lives.
    void hasKeyLater(const QString &service, QObject *context, std::function<void(bool)> done) const;
    // save without waiting, for a value that is not blank (a blank one is
    // refused: nothing is stored and `done` hears false).
    void saveLater(const QString &value, const QString &service, QObject *context,
                   std::function<void(bool)> done) const;

private:
    QString m_account;
    std::shared_ptr<SecretBackend> m_backend;
};

} // namespace Nimbral
