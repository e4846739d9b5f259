#pragma once

#include "AI/SecretBackend.h"

#include <QHash>
#include <QPair>

namespace Nimbral::Test {

// A keyring stand-in for the users of the key store; `failWrites` makes
// every write fail as a locked keyring would.
class InMemorySecretBackend final : public SecretBackend {
public:
    QHash<QPair<QString, QString>, QByteArray> items;
    bool failWrites = false;
    int reads = 0;

    Status read(const QString &service, const QString &account, QByteArray *data) override
    {
        ++reads;
        const auto it = items.constFind({service, account});
        if (it == items.cend())
            return Status::notFound;
        if (data)
            *data = it.value();
        return Status::ok;
    }

    bool write(const QString &service, const QString &account, const QByteArray &data) override
    {
        if (failWrites)
            return false;
        items.insert({service, account}, data);
        return true;
    }

    Status remove(const QString &service, const QString &account) override
    {
        return items.remove({service, account}) ? Status::ok : Status::notFound;
    }
};

} // namespace Nimbral::Test
