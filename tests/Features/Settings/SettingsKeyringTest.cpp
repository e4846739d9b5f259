#include "FreshProcess.h"
#include "PrivateBus.h"
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A Secret Service that holds its first call until told to answer, then
// answers like an empty, unlocked keyring.
class SlowSecretService : public QDBusVirtualObject {
public:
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

qsizetype keyringJobsInFlight()
{
    qsizetype count = 0;
    for (QObject *child : QCoreApplication::instance()->children()) {
        if (child->inherits("QKeychain::Job"))
            ++count;
    }
    return count;
}

// In a process of its own: the keyring library connects to the session bus
// once per process, so only a fresh process is sure to meet the slow service.
TEST(SettingsKeyringTest, LeavingSettingsWhileTheKeyringIsSlowLeavesNoJobAndNoWarning)
{
    // The bus outlives the fresh process: the keyring library ends a process
    // whose session bus goes away.
    std::optional<PrivateBus> bus;
    if (qEnvironmentVariableIsEmpty("NIMBRAL_SLOW_SECRETS_BUS")) {
        bus.emplace();
        ASSERT_TRUE(bus->isRunning());
        qputenv("NIMBRAL_SLOW_SECRETS_BUS", bus->address().toUtf8());
    }
    if (rerunInFreshProcess())
        return;
    const QString address = qEnvironmentVariable("NIMBRAL_SLOW_SECRETS_BUS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    SlowSecretService service;
    ASSERT_TRUE(service.registerOn(QDBusConnection::connectToBus(address, QStringLiteral("secrets"))));
    Localizer::shared().set(AppLanguage::en);
    SettingsStore::shared().setAiEnabled(true);
    SettingsStore::shared().setAiProviderRaw(QStringLiteral("openai"));

    WarningCollector warnings;
    {
        Scene scene = showScreen(QStringLiteral("SettingsView.qml"), {}, 900, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // The screen is up and usable while the keyring has not answered.
        ASSERT_TRUE(waitUntil([&] { return service.held() > 0; }, 30'000));
        EXPECT_FALSE(findNamed(scene.root, QStringLiteral("storedBadge"))->isVisible());
        EXPECT_EQ(keyringJobsInFlight(), 1);
    }
    // The screen is gone; the keyring answers afterwards.
    service.answerNow();
    const auto noJobLeft = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return keyringJobsInFlight() == 0;
    };
    EXPECT_TRUE(waitUntil(noJobLeft, 30'000))
        << "a keyring job outlived its answer; asked:\n" << service.log();
    EXPECT_GT(service.calls(), 1) << "the lookup went on after the first answer";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();

    // A second visit reads the state again and shows it when it arrives.
    Scene again = showScreen(QStringLiteral("SettingsView.qml"), {}, 900, 1500);
    ASSERT_TRUE(again.root) << again.errors.toStdString();
    EXPECT_TRUE(waitUntil(noJobLeft, 30'000)) << "asked:\n" << service.log();
    EXPECT_FALSE(findNamed(again.root, QStringLiteral("storedBadge"))->isVisible());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
