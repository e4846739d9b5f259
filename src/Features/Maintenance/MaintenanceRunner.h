#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Nimbral {

// One program run of a chore: an argument vector, never a shell line.
struct MaintenanceStep {
    QString program; // absolute path
    QStringList arguments;
    int timeoutMs = 0;

    friend bool operator==(const MaintenanceStep &, const MaintenanceStep &) = default;
};

// How a chore is done on this machine. A chore whose tools are missing is
// unavailable and is never run.
struct MaintenancePlan {
    bool available = false;
    bool needsAdmin = false;
    // In order; the chore succeeds only when every step exits with status 0.
    QList<MaintenanceStep> steps;
    // Empties the thumbnail cache in-process instead of running a program.
    bool clearsThumbnails = false;
};

// Works out and runs the six maintenance chores with the programs of this
// machine. Administrator steps go through pkexec, so the system's own prompt
// asks for the password. Every step has a time limit and its output goes to
// the null device.
class MaintenanceRunner {
public:
    struct Environment {
        // Folders programs are looked up in, in order.
        QStringList searchPaths;
        // Prefix of the system folders consulted (/etc, /run).
        QString systemRoot = QStringLiteral("/");
        // The freedesktop thumbnail cache.
        QString thumbnailsFolder;
        // When above 0, replaces every step's own time limit.
        int timeoutMs = 0;
    };

    // PATH, then the administrator folders; the real / and the user's cache.
    static Environment systemEnvironment();

    explicit MaintenanceRunner(Environment environment = systemEnvironment());

    const Environment &environment() const { return m_environment; }

    // The plan of the chore named by its key ("maint.dns", …); an unknown key
    // is unavailable.
    MaintenancePlan plan(const QString &key) const;

    // Runs a plan to its end on the calling thread (a worker): true only when
    // it is available and every step succeeded. An unavailable plan runs
    // nothing and is false. `cancelled`, when given, says whether the user
    // cancelled it while it waited for its turn (nothing was touched).
    bool run(const MaintenancePlan &plan, bool *cancelled = nullptr) const;

private:
    QString locate(const QString &program) const;
    QString systemPath(const QString &absolute) const;
    MaintenanceStep step(QString program, QStringList arguments, int ownTimeoutMs) const;
    bool clearThumbnails(bool *cancelled) const;

    Environment m_environment;
};

} // namespace Nimbral
