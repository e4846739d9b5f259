#pragma once

#include "FreshProcess.h"
#include "PrivateBus.h"

#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace Nimbral::Test {

// A Secret Service that holds its first call until told to answer, then
// answers like an empty, unlocked keyring.
class SlowSecretService : public QDBusVirtualObject {
public:
    // Serves on the session bus at `address`.
    bool registerAt(const QString &address)
    {
        return registerOn(QDBusConnection::connectToBus(address, QStringLiteral("secrets")));
    }

    bool registerOn(QDBusConnection bus)
    {
        m_bus = bus;
        return bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this,
                                         QDBusConnection::SubPath)
            && bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        ++m_calls;
        m_log.append(message.interface() + QLatin1Char('.') + message.member() + QLatin1Char(' ') + message.path());
        if (m_holding) {
            message.setDelayedReply(true);
            m_held.append(message);
            return true;
        }
        m_bus.send(answer(message));
        return true;
    }

    int calls() const { return m_calls; }
    // What was asked, for a failure's message.
    std::string log() const { return m_log.join(QLatin1Char('\n')).toStdString(); }
    qsizetype held() const { return m_held.size(); }

    void answerNow()
    {
        m_holding = false;
        for (const QDBusMessage &message : std::as_const(m_held))
            m_bus.send(answer(message));
        m_held.clear();
    }

private:
    static QDBusMessage answer(const QDBusMessage &message)
    {
        const QString member = message.member();
        const QList<QDBusObjectPath> none;
        if (member == QLatin1String("GetAll"))
            return message.createReply(QVariant::fromValue(
                QVariantMap{{QStringLiteral("Collections"), QVariant::fromValue(none)}}));
        if (member == QLatin1String("OpenSession")) {
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                QStringLiteral("plain only"));
            return message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                        QVariant::fromValue(QDBusObjectPath("/org/freedesktop/secrets/session/s1"))});
        }
        if (member == QLatin1String("SearchItems"))
            return message.createReply({QVariant::fromValue(none), QVariant::fromValue(none)});
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

    QDBusConnection m_bus{QString()};
    bool m_holding = true;
    int m_calls = 0;
    QList<QDBusMessage> m_held;
    QStringList m_log;
};

inline qsizetype keyringJobsInFlight()
{
    qsizetype count = 0;
    for (QObject *child : QCoreApplication::instance()->children()) {
        if (child->inherits("QKeychain::Job"))
            ++count;
    }
    return count;
}

// No keyring job is left once deferred deletions ran.
inline bool noKeyringJobLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return keyringJobsInFlight() == 0;
}

// Reruns the calling test in a fresh process (the keyring library connects to
// the session bus once per process, so only a fresh process is sure to meet
// the slow service) on a private session bus that outlives that process (the
// library ends a process whose bus goes away). Returns the bus's address in
// the fresh process, and an empty text in the first one once the rerun has
// decided the test.
inline QString rerunOnOwnSessionBus()
{
    static const char *const variable = "NIMBRAL_SLOW_SECRETS_BUS";
    std::optional<PrivateBus> bus;
    if (qEnvironmentVariableIsEmpty(variable)) {
        bus.emplace();
        if (!bus->isRunning()) {
            ADD_FAILURE() << "no private session bus";
            return {};
        }
        qputenv(variable, bus->address().toUtf8());
    }
    if (rerunInFreshProcess()) {
        qunsetenv(variable);
        return {};
    }
    const QString address = qEnvironmentVariable(variable);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

// The start of a test against the slow service: reruns the test on its own
// bus, serves `service` there and switches AI on (consented to when asked)
// for a provider that needs a key, in English. False in the first process
// once the rerun has decided the test, and when the service cannot serve.
inline bool aiOnSlowKeyring(SlowSecretService &service, bool consent)
{
    const QString address = rerunOnOwnSessionBus();
    if (address.isEmpty())
        return false;
    if (!service.registerAt(address)) {
        ADD_FAILURE() << "the slow Secret Service could not register";
        return false;
    }
    Localizer::shared().set(AppLanguage::en);
    SettingsStore::shared().setAiEnabled(true);
    SettingsStore::shared().setAiConsent(consent);
    SettingsStore::shared().setAiProviderRaw(QStringLiteral("openai"));
    return true;
}

// Notices an event loop run inside the test's own (a wait nested on this
// thread): a short timer looks at the loop depth whenever events are handled.
// `onNested` runs once, so the test can let the nested wait end.
class NestedLoopWatch {
public:
    explicit NestedLoopWatch(std::function<void()> onNested)
        : m_baseLevel(QThread::currentThread()->loopLevel()), m_onNested(std::move(onNested))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_seen || QThread::currentThread()->loopLevel() <= m_baseLevel)
                return;
            m_seen = true;
            if (m_onNested)
                m_onNested();
        });
        m_timer.start(5);
    }

    bool seen() const { return m_seen; }

private:
    int m_baseLevel;
    std::function<void()> m_onNested;
    bool m_seen = false;
    QTimer m_timer;
};

} // namespace Nimbral::Test
