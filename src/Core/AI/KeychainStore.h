#pragma once

#include "AI/SecretBackend.h"

#include <QString>

#include <memory>
#include <optional>

namespace Nimbral {

// The user's AI API keys in the desktop keyring, one item per provider
// choice: service "com.nimbral.ai.<choice>", account "apiKey". Synchronous;
// every outcome is a return value, nothing is logged or shown.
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

private:
    QString m_account;
    std::shared_ptr<SecretBackend> m_backend;
};

} // namespace Nimbral
