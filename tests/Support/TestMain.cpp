// Shared main of every test program: builds the sandbox, points the
// environment into it before Qt or any code under test reads it, then runs
// GoogleTest inside a Qt application object.
#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtGlobal>

#ifdef NIMBRAL_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdio>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Nimbral::Test {

namespace {
QString g_root;
bool g_permissionsEnforced = true;

void setEnv(const char *name, const QString &value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// Root ignores file permissions, which would make "unreadable folder"
// fixtures meaningless. Drop the two overrides from the effective set.
bool dropFileAccessOverrides()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

void removeSandbox()
{
    if (g_root.isEmpty())
        return;
    removeTree(g_root);
}

// The sandbox goes into a short folder of its own under /tmp, whatever
// TMPDIR says: a socket's path may not exceed 107 bytes, and fixture paths
// shown on screen must not depend on where the suite was started. Only when
// /tmp cannot be used does it go under TMPDIR.
QString makeSandbox()
{
    for (const QByteArray &base : {QByteArray("/tmp"), QDir::tempPath().toLocal8Bit()}) {
        QByteArray pattern = base + "/nimbral-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            return QString::fromLocal8Bit(pattern);
    }
    return {};
}

void createLayout()
{
    const QString home = g_root + QStringLiteral("/home");
    for (const QString &dir : {home, home + QStringLiteral("/.cache"), home + QStringLiteral("/.config"),
                               home + QStringLiteral("/.local/share"), home + QStringLiteral("/.local/state"),
                               g_root + QStringLiteral("/tmp"), g_root + QStringLiteral("/outside"),
                               TestEnvironment::runtime()})
        QDir().mkpath(dir);
    QFile::setPermissions(TestEnvironment::runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

QString TestEnvironment::root() { return g_root; }
QString TestEnvironment::home() { return g_root + QStringLiteral("/home"); }
QString TestEnvironment::tmp() { return g_root + QStringLiteral("/tmp"); }
QString TestEnvironment::outside() { return g_root + QStringLiteral("/outside"); }
QString TestEnvironment::runtime() { return g_root + QStringLiteral("/runtime"); }
bool TestEnvironment::permissionsEnforced() { return g_permissionsEnforced; }

void TestEnvironment::reset()
{
    for (const QString &dir : {home(), tmp(), outside()}) {
        removeTree(dir);
    }
    createLayout();
}

} // namespace Nimbral::Test

int main(int argc, char **argv)
{
    using namespace Nimbral::Test;

    // Everything after this point sees only the sandbox.
    g_root = makeSandbox();
    if (g_root.isEmpty()) {
        std::perror("mkdtemp");
        return 2;
    }
    createLayout();
    setEnv("HOME", TestEnvironment::home());
    setEnv("TMPDIR", TestEnvironment::tmp());
    setEnv("XDG_CACHE_HOME", TestEnvironment::home() + QStringLiteral("/.cache"));
    setEnv("XDG_CONFIG_HOME", TestEnvironment::home() + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", TestEnvironment::home() + QStringLiteral("/.local/share"));
    setEnv("XDG_STATE_HOME", TestEnvironment::home() + QStringLiteral("/.local/state"));
    setEnv("XDG_RUNTIME_DIR", TestEnvironment::runtime());
    // No user-dirs.dirs in the sandbox: the XDG user folders take their
    // English defaults (~/Downloads, ~/Documents, ...).
    ::unsetenv("XDG_DOWNLOAD_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_DESKTOP_DIR");
#ifdef NIMBRAL_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    std::atexit(removeSandbox);

    g_permissionsEnforced = dropFileAccessOverrides();

    QStandardPaths::setTestModeEnabled(false);
#ifdef NIMBRAL_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A test may end while a worker still finishes a job whose result would
    // be posted back here; let it land before the application object goes.
    // A job stuck after a failed test must not hold the program for ever.
    if (!QThreadPool::globalInstance()->waitForDone(60'000)) {
        std::fprintf(stderr, "test main: a background job was still running a minute after the last test\n");
        std::fflush(nullptr);
        removeSandbox();
        std::_Exit(result != 0 ? result : 1);
    }
    QCoreApplication::processEvents();
    return result;
}
