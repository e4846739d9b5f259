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

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/capability.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

// Where sandboxes go: a short folder of its own under /tmp, whatever TMPDIR
// says (a socket's path may not exceed 107 bytes, and fixture paths shown on
// screen must not depend on where the suite was started); only when /tmp
// cannot be used, under TMPDIR.
QList<QByteArray> sandboxBases()
{
    return {QByteArray("/tmp"), QFile::encodeName(QDir::tempPath())};
}

// A sandbox's name carries the process that owns it, so that one left by a
// program stopped mid-run can be told from one in use.
QString makeSandbox()
{
    for (const QByteArray &base : sandboxBases()) {
        QByteArray pattern = base + "/nimbral-test-" + QByteArray::number(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            return QString::fromLocal8Bit(pattern);
    }
    return {};
}

// The owner of a sandbox named "nimbral-test-<pid>-XXXXXX", or 0.
pid_t sandboxOwner(const char *name)
{
    static const char prefix[] = "nimbral-test-";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return 0;
    const char *digits = name + sizeof prefix - 1;
    char *end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || !std::isdigit((unsigned char)*digits) || pid <= 0 || pid > INT_MAX
        || *end != '-' || std::strlen(end + 1) != 6)
        return 0;
    return pid_t(pid);
}

// Whether anything is mounted at or below `path`: a sandbox left with a
// mount in it is left alone, never emptied through the mount.
bool holdsMount(const QByteArray &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    const QByteArray all = table.readAll();
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        // The mount point, with space, tab, newline and backslash in octal.
        QByteArray point = fields.at(4);
        for (const char *escaped : {"\\040", "\\011", "\\012", "\\134"})
            point.replace(escaped, QByteArray(1, char(std::strtol(escaped + 1, nullptr, 8))));
        if (point == path || point.startsWith(path + '/'))
            return true;
    }
    return false;
}

// Removes the sandboxes a stopped test program left behind: folders in
// `base` named for a process that no longer lives, owned by this user, not
// links, with nothing mounted inside. Anything else there is left as it is.
void removeStaleSandboxes(const QByteArray &base)
{
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return;
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t owner = sandboxOwner(entry->d_name);
        if (owner == 0 || owner == ::getpid())
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        stale.append(base + '/' + entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &path : stale) {
        if (!holdsMount(path))
            removeTree(QFile::decodeName(path));
    }
}

QtMessageHandler g_previousHandler = nullptr;

// A model asked about an index it does not hold answers with nothing, and
// Qt only warns: a fault of the model or its caller all the same, so it
// fails the test it happens in, as a QML warning does.
void failOnModelMisuse(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, "qt.core.qabstractitemmodel.checkindex") == 0)
        ADD_FAILURE() << "a model was asked about an index it does not hold: " << message.toStdString();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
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

    for (const QByteArray &base : sandboxBases())
        removeStaleSandboxes(base);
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
    g_previousHandler = qInstallMessageHandler(failOnModelMisuse);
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
