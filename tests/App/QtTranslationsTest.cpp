/*
 * Checks that Qt's own built-in labels, read through the "Cancel" text in Qt's QPlatformTheme
 * context, follow the chosen language. Texts set through QtTranslations::apply should report
 * whether Qt texts were installed, and the shell should switch them as Localizer's interface
 * language changes.
 */
#include "AppShell.h"
#include "QtTranslations.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace Nimbral {
namespace {

QString qtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(QtTranslationsTest, QtsOwnLabelsFollowTheLanguageQtHasTextsFor)
{
    QtTranslations texts;
    const struct {
        const char *code;
        bool installed;
        const char *cancel;
    } cases[] = {
        {"es", true, "Cancelar"}, {"es", true, "Cancelar"}, // the same language again changes nothing
        {"en", false, "Cancel"},  {"es", true, "Cancelar"},
        {"zz", false, "Cancel"},  {"", false, "Cancel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // apply returns true only where Qt has texts for the code; unknown or empty codes report
        // false and leave English "Cancel".
        EXPECT_EQ(texts.apply(QString::fromLatin1(c.code)), c.installed);
        EXPECT_EQ(qtCancel(), QString::fromUtf8(c.cancel));
    }
}

// The shell keeps Qt's labels in the interface language as it changes.
TEST(QtTranslationsTest, TheShellSwitchesQtsLabelsWithTheInterface)
{
    // The shell must exist before the language changes, since here it is what carries them over to
    // Qt.
    AppShell::instance();
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancelar"));
    Localizer::shared().set(AppLanguage::en);
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
}

} // namespace
} // namespace Nimbral
