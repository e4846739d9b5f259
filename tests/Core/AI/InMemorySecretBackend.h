/*
 * Keeps secrets in a hash keyed by a service and account pair, implementing SecretBackend's read,
 * write, remove and readLater. Tests flip the public fields to make writes fail or to hold
 * deferred reads, then call answerHeldReads to run them. reads counts each call of read, including
 * those made by held reads.
 */
#pragma once

#include "AI/SecretBackend.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>

#include <functional>
#include <utility>

namespace Nimbral::Test {

// A keyring stand-in for the users of the key store; `failWrites` makes
// every write fail as a locked keyring would, and `holdReads` keeps the reads
// that answer later unread until `answerHeldReads`, as a slow keyring would.
class InMemorySecretBackend final : public SecretBackend {
public:
    QHash<QPair<QString, QString>, QByteArray> items;
    bool failWrites = false;
    bool holdReads = false;
    int reads = 0;

    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void(Status, const QByteArray &)> done) override
    {
        if (!holdReads)
            return SecretBackend::readLater(service, account, context, std::move(done));
        // The context is held through a QPointer, so a held read whose context object has been
        // destroyed still reads but skips done.
        m_held.append([this, service, account, context = QPointer<QObject>(context), done = std::move(done)] {
            QByteArray data;
            const Status status = read(service, account, &data);
            if (context)
                done(status, data);
        });
    }

    void answerHeldReads()
    {
        holdReads = false;
        // The held list is swapped out and holdReads is cleared before running it. A callback that
        // calls readLater again therefore goes to the base path instead of being appended to the
        // list being run.
        const QList<std::function<void()>> held = std::exchange(m_held, {});
        for (const std::function<void()> &answer : held)
            answer();
    }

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
        // QHash::remove returns the number of entries removed, so a pair that is not stored gives
        // notFound.
        return items.remove({service, account}) ? Status::ok : Status::notFound;
    }

private:
    QList<std::function<void()>> m_held;
};

} // namespace Nimbral::Test
