// The key store against a real Secret Service: the throw-away keyring that
// the test script starts on its private session bus. Without it these tests
// skip, so they can never reach a user's own keyring.
#include "AI/AIProvider.h"
#include "AI/KeychainStore.h"

#include "FreshProcess.h"
#include "InMemorySecretBackend.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>
#include <QFile>

#include <QUuid>

#include <gtest/gtest.h>

using namespace Nimbral;

namespace {

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("NIMBRAL_THROWAWAY_KEYRING") != QLatin1String("1"))
            GTEST_SKIP() << "no throw-away Secret Service (run through scripts/test.sh)";
    }

    void TearDown() override
    {
        for (const QString &service : std::as_const(m_services))
            store.remove(service);
    }

    // A service name no other test (or earlier run) uses.
    QString freshService(const QString &suffix = QString())
    {
        const QString service = QStringLiteral("com.nimbral.test.") +
                                QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
        m_services.append(service);
        return service;
    }

    KeychainStore store;

private:
    QStringList m_services;
};

} // namespace

TEST_F(KeychainStoreTest, SaveReadOverwriteAndDelete)
{
    const QString service = freshService();
    EXPECT_FALSE(store.hasKey(service));
    EXPECT_FALSE(store.apiKey(service).has_value());

    ASSERT_TRUE(store.save(QStringLiteral("  first-key\n"), service));
    EXPECT_TRUE(store.hasKey(service));
    EXPECT_EQ(store.apiKey(service), QStringLiteral("first-key"));

    ASSERT_TRUE(store.save(QStringLiteral("second-key"), service));
    EXPECT_EQ(store.apiKey(service), QStringLiteral("second-key"));

    EXPECT_TRUE(store.remove(service));
    EXPECT_FALSE(store.hasKey(service));
    EXPECT_FALSE(store.apiKey(service).has_value());
    // Deleting what is not there is fine.
    EXPECT_TRUE(store.remove(service));
}

TEST_F(KeychainStoreTest, AKeyringClientFindsTheKeyByItsStoredAttributes)
{
    // The README tells users these attributes; secret-tool is one such client.
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        GTEST_SKIP() << "secret-tool is not installed (scripts/setup.sh installs libsecret-tools)";
    const QString service = freshService();
    ASSERT_TRUE(store.save(QStringLiteral("key-for-a-client"), service));
    const auto secretTool = [](const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), arguments);
        tool.waitForFinished(30'000);
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    };
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"),
                          QStringLiteral("apiKey")}),
              QStringLiteral("key-for-a-client"));
    const QString listed = secretTool({QStringLiteral("search"), QStringLiteral("server"), service});
    EXPECT_TRUE(listed.contains(QStringLiteral("label = ") + service)) << listed.toStdString();
}

TEST_F(KeychainStoreTest, BlankInputDeletes)
{
    const QString service = freshService();
    EXPECT_TRUE(store.save(QStringLiteral(" \t\n"), service)); // nothing stored yet
    EXPECT_FALSE(store.hasKey(service));

    ASSERT_TRUE(store.save(QStringLiteral("k"), service));
    EXPECT_TRUE(store.save(QString(), service));
    EXPECT_FALSE(store.hasKey(service));
}

TEST_F(KeychainStoreTest, ServicesAndAccountsAreIndependent)
{
    const QString openai = freshService(QStringLiteral(".openai"));
    const QString gemini = freshService(QStringLiteral(".gemini"));
    ASSERT_TRUE(store.save(QStringLiteral("o-key"), openai));
    EXPECT_FALSE(store.hasKey(gemini));
    ASSERT_TRUE(store.save(QStringLiteral("g-key"), gemini));
    EXPECT_EQ(store.apiKey(openai), QStringLiteral("o-key"));
    EXPECT_EQ(store.apiKey(gemini), QStringLiteral("g-key"));

    const KeychainStore otherAccount(QStringLiteral("otherAccount"));
    EXPECT_FALSE(otherAccount.hasKey(openai));
    EXPECT_TRUE(store.remove(gemini));
    EXPECT_EQ(store.apiKey(openai), QStringLiteral("o-key"));
}

TEST_F(KeychainStoreTest, KeepsTextOutsideASCII)
{
    const QString service = freshService();
    const QString key = QStringLiteral("cl\u00e9-\u4e2d\u6587");
    ASSERT_TRUE(store.save(key, service));
    EXPECT_EQ(store.apiKey(service), key);
}

TEST(KeychainStore, FailedSaveKeepsTheWorkingKey)
{
    auto backend = std::make_shared<Nimbral::Test::InMemorySecretBackend>();
    const KeychainStore store(QStringLiteral("apiKey"), backend);
    const QString service = keychainService(AIProvider::anthropic);
    ASSERT_TRUE(store.save(QStringLiteral("working-key"), service));
    backend->failWrites = true;
    EXPECT_FALSE(store.save(QStringLiteral("new-key"), service));
    EXPECT_EQ(store.apiKey(service), QStringLiteral("working-key"));
}

namespace {

// Every file under `root` whose bytes hold `needle`.
QStringList filesHolding(const QString &root, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

TEST(KeychainStoreWithoutAKeyring, everyJobRefusesThePlainTextFallback)
{
    // Where the keyring library would fall back to a settings file (no
    // Secret Service library, a missing wallet), the switch decides alone.
    QKeychain::ReadPasswordJob read(QStringLiteral("com.nimbral.test"));
    QKeychain::WritePasswordJob write(QStringLiteral("com.nimbral.test"));
    QKeychain::DeletePasswordJob remove(QStringLiteral("com.nimbral.test"));
    for (QKeychain::Job *job : std::initializer_list<QKeychain::Job *>{&read, &write, &remove}) {
        job->setInsecureFallback(true);
        SecretBackend::prepareJob(job);
        EXPECT_FALSE(job->insecureFallback());
        EXPECT_FALSE(job->autoDelete());
    }
}

TEST(KeychainStoreWithoutAKeyring, refusesToStoreAndWritesNoPlainFile)
{
    // A bus of this test alone, with no Secret Service on it: the desktop
    // keyring is missing. A key must then fail to save, never land in a
    // settings file in the clear. The keyring library keeps the first bus it
    // met, so this runs in a process of its own.
    if (Nimbral::Test::rerunInFreshProcess())
        return;
    Nimbral::Test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    const QString key = QStringLiteral("plain-text-canary-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString service = QStringLiteral("com.nimbral.test.nokeyring");
    KeychainStore store;
    EXPECT_FALSE(store.save(key, service));
    EXPECT_FALSE(store.apiKey(service).has_value());
    EXPECT_FALSE(store.hasKey(service));
    EXPECT_EQ(filesHolding(Nimbral::Test::TestEnvironment::root(), key.toUtf8()), QStringList());
}
