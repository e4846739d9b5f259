#pragma once

#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <QFile>
#include <QList>
#include <QStringList>

namespace Nimbral::Test {

// Autostart entries in a fixture home, one for each way an entry fails to
// start at login (switched off, as the desktop's override of a system-wide
// entry; another desktop's; its TryExec program missing) and for the ways it
// still starts. Entry n is `.config/autostart/<stem><n>.desktop` with
// Name=<stem><n>, the given common lines, then its case line. For the life
// of the object PATH starts with the fixture's tools folder, which holds an
// executable "present-tool" and a plain file "plain-file".
class AutostartCases {
public:
    // XDG_CURRENT_DESKTOP of the GNOME session the cases are read in.
    static constexpr const char *gnomeSession = "ubuntu:GNOME";

    AutostartCases(FixtureTree &tree, const QString &stem, const QByteArray &common)
        : m_tree(tree), m_path("PATH", toolsOnPath(tree).constData())
    {
        const QByteArray tool = m_tree.path(QStringLiteral("tools/present-tool")).toUtf8();
        const QByteArray plain = m_tree.path(QStringLiteral("tools/plain-file")).toUtf8();
        const QList<Case> cases{
            {"", true, true},
            {"Hidden=true", false, false},
            {"Hidden=false", true, true},
            {"X-GNOME-Autostart-enabled=false", false, false},
            {"X-GNOME-Autostart-enabled=true", true, true},
            {"OnlyShowIn=KDE;", false, false},
            {"OnlyShowIn=KDE;GNOME;", true, false},
            {"OnlyShowIn=ubuntu;", true, false},
            {"OnlyShowIn=gnome;", false, false},
            {"NotShowIn=GNOME;", false, true},
            {"NotShowIn=XFCE;", true, true},
            {"TryExec=no-such-tool-anywhere", false, false},
            {"TryExec=/opt/none/tool", false, false},
            {"TryExec=present-tool", true, true},
            {"TryExec=", true, true},
            {"TryExec=" + tool, true, true},
            {"TryExec=" + plain, false, false}, // there, but not a program
            // A line the format has no place for hides no switch.
            {"a line without an equals sign\nHidden=true", false, false},
            // A switch in another group is not the entry's.
            {"[Desktop Action quit]\nHidden=true\nX-GNOME-Autostart-enabled=false", true, true},
        };
        for (qsizetype n = 0; n < cases.size(); ++n) {
            const QString name = stem + QString::number(n);
            m_tree.fileWithContent(QStringLiteral(".config/autostart/") + name + QStringLiteral(".desktop"),
                                   "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + '\n' + common
                                       + cases[n].line + '\n');
            m_entries.append({name, cases[n]});
        }
    }

    // The entry names that start at login in the GNOME session, or in one
    // that names no desktop; and those that do not.
    QStringList starting(bool gnome) const { return names(gnome, true); }
    QStringList notStarting(bool gnome) const { return names(gnome, false); }

    QString path(const QString &name) const
    {
        return m_tree.path(QStringLiteral(".config/autostart/") + name + QStringLiteral(".desktop"));
    }

    // An entry's case line, for failure messages.
    QByteArray line(const QString &name) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.name == name)
                return entry.test.line;
        }
        return {};
    }

private:
    struct Case {
        QByteArray line;
        bool startsInGnome;
        bool startsWithoutDesktop;
    };
    struct Entry {
        QString name;
        Case test;
    };

    static QByteArray toolsOnPath(FixtureTree &tree)
    {
        // Several sets of cases in one home share the tools.
        if (!tree.exists(QStringLiteral("tools"))) {
            const QString tool = tree.file(QStringLiteral("tools/present-tool"), 10);
            QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            const QString plain = tree.file(QStringLiteral("tools/plain-file"), 10);
            QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return QFile::encodeName(tree.path(QStringLiteral("tools")) + QStringLiteral(":/usr/bin:/bin"));
    }

    QStringList names(bool gnome, bool starts) const
    {
        QStringList out;
        for (const Entry &entry : m_entries) {
            if ((gnome ? entry.test.startsInGnome : entry.test.startsWithoutDesktop) == starts)
                out.append(entry.name);
        }
        return out;
    }

    FixtureTree &m_tree;
    ScopedEnv m_path;
    QList<Entry> m_entries;
};

} // namespace Nimbral::Test
