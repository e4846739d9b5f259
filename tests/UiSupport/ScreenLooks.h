#pragma once

#include "AppPalette.h"
#include "QmlTestHarness.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QList>
#include <QQuickWindow>
#include <QString>

namespace Nimbral::Test {

// The looks a screen's screenshots are taken in: a theme and a language,
// with the suffix its file names get ("" for the default look).
struct ScreenLook {
    QString suffix;
    QString theme;
    AppLanguage language;

    // Makes this look the one in force for the views built next.
    void apply() const
    {
        Theme::setCurrent(AppPalette::with(theme));
        Localizer::shared().set(language);
    }
};

inline QList<ScreenLook> screenLooks()
{
    return {{QString(), QStringLiteral("aqua"), AppLanguage::en},
            {QStringLiteral("-light"), QStringLiteral("light"), AppLanguage::en},
            {QStringLiteral("-es"), QStringLiteral("purple"), AppLanguage::es}};
}

// Every theme in both languages, for surfaces drawn apart from the window.
inline QList<ScreenLook> allThemeLooks()
{
    QList<ScreenLook> looks;
    for (const AppPalette &p : AppPalette::all())
        for (AppLanguage language : {AppLanguage::en, AppLanguage::es})
            looks.append({QStringLiteral("-") + p.id + (language == AppLanguage::es ? QStringLiteral("-es") : QString()),
                          p.id, language});
    return looks;
}

// Takes a scene down before the objects its view model watches: the window
// first, then whatever it left for deferred deletion.
inline void dispose(Scene &scene)
{
    scene.root = nullptr;
    scene.window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace Nimbral::Test
