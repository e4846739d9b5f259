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
#include <string>
#include <vector>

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
            // As it speaks of the new place, it looks back up from it: each
            // step has a parent that counts it among its children, up to the
            // window (a control with no place there is a dead one to it).
            for (QAccessibleInterface *p = iface; p && p->role() != QAccessible::Window;) {
                QAccessibleInterface *up = p->parent();
                if (!up || !up->isValid()) {
                    dead << told.what + QStringLiteral(" (no parent)");
                    break;
                }
                if (up->indexOfChild(p) < 0) {
                    dead << told.what + QStringLiteral(" (not among its parent's children)");
                    break;
                }
                p = up;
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
                // As the event comes in, it glances at what it names; it
                // speaks of it only when it catches up.
                iface->text(QAccessible::Name);
                iface->role();
                iface->state();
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
    std::string name;
    AppSection section;
    // Puts the keys on a control that goes on this road.
    std::function<QQuickItem *(AppVisit &, FixtureTree &)> keysOn;
    std::function<void(AppVisit &)> tearDown;
    // Whether the control goes on this road (a closed dialog only hides it).
    bool goes = true;
};

QQuickItem *firstStop(AppVisit &app)
{
    // Some screens fill in their controls as their first figures come.
    QQuickItem *first = nullptr;
    if (!waitUntil([&] { return app.screen() && (first = FocusChain::firstStop(app.screen())) != nullptr; }))
        return nullptr;
    first->forceActiveFocus(Qt::TabFocusReason);
    return first;
}

// Lists two files on the Shredder; the keys on the first row's Remove.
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

// The Shredder's confirmation open over its listed files; the keys on its
// Cancel (the dialog's items live in the window's overlay, not the screen).
QQuickItem *shredderDialog(AppVisit &app, FixtureTree &home)
{
    if (!shredderRow(app, home))
        return nullptr;
    app.screen()->setProperty("confirming", true);
    QQuickItem *cancel = nullptr;
    if (!waitUntil([&] {
            cancel = findNamed(app.window()->contentItem(), QStringLiteral("cancelShred"));
            return cancel && cancel->isVisible() && noAnimationRunning();
        }))
        return nullptr;
    cancel->forceActiveFocus(Qt::TabFocusReason);
    return cancel;
}

// Every section left for the next one with the keys on its first control;
// rows removed and replaced; a dialog closed, or gone with its screen; the
// window's content made anew.
std::vector<Road> roads()
{
    std::vector<Road> all;
    const QList<AppSection> &sections = allAppSections();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const AppSection next = sections.at((i + 1) % sections.size());
        all.push_back({"ScreenSwitch_" + toString(sections.at(i)).toStdString(), sections.at(i),
                       [](AppVisit &app, FixtureTree &) { return firstStop(app); },
                       [next](AppVisit &) { AppShell::instance().state().go(next); }});
    }
    all.push_back({"RowRemoved_Shredder", AppSection::shredder, shredderRow, [](AppVisit &app) {
                       if (QQuickItem *focused = app.window()->activeFocusItem())
                           QMetaObject::invokeMethod(focused, "clicked");
                   }});
    all.push_back({"RowsReplaced_Shredder", AppSection::shredder, shredderRow, [](AppVisit &app) {
                       auto *vm = app.viewModel<ShredderModel>();
                       vm->clear();
                       vm->addUrls({QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Documents/b.txt"))});
                   }});
    all.push_back({"DialogClosed_Shredder", AppSection::shredder, shredderDialog,
                   [](AppVisit &app) { QTest::keyClick(app.window(), Qt::Key_Escape); }, false});
    all.push_back({"DialogGoneWithItsScreen_Shredder", AppSection::shredder, shredderDialog,
                   [](AppVisit &) { AppShell::instance().state().go(AppSection::duplicates); }});
    all.push_back({"DialogGoneWithTheLanguage_Shredder", AppSection::shredder, shredderDialog,
                   [](AppVisit &) { Localizer::shared().set(AppLanguage::es); }});
    all.push_back({"LanguageRebuild", AppSection::duplicates, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
                   [](AppVisit &) { Localizer::shared().set(AppLanguage::es); }});
    all.push_back({"ThemeRebuild", AppSection::shredder, [](AppVisit &app, FixtureTree &) { return firstStop(app); },
                   [](AppVisit &) { SettingsStore::shared().setColorThemeRaw(QStringLiteral("mint")); }});
    return all;
}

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
    if (road.section != AppShell::instance().state().section()) {
        ASSERT_TRUE(app.go(road.section));
    }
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
    EXPECT_TRUE(!road.goes || waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !control;
    })) << road.name << ": kept past the reader catching up";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ReaderBehindTest, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road> &param) { return param.param.name; });

} // namespace
} // namespace Nimbral
