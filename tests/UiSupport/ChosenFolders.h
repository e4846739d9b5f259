#pragma once

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QUrl>

namespace Nimbral::Test {

// Answers the screen's folder chooser with `folder`, as the chooser does when
// the user picks it.
inline void answerFolderChooser(QQuickItem *screen, const QUrl &folder)
{
    for (QObject *child : screen->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()) == "Nimbral::FileChooser" && child->property("folders").toBool()) {
            ASSERT_TRUE(QMetaObject::invokeMethod(child, "accepted", Q_ARG(QList<QUrl>, QList<QUrl>{folder})));
            return;
        }
    }
    FAIL() << "no folder chooser on the screen";
}

// Answers a folder chooser can give: ones that have gone since it listed
// them, each with the note that refuses it, and one that is there.
struct ChosenFolder {
    const char *name;
    QString answer;
    const char *note; // empty when it is taken
    const char *noteEs;
};

// In home: "Kept" and "Other", each with a file, and "now-a-file".
inline QList<ChosenFolder> chosenFolders(FixtureTree &home)
{
    home.file(QStringLiteral("Kept/a.bin"), 10);
    home.file(QStringLiteral("Other/b.bin"), 10);
    home.file(QStringLiteral("now-a-file"), 10);
    return {
        {"a gone folder", home.path(QStringLiteral("gone-folder")), "Not chosen: gone-folder is no longer there.",
         "No se ha elegido: gone-folder ya no existe."},
        {"a folder made a file", home.path(QStringLiteral("now-a-file")), "Not chosen: now-a-file is no longer there.",
         "No se ha elegido: now-a-file ya no existe."},
        {"a folder with a gone parent", home.path(QStringLiteral("gone/deeper")), "Not chosen: deeper is no longer there.",
         "No se ha elegido: deeper ya no existe."},
        {"a folder that is there", home.path(QStringLiteral("Other")), "", ""},
    };
}

} // namespace Nimbral::Test
