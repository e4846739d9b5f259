#include "AppVisit.h"
#include "FixtureTree.h"
#include "FocusChain.h"
#include "QmlTestHarness.h"
#include "ReaderLag.h"
#include "ReaderListening.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A screen reader far behind the app: it is told where the keys go as they
// go, and asks about each place only when the test lets it catch up, in the
// order it was told, as a reader on a busy machine does.
class LaggingReader {
public:
    LaggingReader()
    {
        s_reader = this;
        m_next = QAccessible::installUpdateHandler(&LaggingReader::told);
    }
    ~LaggingReader()
    {
        QAccessible::installUpdateHandler(m_next);
        s_reader = nullptr;
    }
    LaggingReader(const LaggingReader &) = delete;
    LaggingReader &operator=(const LaggingReader &) = delete;

    // Asks about every place it was told of, in turn: the ones it found
    // torn down.
    QStringList catchUp()
    {
        QStringList dead;
        for (const Told &told : std::as_const(m_told)) {
            QAccessibleInterface *iface = QAccessible::accessibleInterface(told.id);
            if (!iface || !iface->isValid() || !iface->object()) {
                dead << told.what;
                continue;
            }
            iface->text(QAccessible::Name);
            iface->text(QAccessible::Description);
            iface->state();
            // As it speaks of the new place, it looks back up from it.
            for (QAccessibleInterface *p = iface->parent(); p; p = p->parent()) {
                if (!p->isValid()) {
                    dead << told.what + QStringLiteral(" (an ancestor)");
                    break;
                }
                if (p->role() == QAccessible::Window)
                    break;
            }
        }
        m_told.clear();
        return dead;
    }

private:
    struct Told {
        QAccessible::Id id;
        QString what;
    };

    static void told(QAccessibleEvent *event)
    {
        LaggingReader *reader = s_reader;
        if (reader && event->type() == QAccessible::Focus) {
            if (QAccessibleInterface *iface = event->accessibleInterface()) {
                const QObject *object = iface->object();
                reader->m_told.append({QAccessible::uniqueId(iface),
                                       object ? QString::fromUtf8(object->metaObject()->className()) + QLatin1Char(' ')
                                                    + object->objectName()
                                              : QString()});
            }
        }
        if (reader && reader->m_next)
            reader->m_next(event);
    }

    static inline LaggingReader *s_reader = nullptr;
    QAccessible::UpdateHandler m_next = nullptr;
    QList<Told> m_told;
};

// A road on which the app tears down the controls a reader was told of.
struct Road {
    const char *name;
    AppSection section;
    // Puts the keys on a control that goes on this road.
    std::function<QQuickItem *(AppVisit &, FixtureTree &)> keysOn;
    std::function<void(AppVisit &)> tearDown;
};

QQuickItem *firstStop(AppVisit &app)
{
    QQuickItem *first = app.screen() ? FocusChain::firstStop(app.screen()) : nullptr;
    if (first)
        first->forceActiveFocus(Qt::TabFocusReason);
    return first;
}

QQuickItem *shredderRow(AppVisit &app, FixtureTree &home)
{
    auto *vm = app.viewModel<ShredderModel>();
    if (!vm)
        return nullptr;
    vm->addUrls({QUrl::fromLocalFile(home.file(QStringLiteral("Documents/a.txt"), 100)),
                 QUrl::fromLocalFile(home.file(QStringLiteral("Documents/b.txt"), 100))});
    QQuickItem *remove = nullptr;
    if (!waitUntil([&] { return (remove = findNamed(app.screen(), QStringLiteral("removeButton"))) != nullptr; }))
        return nullptr;
    remove->forceActiveFocus(Qt::TabFocusReason);
    return remove;
}

const Road kRoads[] = {
    {"ScreenSwitch_Duplicates", AppSection::duplicates, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
     [](AppVisit &) { AppShell::instance().state().go(AppSection::shredder); }},
    {"ScreenSwitch_Shredder", AppSection::shredder, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
     [](AppVisit &) { AppShell::instance().state().go(AppSection::duplicates); }},
    {"RowRemoval_Shredder", AppSection::shredder, shredderRow,
     [](AppVisit &app) {
         if (QQuickItem *focused = app.window()->activeFocusItem())
             QMetaObject::invokeMethod(focused, "clicked");
     }},
    {"LanguageRebuild", AppSection::duplicates, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
     [](AppVisit &) { Localizer::shared().set(AppLanguage::es); }},
    {"ThemeRebuild", AppSection::shredder, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
     [](AppVisit &) { SettingsStore::shared().setColorThemeRaw(QStringLiteral("mint")); }},
};

class ReaderBehindTest : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
    }
    void TearDown() override
    {
        Localizer::shared().set(AppLanguage::en);
        SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    }
};

// However far behind the keys the reader is, every place it was told of is
// still there when it gets to it, on every road that tears controls down;
// once it caught up, what was kept for it goes.
TEST_P(ReaderBehindTest, AReaderFarBehindTheKeysMeetsNoTornDownControl)
{
    const Road &road = GetParam();
    FixtureTree home(TestEnvironment::home());
    WarningCollector warnings;
    AppVisit app;
    ASSERT_TRUE(app.window());
    app.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
    ASSERT_TRUE(app.go(road.section));
    ASSERT_TRUE(waitForAnimations());

    const ReaderListening listening;
    ASSERT_TRUE(listening.listening());
    LaggingReader reader;
    QPointer<QQuickItem> control = road.keysOn(app, home);
    ASSERT_TRUE(control) << road.name;
    ASSERT_TRUE(control->hasActiveFocus());
    road.tearDown(app);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return noAnimationRunning() && (!control || !control->isVisible());
    }));
    // The keys go on and on, far ahead of the reader.
    for (int i = 0; i < 24; ++i) {
        QTest::keyClick(app.window(), Qt::Key_Tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(waitUntilStill(app.window()));

    const QStringList dead = reader.catchUp();
    EXPECT_TRUE(dead.isEmpty()) << road.name << ": the reader met torn-down controls: "
                                << dead.join(QStringLiteral("; ")).toStdString();
    // Caught up: nothing is kept for it any more but where it is.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !control;
    })) << road.name << ": kept past the reader catching up";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ReaderBehindTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Nimbral
