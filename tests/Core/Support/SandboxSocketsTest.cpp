// The tests' private buses and the services they start put sockets in the
// sandbox, and screens show fixture paths. A socket's path has a limit of 107
// bytes, so the sandbox must not depend on the length of the temporary folder
// the suite is run with.
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Nimbral::Test::PrivateBus;
using Nimbral::Test::TestEnvironment;

namespace {

// Binds a Unix socket at `path`, as a keyring or file-system daemon does in
// its runtime folder.
bool canListenAt(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    ::unlink(name.constData());
    return bound;
}

} // namespace

TEST(SandboxSocketsTest, BusesAndServiceSocketsWorkUnderADeepTemporaryFolder)
{
    static const char *const marker = "NIMBRAL_DEEP_TMPDIR_RUN";
    if (qEnvironmentVariableIsEmpty(marker)) {
        // The same test again in a program started with a temporary folder
        // whose path is 100 characters long (or longer, when the sandbox's
        // own already is).
        QString deep = TestEnvironment::tmp() + QStringLiteral("/deep-");
        while (deep.size() < 100)
            deep += u'x';
        ASSERT_TRUE(QDir().mkpath(deep));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), deep);
        env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
        env.insert(QStringLiteral("NIMBRAL_DEEP_TMPDIR"), deep);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                                QString::fromUtf8(test->name()))});
        ASSERT_TRUE(child.waitForFinished(120'000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test."))) << output.toStdString();
        return;
    }

    ASSERT_GE(qEnvironmentVariable("NIMBRAL_DEEP_TMPDIR").size(), 100) << "runs with the deep folder";
    // The sandbox (fixtures and sockets alike) did not follow it.
    EXPECT_LT(TestEnvironment::root().size(), 40) << TestEnvironment::root().toStdString();
    EXPECT_EQ(qEnvironmentVariable("TMPDIR"), TestEnvironment::tmp());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection connection = bus.connect(QStringLiteral("probe"));
    ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
    EXPECT_TRUE(connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());

    // The runtime folder is the services' own: private to the user.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtime, TestEnvironment::runtime());
    const QFileDevice::Permissions mode = QFile::permissions(runtime);
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    // Room for a daemon's socket there (gvfs: "gvfsd/socket-XXXXXXXX").
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/gvfsd")));
    EXPECT_TRUE(canListenAt(runtime + QStringLiteral("/gvfsd/socket-0123456789abcdef")));
}
