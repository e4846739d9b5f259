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
QString g_runtime;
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
    if (!g_runtime.isEmpty() && g_runtime != g_root + QStringLiteral("/runtime"))
        removeTree(g_runtime);
    if (g_root.isEmpty())
        return;
    removeTree(g_root);
}

// Sockets go into a short folder under /tmp: inside a deep TMPDIR their paths
// would pass the kernel's limit. Only when /tmp cannot be used do they stay
// in the sandbox.
QString makeRuntimeFolder()
{
    QByteArray pattern("/tmp/nimbral-XXXXXX");
    if (::mkdtemp(pattern.data()))
        return QString::fromLocal8Bit(pattern);
    return g_root + QStringLiteral("/runtime");
}

void createLayout()
{
    const QString home = g_root + QStringLiteral("/home");
    for (const QString &dir : {home, home + QStringLiteral("/.cache"), home + QStringLiteral("/.config"),
                               home + QStringLiteral("/.local/share"), home + QStringLiteral("/.local/state"),
                               g_root + QStringLiteral("/tmp"), g_root + QStringLiteral("/outside"), g_runtime})
        QDir().mkpath(dir);
    QFile::setPermissions(g_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

QString TestEnvironment::root() { return g_root; }
QString TestEnvironment::home() { return g_root + QStringLiteral("/home"); }
QString TestEnvironment::tmp() { return g_root + QStringLiteral("/tmp"); }
QString TestEnvironment::outside() { return g_root + QStringLiteral("/outside"); }
QString TestEnvironment::runtime() { return g_runtime; }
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

    // The sandbox lives in the real temporary folder; everything after this
    // point sees only the sandbox.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/nimbral-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    g_root = QString::fromLocal8Bit(pattern);
    g_runtime = makeRuntimeFolder();
    createLayout();
    setEnv("HOME", TestEnvironment::home());
    setEnv("TMPDIR", TestEnvironment::tmp());
    setEnv("XDG_CACHE_HOME", TestEnvironment::home() + QStringLiteral("/.cache"));
    setEnv("XDG_CONFIG_HOME", TestEnvironment::home() + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", TestEnvironment::home() + QStringLiteral("/.local/share"));
    setEnv("XDG_STATE_HOME", TestEnvironment::home() + QStringLiteral("/.local/state"));
    setEnv("XDG_RUNTIME_DIR", g_runtime);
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
