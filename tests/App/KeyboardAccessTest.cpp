#include "AppPalette.h"
#include "AppShell.h"
#include "AppState.h"
#include "CleanupViewModel.h"
#include "FixtureTree.h"
#include "InputModality.h"
#include "Models/AppSection.h"
#include "KeptRun.h"
#include "QmlTestHarness.h"
#include "QuickCleanModel.h"
#include "ScreenReader.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <private/qguiapplication_p.h>
#include <private/qquickitem_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The main window as the app loads it, driven by key events.
struct Window {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    Window()
    {
        // Every journey starts where the app starts; an earlier test of the
        // same program may have left the shell elsewhere.
        AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(QUrl(QStringLiteral("qrc:/Nimbral/Main.qml")));
        if (!engine->rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        if (window) {
            AppShell::instance().setMainWindow(window);
            window->requestActivate();
            (void)QTest::qWaitForWindowActive(window);
            grab(window);
        }
    }

    // The shell outlives the test: tell it the window went, and leave the
    // launch look and language for the next test of the program.
    ~Window()
    {
        engine.reset();
        AppShell::instance().windowVisibilityChanged(false);
        SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
        Localizer::shared().set(AppLanguage::en);
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    QQuickItem *find(const QString &name) const { return findNamed(window->contentItem(), name); }
    QQuickItem *focused() const { return window->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        // Lists settle their rows when the window is drawn, as the app's is
        // after every key.
        grab(window);
    }

    // Tab (or Shift+Tab) until the focused item has that name; false when a
    // whole round of the window did not reach it.
    bool tabTo(const std::function<bool(QQuickItem *)> &wanted, bool back = false, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            if (focused() && wanted(focused()))
                return true;
            press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return focused() && wanted(focused());
    }
    bool tabToName(const QString &name, bool back = false)
    {
        return tabTo([&](QQuickItem *item) { return item->objectName() == name; }, back);
    }
    // A list hands its focus on to its current row.
    bool tabToList(const QString &name, bool back = false)
    {
        return tabTo([&](QQuickItem *item) {
            QQuickItem *list = find(name);
            return list && (item == list || item == list->property("currentItem").value<QQuickItem *>());
        }, back);
    }

    // The screen shown, once the cross-fade from the last one is over.
    QQuickItem *screen() const
    {
        QQuickItem *detail = find(QStringLiteral("detail"));
        if (!detail)
            return nullptr;
        auto *back = detail->property("back").value<QObject *>();
        if (back && back->property("item").value<QObject *>())
            return nullptr;
        return detail->property("item").value<QQuickItem *>();
    }
    QQuickItem *settledScreen()
    {
        waitUntil([&] { return screen() != nullptr; });
        return screen();
    }
    QObject *viewModel()
    {
        QQuickItem *s = settledScreen();
        return s ? s->property("vm").value<QObject *>() : nullptr;
    }
    // Grabs once the item has faded fully in, for a screenshot worth looking
    // at. Only the picture waits, and it is taken either way: an item dimmed
    // for good (a disabled button) is not waited out for long.
    void grabShown(QQuickItem *item, const QString &name)
    {
        waitUntil([&] {
            qreal opacity = 1;
            for (QQuickItem *i = item; i; i = i->parentItem())
                opacity *= i->opacity();
            return opacity >= 1;
        }, 5000);
        grab(window, name);
    }
    bool inside(QQuickItem *item, QQuickItem *ancestor) const
    {
        for (; item; item = item->parentItem())
            if (item == ancestor)
                return true;
        return false;
    }
    // The sidebar has the keyboard (on a row: Tab lands on the open section's).
    bool inSidebar(QQuickItem *item) const { return item && inside(item, find(QStringLiteral("sidebarList"))); }
    bool tabToSidebar(bool back = false)
    {
        return tabTo([&](QQuickItem *item) { return inSidebar(item); }, back);
    }
};

// Screens that fetch part of what they show as they open, and when it is in.
const std::map<QString, std::function<bool(Window &)>> kArrivesAfterOpening{
    {QStringLiteral("performance"),
     [](Window &w) {
         QQuickItem *list = w.find(QStringLiteral("processList"));
         return list && list->property("count").toInt() > 0;
     }},
    {QStringLiteral("diagnostics"),
     [](Window &w) {
         QObject *vm = w.viewModel();
         return vm && vm->property("didLoad").toBool() && !vm->property("isLoading").toBool();
     }},
};

const QStringList kSections{"dashboard", "aiAdvisor",  "cleanup",   "browser",     "mail",
                            "photos",    "privacy",    "duplicates", "largeFiles", "diskMap",
                            "adware",    "uninstaller", "startup",  "performance", "diagnostics",
                            "maintenance", "shredder", "settings",  "help"};

bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ProgressBar:
    case QAccessible::Heading:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    return QStringLiteral("%1 role %2 (%3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"))
        .arg(int(iface->role()))
        .arg(object ? object->objectName() : QString());
}

// Walks the accessibility tree from the window down; names every shown
// element of an interactive role that has no name. Returns the names of the
// list items it met.
void walk(QAccessibleInterface *iface, QStringList &problems, QStringList &listItems, int depth = 0)
{
    if (!iface || depth > 60 || iface->state().invisible)
        return;
    const QString name = iface->text(QAccessible::Name).trimmed();
    if (needsName(iface->role()) && name.isEmpty())
        problems.append(QStringLiteral("no name: ") + describe(iface));
    if (iface->role() == QAccessible::ListItem)
        listItems.append(name);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), problems, listItems, depth + 1);
}

// Every control the keyboard can focus, shown and enabled.
void focusables(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (item->activeFocusOnTab())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        focusables(child, found);
}

QString nameOf(QQuickItem *item)
{
    return QString::fromLatin1(item->metaObject()->className()) + "/" + item->objectName();
}

// Every focusable element is reached by Tab from `start`, every focusable
// element is named for screen readers, and the chain comes back round.
void checkFocusAndNames(QQuickWindow *window, QQuickItem *start, QQuickItem *scope, const std::string &label)
{
    SCOPED_TRACE(label);
    ASSERT_TRUE(start);
    // As when a screen reader listens: the offscreen platform has none, so
    // the controls shown now are told that one does.
    QAccessible::setActive(true);
    QSet<QQuickItem *> reached{start};
    QQuickItem *item = start;
    for (int i = 0; i < 500; ++i) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == start)
            break;
        reached.insert(item);
    }
    EXPECT_EQ(item, start) << "Tab comes back round to where it started";

    QList<QQuickItem *> all;
    focusables(scope, all);
    EXPECT_FALSE(all.isEmpty());
    for (QQuickItem *f : all) {
        EXPECT_TRUE(reached.contains(f)) << "Tab never reaches " << nameOf(f).toStdString();
        // A stand-in that hands the focus on is read as what it hands it to.
        if (auto *target = f->property("focusTarget").value<QQuickItem *>())
            f = target;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f);
        ASSERT_TRUE(iface) << nameOf(f).toStdString();
        EXPECT_NE(iface->role(), QAccessible::NoRole) << nameOf(f).toStdString();
        EXPECT_NE(iface->role(), QAccessible::Client) << "no role: " << nameOf(f).toStdString();
        EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << "no name: " << nameOf(f).toStdString();
    }
    QStringList problems;
    QStringList listItems;
    walk(QAccessible::queryAccessibleInterface(window), problems, listItems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

bool readable(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The round mark a row is ticked with.
bool hasTickMark(QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("SelectionCircle")))
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), hasTickMark);
}

// What a screen reader learns of a screen, checked against what it shows:
// every shown text or figure is read (as a name or a description of some
// node), the screen has a heading, no two controls read alike, a disabled
// control reads as disabled, a row with a tick mark is checkable, and a
// group of radio buttons has its chosen member.
void checkScreenIsRead(Window &w, const std::string &label)
{
    SCOPED_TRACE(label + " read");
    QAccessible::setActive(true);
    QQuickItem *screen = w.screen();
    ASSERT_TRUE(screen);
    QStringList heard, problems;
    int headings = 0;
    QHash<QString, int> controls;
    std::function<void(QAccessibleInterface *, int)> visit = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || depth > 80 || iface->state().invisible)
            return;
        auto *item = qobject_cast<QQuickItem *>(iface->object());
        const bool onScreen = item && w.inside(item, screen);
        const QString name = iface->text(QAccessible::Name).trimmed();
        const QString description = iface->text(QAccessible::Description).trimmed();
        const QAccessible::Role role = iface->role();
        if (onScreen) {
            heard << name << description;
            if (role == QAccessible::Heading && !name.isEmpty())
                ++headings;
            // Live processes of this machine can share a name and figures
            // (two shells of a busy run) and are then alike on screen too.
            if (interactive(role) && !name.isEmpty() && !item->objectName().startsWith(QLatin1String("process-"))) {
                const QString key = QStringLiteral("%1 \"%2\" (%3)").arg(int(role)).arg(name, description);
                if (++controls[key] == 2)
                    problems << QStringLiteral("two controls read alike: ") + key;
            }
            if (interactive(role) && !item->isEnabled() && !iface->state().disabled)
                problems << QStringLiteral("disabled but read as enabled: ") + describe(iface) + " " + name;
            // The checkable state alone never reaches the bus: a row that can
            // be ticked is a check box.
            if (role == QAccessible::ListItem && hasTickMark(item))
                problems << QStringLiteral("a row with a tick mark that is not a check box: ") + name;
            if (role == QAccessible::CheckBox && !iface->state().checkable)
                problems << QStringLiteral("a check box that is not checkable: ") + name;
            if (role == QAccessible::CheckBox && item->isEnabled()
                && !(iface->actionInterface()
                     && iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction())))
                problems << QStringLiteral("a check box that cannot be toggled: ") + name;
        }
        // A list's rows are read top to bottom, however the list made them
        // (what one row holds, in the order of its layout).
        if (onScreen && item->inherits("QQuickItemView")) {
            auto *content = item->property("contentItem").value<QQuickItem *>();
            qreal lastY = -1e9;
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *child = iface->child(i);
                auto *row = child ? qobject_cast<QQuickItem *>(child->object()) : nullptr;
                if (!row)
                    continue;
                while (row->parentItem() && row->parentItem() != content && row->parentItem() != item)
                    row = row->parentItem();
                const qreal y = row->mapToItem(item, QPointF()).y();
                if (y < lastY)
                    problems << QStringLiteral("a list read out of order: ") + child->text(QAccessible::Name);
                lastY = y;
            }
        }
        QList<QAccessibleInterface *> radios;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child && !child->state().invisible && child->role() == QAccessible::RadioButton)
                radios.append(child);
            visit(child, depth + 1);
        }
        if (onScreen && radios.size() > 1
            && std::none_of(radios.begin(), radios.end(), [](QAccessibleInterface *r) { return r->state().checked; }))
            problems << QStringLiteral("a picker without its chosen member: ") + radios.first()->text(QAccessible::Name);
        for (QAccessibleInterface *r : radios)
            if (onScreen && !r->state().checkable)
                problems << QStringLiteral("a radio button that is not checkable: ") + r->text(QAccessible::Name);
    };
    visit(QAccessible::queryAccessibleInterface(w.window), 0);
    const QString all = heard.join(QLatin1Char('\n'));
    EXPECT_GT(headings, 0) << "no heading";

    std::function<void(QQuickItem *)> texts = [&](QQuickItem *item) {
        // A list's rows kept beyond its view for reuse are not drawn.
        if (!item->isVisible() || item->opacity() <= 0 || QQuickItemPrivate::get(item)->culled)
            return;
        if (item->inherits("QQuickText")) {
            QString text = item->property("text").toString().trimmed();
            if (text.contains(QLatin1Char('<')))
                text = text.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).trimmed();
            if (readable(text) && !all.contains(text))
                problems << QStringLiteral("shown but not read: \"%1\" (%2)").arg(text, nameOf(item));
        }
        for (QQuickItem *child : item->childItems())
            texts(child);
    };
    texts(screen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// Where an item sits on its screen, as read: lists put back to their top,
// so a scrolled list does not reorder what it holds.
QRectF readingRect(QQuickItem *item, QQuickItem *screen)
{
    QRectF rect = item->mapRectToItem(screen, QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *p = item->parentItem(); p && p != screen; p = p->parentItem())
        if (p->inherits("QQuickFlickable"))
            rect.translate(p->property("contentX").toReal() - p->property("originX").toReal(),
                           p->property("contentY").toReal() - p->property("originY").toReal());
    return rect;
}

// `next` is read after `before`: lower down, or on the same line further right.
bool readAfter(const QRectF &before, const QRectF &next)
{
    if (next.top() >= before.bottom() - 1)
        return true;
    const bool sameLine = next.top() < before.bottom() && next.bottom() > before.top();
    return sameLine && next.left() >= before.left();
}

// From the sidebar, Tab goes through the screen in reading order and comes
// back to the sidebar; Shift+Tab takes the same stops the other way.
void checkReadingOrder(Window &w, const std::string &label)
{
    SCOPED_TRACE(label + " reading order");
    QQuickItem *sidebar = w.find(QStringLiteral("sidebarList"));
    QQuickItem *screen = w.screen();
    ASSERT_TRUE(sidebar && screen);
    auto round = [&](bool back) {
        QList<QQuickItem *> stops;
        for (int i = 0; i < 80; ++i) {
            w.press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            if (!w.focused() || w.inSidebar(w.focused()))
                break;
            stops.append(w.focused());
            // One ring shows, on or around what has the keyboard.
            QQuickItem *focused = w.focused();
            const QPointF centre = focused->mapToScene(QPointF(focused->width() / 2, focused->height() / 2));
            for (QQuickItem *ring : itemsNamed(screen, QStringLiteral("focusRing")))
                EXPECT_FALSE(ring->isVisible() && !w.inside(ring, focused)
                             && !ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())).contains(centre))
                    << "a ring on " << nameOf(ring->parentItem()).toStdString() << " while "
                    << nameOf(w.focused()).toStdString() << " has the focus";
        }
        return stops;
    };
    // A live screen (the Dashboard's cards follow each sample) may change
    // between two walks: the walks are taken again until Tab finds the same
    // stops before and after Shift+Tab, so only a screen holding still is
    // judged.
    QList<QQuickItem *> forward;
    QList<QQuickItem *> backward;
    for (int attempt = 0; attempt < 5; ++attempt) {
        sidebar->forceActiveFocus(Qt::TabFocusReason);
        const QList<QQuickItem *> before = round(false);
        ASSERT_TRUE(w.inSidebar(w.focused())) << "Tab comes back to the sidebar";
        sidebar->forceActiveFocus(Qt::TabFocusReason);
        backward = round(true);
        ASSERT_TRUE(w.inSidebar(w.focused())) << "Shift+Tab comes back to the sidebar";
        sidebar->forceActiveFocus(Qt::TabFocusReason);
        forward = round(false);
        ASSERT_TRUE(w.inSidebar(w.focused())) << "Tab comes back to the sidebar";
        if (forward == before)
            break;
    }
    QQuickItem *last = nullptr;
    for (QQuickItem *item : forward) {
        if (!w.inside(item, screen))
            continue;
        // A control of a list's header, focused, for the screenshots.
        for (QQuickItem *p = item->parentItem(); p && p != screen; p = p->parentItem()) {
            auto *header = p->property("headerItem").value<QQuickItem *>();
            if (header && w.inside(item, header)) {
                item->forceActiveFocus(Qt::TabFocusReason);
                w.grabShown(item, QStringLiteral("reading-%1-%2.png")
                                   .arg(QString::fromStdString(label).replace(u' ', u'-'), item->objectName()));
                break;
            }
        }
        if (last) {
            const QRectF a = readingRect(last, screen);
            const QRectF b = readingRect(item, screen);
            EXPECT_TRUE(readAfter(a, b)) << nameOf(item).toStdString() << " at " << b.y() << "," << b.x()
                                         << " comes after " << nameOf(last).toStdString() << " at " << a.y() << ","
                                         << a.x();
        }
        last = item;
    }
    std::reverse(backward.begin(), backward.end());
    auto names = [](const QList<QQuickItem *> &items) {
        QStringList out;
        for (QQuickItem *item : items)
            out.append(nameOf(item));
        return out.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(backward, forward) << "Shift+Tab takes the stops of Tab the other way: " << names(backward) << " against "
                                 << names(forward);
}

// A file whose blocks are all allocated, as the large-file search counts
// them, without writing its bytes.
QString allocatedFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path.toStdString();
    if (fd >= 0) {
        EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0) << path.toStdString();
        ::close(fd);
    }
    return path;
}

// Files the scans below find in the sandbox home.
void makeFixture()
{
    // Tests of one program share a process: start each from a blank home in
    // the launch look and language, with no outcome kept from a removal
    // made earlier, as a fresh start has.
    TestEnvironment::reset();
    KeptRun::forgetAll();
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    Localizer::shared().set(AppLanguage::en);
    FixtureTree home(TestEnvironment::home());
    home.file(".cache/app-one/blob", 60'000);
    home.file(".cache/app-two/blob", 50'000);
    FixtureTree tmp(TestEnvironment::tmp());
    tmp.file("old-session/scratch", 8'000);
    home.file("Pictures/a/photo.jpg", 3'000'000);
    home.file("Pictures/b/photo-copy.jpg", 3'000'000);
    home.file(".config/com.gone.tool.conf", 20'000);
    home.file("Applications/Foo-1.0.AppImage", 50'000);
    home.file(".local/share/Foo/db", 10'000);
    home.fileWithContent(".config/autostart/helper.desktop", "[Desktop Entry]\nName=Helper\nExec=/usr/bin/true --quiet\n");
}

QString trashFiles() { return TestEnvironment::home() + QStringLiteral("/.local/share/Trash/files"); }

struct State {
    const char *name;
    const char *section;
    // Brings the screen into the state; may use any means.
    std::function<bool(Window &)> setup;
    // The colour theme it is looked at in.
    const char *theme = "aqua";
};

bool invoke(QObject *object, const char *method)
{
    return object && QMetaObject::invokeMethod(object, method);
}

bool phaseIs(Window &w, const char *phase)
{
    QObject *vm = w.viewModel();
    return vm && vm->property("phaseName").toString() == QLatin1String(phase);
}

// Opens a section from the sidebar and runs its scan, by keys alone.
bool openAndScanByKeys(Window &w, const QString &section)
{
    if (!w.tabToSidebar())
        return false;
    w.press(Qt::Key_Home);
    for (int i = 0; i < kSections.indexOf(section); ++i)
        w.press(Qt::Key_Down);
    w.press(Qt::Key_Return);
    if (AppShell::instance().state().sectionId() != section || !w.settledScreen())
        return false;
    if (!w.tabToName(QStringLiteral("scanButton")))
        return false;
    w.press(Qt::Key_Space);
    return waitUntil([&] { return phaseIs(w, "results"); }, Nimbral::Test::kHangGuardMs);
}

// States whose rows come from a scan or a pick, shared by the walks below.
std::vector<State> listStates()
{
    return {
        {"results", "largeFiles",
         [](Window &win) {
             QObject *vm = win.viewModel();
             return invoke(vm, "scan")
                 && waitUntil([&] {
                        return !vm->property("isScanning").toBool()
                            && vm->property("files").value<QAbstractItemModel *>()->rowCount() >= 2;
                    }, Nimbral::Test::kHangGuardMs);
         },
         "light"},
        {"picks", "shredder",
         [](Window &win) {
             FixtureTree home(TestEnvironment::home());
             const QList<QUrl> picks{QUrl::fromLocalFile(home.file("Documents/first.txt", 4'000)),
                                     QUrl::fromLocalFile(home.file("Documents/second.txt", 5'000))};
             return QMetaObject::invokeMethod(win.viewModel(), "addUrls", Q_ARG(QList<QUrl>, picks))
                 && win.viewModel()->property("count").toInt() == 2;
         },
         "light"},
        {"results", "diskMap",
         [](Window &win) {
             QObject *vm = win.viewModel();
             return invoke(vm, "scan") && waitUntil([&] { return vm->property("nodeCount").toInt() > 0; }, Nimbral::Test::kHangGuardMs);
         }},
        {"results", "startup",
         [](Window &win) {
             QObject *vm = win.viewModel();
             return invoke(vm, "scan") && waitUntil([&] { return vm->property("count").toInt() > 0; }, Nimbral::Test::kHangGuardMs);
         }},
    };
}

// Each section as it opens, and each state that shows rows or asks.
TEST(KeyboardAccessTest, EveryControlOfEverySectionAndStateIsNamedAndReachedByTab)
{
    makeFixture();
    // Over the search's least minimum size, by allocated blocks.
    allocatedFile(TestEnvironment::home() + "/Movies/holiday.mkv", 130LL << 20);
    allocatedFile(TestEnvironment::home() + "/Downloads/disk.iso", 120LL << 20);
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppState &state = AppShell::instance().state();

    std::vector<State> withRows{
        {"results", "cleanup",
         [](Window &win) {
             return invoke(win.viewModel(), "scan") && waitUntil([&] { return phaseIs(win, "results"); }, Nimbral::Test::kHangGuardMs);
         }},
        {"done", "cleanup",
         [](Window &win) {
             return invoke(win.viewModel(), "scan") && waitUntil([&] { return phaseIs(win, "results"); }, Nimbral::Test::kHangGuardMs)
                 && invoke(win.viewModel(), "clean") && waitUntil([&] { return phaseIs(win, "done"); }, Nimbral::Test::kHangGuardMs);
         }},
        {"results", "privacy",
         [](Window &win) {
             return invoke(win.viewModel(), "scan") && waitUntil([&] { return phaseIs(win, "results"); }, Nimbral::Test::kHangGuardMs);
         }},
        {"results", "duplicates",
         [](Window &win) {
             QObject *vm = win.viewModel();
             return vm && vm->setProperty("scanRoot", QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures"))
                 && invoke(vm, "scan") && waitUntil([&] { return vm->property("groupCount").toInt() > 0; }, Nimbral::Test::kHangGuardMs);
         }},
        {"orphans", "uninstaller",
         [](Window &win) {
             QObject *vm = win.viewModel();
             if (!invoke(vm, "scan") || !waitUntil([&] { return phaseIs(win, "results"); }, Nimbral::Test::kHangGuardMs))
                 return false;
             vm->setProperty("tab", 1);
             return true;
         }},
        {"confirmation", "uninstaller",
         [](Window &win) {
             QObject *vm = win.viewModel();
             if (!invoke(vm, "scan") || !waitUntil([&] { return phaseIs(win, "results"); }, Nimbral::Test::kHangGuardMs))
                 return false;
             vm->setProperty("tab", 1);
             auto *orphans = vm->property("orphans").value<QAbstractItemModel *>();
             if (!orphans || orphans->rowCount() == 0)
                 return false;
             const QString id = orphans->data(orphans->index(0, 0), orphans->roleNames().key("orphanId")).toString();
             return QMetaObject::invokeMethod(vm, "toggleOrphan", Q_ARG(QString, id)) && invoke(vm, "askToRemoveOrphans")
                 && waitUntil([&] { return win.find(QStringLiteral("cancelRemoval")) != nullptr
                                           && win.find(QStringLiteral("cancelRemoval"))->isVisible(); });
         }},
    };

    const std::vector<State> lists = listStates();
    withRows.insert(withRows.end(), lists.begin(), lists.end());
    for (int i = 0; i < int(kSections.size()); ++i) {
        const QString id = kSections.at(i);
        state.setSectionId(id);
        QQuickItem *screen = w.settledScreen();
        ASSERT_TRUE(screen) << id.toStdString();
        // What a screen fetches as it opens (the first process listing, the
        // disks and battery), which a loaded machine delays, is in before its
        // stops are judged.
        if (const auto arrived = kArrivesAfterOpening.find(id); arrived != kArrivesAfterOpening.end()) {
            ASSERT_TRUE(waitUntil([&] { return arrived->second(w); }, Nimbral::Test::kHangGuardMs)) << id.toStdString();
        }
        grab(w.window);
        checkFocusAndNames(w.window, w.find(QStringLiteral("sidebarList")), w.window->contentItem(),
                           id.toStdString() + " opened");
        checkReadingOrder(w, id.toStdString() + " opened");
        checkScreenIsRead(w, id.toStdString() + " opened");
    }
    for (const State &s : withRows) {
        SettingsStore::shared().setColorThemeRaw(QString::fromLatin1(s.theme));
        state.setSectionId(QStringLiteral("dashboard"));
        w.settledScreen();
        state.setSectionId(QString::fromLatin1(s.section));
        ASSERT_TRUE(w.settledScreen());
        ASSERT_TRUE(s.setup(w)) << s.section << " " << s.name;
        grab(w.window, QStringLiteral("a11y-%1-%2.png").arg(QLatin1String(s.section), QLatin1String(s.name)));
        QQuickItem *cancel = w.find(QStringLiteral("cancelRemoval"));
        if (cancel && cancel->isVisible()) {
            // A sheet holds the keyboard: Tab goes round inside it only.
            ASSERT_TRUE(waitUntil([&] { return w.focused() && w.inside(w.focused(), cancel->parentItem()->parentItem()); }));
            QQuickItem *sheet = cancel;
            while (sheet->parentItem() && QString::fromLatin1(sheet->metaObject()->className()) != "QQuickPopupItem")
                sheet = sheet->parentItem();
            checkFocusAndNames(w.window, w.focused(), sheet, std::string(s.section) + " " + s.name);
            QQuickItem *item = w.focused();
            for (int i = 0; i < 10; ++i) {
                item = item->nextItemInFocusChain(true);
                EXPECT_TRUE(w.inside(item, sheet)) << "Tab leaves the sheet to " << nameOf(item).toStdString();
            }
            w.press(Qt::Key_Escape);
        } else {
            checkFocusAndNames(w.window, w.find(QStringLiteral("sidebarList")), w.window->contentItem(),
                               std::string(s.section) + " " + s.name);
            checkReadingOrder(w, std::string(s.section) + " " + s.name);
            checkScreenIsRead(w, std::string(s.section) + " " + s.name);
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The same facts in Spanish: every section as it opens, and the states
// that show results or what was done.
TEST(KeyboardAccessTest, EveryShownFactIsReadInSpanishToo)
{
    makeFixture();
    Localizer::shared().set(AppLanguage::es);
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppState &state = AppShell::instance().state();
    for (const QString &id : kSections) {
        state.setSectionId(id);
        ASSERT_TRUE(w.settledScreen()) << id.toStdString();
        grab(w.window);
        checkScreenIsRead(w, id.toStdString() + " opened, es");
    }
    for (const char *section : {"cleanup", "browser", "uninstaller"}) {
        state.setSectionId(QStringLiteral("dashboard"));
        w.settledScreen();
        state.setSectionId(QString::fromLatin1(section));
        ASSERT_TRUE(invoke(w.viewModel(), "scan")) << section;
        ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "results") || phaseIs(w, "empty"); }, Nimbral::Test::kHangGuardMs)) << section;
        grab(w.window);
        checkScreenIsRead(w, std::string(section) + " results, es");
    }
    state.setSectionId(QStringLiteral("cleanup"));
    ASSERT_TRUE(invoke(w.viewModel(), "scan"));
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "results"); }, Nimbral::Test::kHangGuardMs));
    ASSERT_TRUE(invoke(w.viewModel(), "clean"));
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "done"); }, Nimbral::Test::kHangGuardMs))
        << w.viewModel()->property("statusText").toString().toStdString() << " / "
        << w.viewModel()->property("phase").toInt();
    grab(w.window);
    checkScreenIsRead(w, "cleanup done, es");
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

bool scanned(Window &w, const char *phase = "results")
{
    return invoke(w.viewModel(), "scan") && waitUntil([&] { return phaseIs(w, phase); }, Nimbral::Test::kHangGuardMs);
}

// Results and what was done, in both languages: every shown fact is read,
// and an open group of copies keeps its files under it.
TEST(KeyboardAccessTest, ResultsAndDoneStatesAreReadInBothLanguages)
{
    std::vector<State> states{
        {"group open", "duplicates",
         [](Window &win) {
             QObject *vm = win.viewModel();
             if (!vm || !vm->setProperty("scanRoot", QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures"))
                 || !scanned(win))
                 return false;
             auto *rows = vm->property("rows").value<QAbstractItemModel *>();
             const QString group = rows->data(rows->index(0, 0), rows->roleNames().key("groupId")).toString();
             return QMetaObject::invokeMethod(vm, "toggleExpanded", Q_ARG(QString, group))
                 && waitUntil([&] { return rows->rowCount() > 1; });
         }},
        {"done", "duplicates",
         [](Window &win) {
             QObject *vm = win.viewModel();
             return vm && vm->setProperty("scanRoot", QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures"))
                 && scanned(win) && invoke(vm, "autoSelectKeepingOne") && invoke(vm, "clean")
                 && waitUntil([&] { return phaseIs(win, "done"); }, Nimbral::Test::kHangGuardMs);
         }},
        {"done", "privacy",
         [](Window &win) {
             FixtureTree home(TestEnvironment::home());
             home.file(".cache/thumbnails/normal/one.png", 9'000);
             home.file(".cache/thumbnails/normal/two.png", 7'000);
             QObject *vm = win.viewModel();
             if (!scanned(win))
                 return false;
             // Every category ticked, so something is cleaned.
             auto *rows = vm->property("rows").value<QAbstractItemModel *>();
             const QHash<int, QByteArray> roles = rows->roleNames();
             QSet<QString> groups;
             for (int r = 0; r < rows->rowCount(); ++r) {
                 const QModelIndex at = rows->index(r, 0);
                 const QString group = rows->data(at, roles.key("groupId")).toString();
                 if (!group.isEmpty() && rows->data(at, roles.key("selection")).toString() == QLatin1String("none") && !groups.contains(group)) {
                     groups.insert(group);
                     QMetaObject::invokeMethod(vm, "toggleSection", Q_ARG(QString, group));
                 }
             }
             return invoke(vm, "clean") && waitUntil([&] { return phaseIs(win, "done"); }, Nimbral::Test::kHangGuardMs);
         }},
    };
    const std::vector<State> lists = listStates();
    states.insert(states.end(), lists.begin(), lists.end());
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        const std::string tongue = language == AppLanguage::es ? ", es" : ", en";
        for (const State &s : states) {
            makeFixture();
            allocatedFile(TestEnvironment::home() + "/Movies/holiday.mkv", 130LL << 20);
            allocatedFile(TestEnvironment::home() + "/Downloads/disk.iso", 120LL << 20);
            Localizer::shared().set(language);
            WarningCollector warnings;
            Window w;
            ASSERT_TRUE(w.window);
            AppShell::instance().state().setSectionId(QString::fromLatin1(s.section));
            ASSERT_TRUE(w.settledScreen());
            ASSERT_TRUE(s.setup(w)) << s.section << " " << s.name << tongue;
            // What fades in is read once it is shown.
            ASSERT_TRUE(waitUntilStill(w.window));
            grab(w.window, QStringLiteral("read-%1-%2-%3.png")
                               .arg(QLatin1String(s.section), QLatin1String(s.name), QString::fromStdString(tongue.substr(2))));
            checkScreenIsRead(w, std::string(s.section) + " " + s.name + tongue);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

// The names of the shown nodes under `iface`.
void heardNames(QAccessibleInterface *iface, QStringList &names, int depth = 0)
{
    if (!iface || depth > 80 || iface->state().invisible)
        return;
    names << iface->text(QAccessible::Name).trimmed();
    for (int i = 0; i < iface->childCount(); ++i)
        heardNames(iface->child(i), names, depth + 1);
}

// A figure with its label is one node that reads "label: value", in both
// languages, and neither half is read alone.
void expectFigures(QAccessibleInterface *root, const QList<QPair<QString, QString>> &figures, const std::string &label)
{
    SCOPED_TRACE(label);
    QStringList names;
    heardNames(root, names);
    for (const auto &[title, value] : figures) {
        ASSERT_FALSE(title.isEmpty());
        ASSERT_FALSE(value.isEmpty()) << title.toStdString();
        const QString figure = Localizer::shared().format(QStringLiteral("a11y.figure"), QVariantList{title, value});
        EXPECT_TRUE(names.contains(figure)) << "not read as one: " << figure.toStdString() << "\nheard: "
                                            << names.join(QLatin1String(" | ")).toStdString();
        EXPECT_FALSE(names.contains(title)) << "label read alone: " << title.toStdString();
        EXPECT_FALSE(names.contains(value)) << "value read alone: " << value.toStdString();
    }
}

// What the browser, mail and photo scans find in the sandbox home: every
// place a row looks in on Linux, and pairs of items that share a name.
struct ReclaimHome {
    const char *section;
    // The files it finds, with their sizes.
    QList<QPair<QString, qint64>> files;
    // A name items are shown under, each told apart by a word of its path.
    std::function<QString()> sharedName;
    QStringList apart;
    // Found, and gone once cleaned; and what the clean never takes.
    QStringList gone;
    QStringList stays = {};
    // A found folder swapped for a link between the scan and the clean, so
    // the done state has an item that stayed; empty: none.
    QString swapped = {};
};

const std::vector<ReclaimHome> &reclaimHomes()
{
    static const std::vector<ReclaimHome> homes{
        {"browser",
         {{".cache/google-chrome/Default/Cache/Cache_Data/data_1", 240'000},
          {".config/google-chrome/Default/Cookies", 20'480},
          {".config/google-chrome/Default/Cookies-journal", 4'096},
          {".config/chromium/Default/Cookies", 24'576},
          {".cache/chromium/Default/Cache/Cache_Data/data_1", 90'000},
          {".cache/mozilla/firefox/abc.default-release/cache2/entries/E1", 130'000},
          {".cache/BraveSoftware/Brave-Browser/Default/Cache/data_0", 70'000},
          {".cache/microsoft-edge/Default/Cache/data_0", 60'000}},
         [] { return QStringLiteral("Cookies"); },
         {QStringLiteral("google-chrome"), QStringLiteral("chromium")},
         {".config/google-chrome/Default/Cookies", ".config/google-chrome/Default/Cookies-journal",
          ".config/chromium/Default/Cookies", ".cache/mozilla/firefox"}},
        {"mail",
         {{".cache/thunderbird/abc.default-release/cache2/entries/E1", 300'000},
          {".cache/evolution/mail/imap/cache.db", 80'000},
          {".config/Signal/Cache/data_0", 40'000},
          {".config/Slack/Cache/data_0", 40'000},
          {".config/discord/Cache/f_000001", 12'000},
          {".config/Element/Cache/index", 9'000}},
         [] { return QStringLiteral("data_0"); },
         {QStringLiteral("Signal"), QStringLiteral("Slack")},
         {".config/Signal/Cache/data_0", ".config/Slack/Cache/data_0", ".cache/thunderbird/abc.default-release"},
         {},
         QStringLiteral(".cache/evolution/mail")},
        {"photos",
         {{".cache/shotwell/thumbs/thumbs128/t1.jpg", 120'000},
          {".cache/darktable/mipmaps-abc.d/0/1.jpg", 80'000},
          {".cache/digikam/thumbnails/t.png", 30'000},
          {"Pictures/Holidays.photoslibrary/resources/renders/r", 70'000},
          {"Pictures/Holidays.photoslibrary/originals/IMG_0001.HEIC", 90'000}},
         [] { return L(QStringLiteral("feat.photos.lib.caches")); },
         {QStringLiteral("shotwell"), QStringLiteral("darktable"), QStringLiteral("digikam")},
         {".cache/shotwell", ".cache/darktable", "Pictures/Holidays.photoslibrary/resources/renders"},
         {"Pictures/Holidays.photoslibrary/originals/IMG_0001.HEIC"}},
    };
    return homes;
}

// The list rows a screen reader hears under `iface` with that name.
void rowsNamed(QAccessibleInterface *iface, const QString &name, QList<QAccessibleInterface *> &found, int depth = 0)
{
    if (!iface || depth > 80 || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    if ((role == QAccessible::ListItem || role == QAccessible::CheckBox) && iface->text(QAccessible::Name) == name)
        found.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        rowsNamed(iface->child(i), name, found, depth + 1);
}

// Opens every card of a reclaim screen's results, so its items are shown.
bool everyCardOpen(Window &w)
{
    auto *rows = w.viewModel()->property("rows").value<QAbstractItemModel *>();
    if (!rows)
        return false;
    const QHash<int, QByteArray> roles = rows->roleNames();
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex at = rows->index(r, 0);
        if (rows->data(at, roles.key("kind")).toString() == QLatin1String("header")
            && !rows->data(at, roles.key("expanded")).toBool())
            QMetaObject::invokeMethod(w.viewModel(), "toggleExpanded",
                                      Q_ARG(QString, rows->data(at, roles.key("groupId")).toString()));
    }
    return true;
}

// Browser, Mail and Photo Junk, found by keys and removed (by keys for the
// browser, by the model's action for the others), in both languages: every
// shown fact of the results and of the done state is read, and items that
// share a name are told apart by their path.
TEST(KeyboardAccessTest, BrowserMailAndPhotoJunkAreReadFoundAndDone)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        const QString tongue = language == AppLanguage::es ? QStringLiteral("es") : QStringLiteral("en");
        for (const ReclaimHome &r : reclaimHomes()) {
            const std::string label = std::string(r.section) + ", " + tongue.toStdString();
            SCOPED_TRACE(label);
            makeFixture();
            FixtureTree home(TestEnvironment::home());
            for (const auto &[path, size] : r.files)
                home.file(path, size);
            Localizer::shared().set(language);
            WarningCollector warnings;
            Window w;
            ASSERT_TRUE(w.window);
            ASSERT_TRUE(openAndScanByKeys(w, QString::fromLatin1(r.section)));
            QObject *vm = w.viewModel();
            ASSERT_GT(vm->property("sectionCount").toInt(), 0) << "the scan finds the fixture";
            ASSERT_TRUE(everyCardOpen(w));
            ASSERT_TRUE(waitUntilStill(w.window));
            grab(w.window, QStringLiteral("read-%1-results-%2.png").arg(QLatin1String(r.section), tongue));
            checkScreenIsRead(w, label + " results");
            expectFigures(QAccessible::queryAccessibleInterface(w.window),
                          {{L(QStringLiteral("reclaim.selected")), formatBytes(vm->property("selectedSize").toLongLong())}},
                          label + " summary");

            QList<QAccessibleInterface *> alike;
            rowsNamed(QAccessible::queryAccessibleInterface(w.window), r.sharedName(), alike);
            ASSERT_EQ(alike.size(), r.apart.size()) << r.sharedName().toStdString();
            QStringList descriptions;
            for (QAccessibleInterface *row : alike)
                descriptions << row->text(QAccessible::Description);
            for (const QString &word : r.apart)
                EXPECT_EQ(descriptions.filter(word).size(), 1)
                    << word.toStdString() << " tells one apart: " << descriptions.join(" | ").toStdString();

            // Every group ticked: photo caches start unticked.
            auto *rows = vm->property("rows").value<QAbstractItemModel *>();
            for (int i = 0; i < rows->rowCount(); ++i) {
                const QModelIndex at = rows->index(i, 0);
                if (rows->data(at, rows->roleNames().key("kind")).toString() == QLatin1String("header")
                    && rows->data(at, rows->roleNames().key("selection")).toString() != QLatin1String("all"))
                    QMetaObject::invokeMethod(vm, "toggleSection",
                                              Q_ARG(QString, rows->data(at, rows->roleNames().key("groupId")).toString()));
            }
            QString kept;
            if (!r.swapped.isEmpty()) {
                // Swapped for a link to a folder of the user's own: the clean
                // leaves it, and says so.
                kept = home.file("Documents/kept/letter.txt", 3'000);
                ASSERT_TRUE(QDir(home.path(r.swapped)).removeRecursively());
                home.symlink(r.swapped, QFileInfo(kept).path());
            }
            if (QString::fromLatin1(r.section) == QLatin1String("browser")) {
                ASSERT_TRUE(w.tabToName(QStringLiteral("cleanButton"), true));
                w.press(Qt::Key_Space);
            } else {
                ASSERT_TRUE(invoke(vm, "clean"));
            }
            ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "done"); }, Nimbral::Test::kHangGuardMs));
            ASSERT_TRUE(waitUntilStill(w.window));
            grab(w.window, QStringLiteral("read-%1-done-%2.png").arg(QLatin1String(r.section), tongue));
            checkScreenIsRead(w, label + " done");
            for (const QString &path : r.gone)
                EXPECT_FALSE(home.exists(path)) << path.toStdString();
            for (const QString &path : r.stays)
                EXPECT_TRUE(home.exists(path)) << path.toStdString();
            EXPECT_FALSE(QDir(trashFiles()).isEmpty()) << "what was removed went to the Trash";
            if (!kept.isEmpty()) {
                EXPECT_TRUE(QFileInfo::exists(kept)) << "a link's target is never removed";
                EXPECT_EQ(vm->property("failedCount").toInt(), 1);
                // What stayed, and why, by keys from the done state.
                ASSERT_TRUE(w.tabToName(QStringLiteral("reviewButton")));
                w.press(Qt::Key_Space);
                ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "results"); }));
                ASSERT_TRUE(waitUntilStill(w.window));
                grab(w.window, QStringLiteral("read-%1-stayed-%2.png").arg(QLatin1String(r.section), tongue));
                checkScreenIsRead(w, label + " what stayed");
                // The row that stayed says why as it is read, not only in a
                // line a reader may never reach.
                QList<QAccessibleInterface *> stayed;
                rowsNamed(QAccessible::queryAccessibleInterface(w.window), QFileInfo(r.swapped).fileName(), stayed);
                ASSERT_EQ(stayed.size(), 1);
                const QString why = L(QStringLiteral("reclaim.why.changed"));
                EXPECT_TRUE(stayed.first()->text(QAccessible::Description).contains(why))
                    << stayed.first()->text(QAccessible::Description).toStdString();
            }
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

TEST(KeyboardAccessTest, SystemRowsAndTrayFiguresReadAsLabelAndValue)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        const std::string tongue = language == AppLanguage::es ? "es" : "en";
        makeFixture();
        Localizer::shared().set(language);
        QAccessible::setActive(true);
        WarningCollector warnings;
        {
            Window w;
            ASSERT_TRUE(w.window);
            AppShell::instance().state().setSectionId(QStringLiteral("performance"));
            ASSERT_TRUE(w.settledScreen());
            QObject *vm = w.viewModel();
            ASSERT_TRUE(waitUntil([&] { return !vm->property("uptimeText").toString().isEmpty(); }));
            expectFigures(QAccessible::queryAccessibleInterface(w.window),
                          {{L(QStringLiteral("perf.thermal")), vm->property("thermalText").toString()},
                           {L(QStringLiteral("perf.uptime")), vm->property("uptimeText").toString()}},
                          "performance system card, " + tongue);
        }
        auto engine = makeEngine();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
        std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(panel) << component.errorString().toStdString();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), Nimbral::Test::kHangGuardMs));
        const QList<QQuickItem *> stats{findNamed(panel->contentItem(), QStringLiteral("stat-0")),
                                        findNamed(panel->contentItem(), QStringLiteral("stat-1"))};
        QList<QPair<QString, QString>> figures;
        for (QQuickItem *stat : stats) {
            ASSERT_TRUE(stat);
            ASSERT_TRUE(waitUntil([&] { return !stat->property("value").toString().isEmpty(); }));
            figures.append({stat->property("label").toString(), stat->property("value").toString()});
        }
        ASSERT_EQ(figures.first().first, L(QStringLiteral("footer.diskFree")));
        expectFigures(QAccessible::queryAccessibleInterface(panel.get()), figures, "tray panel, " + tongue);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// The rows of a list that can be ticked are check boxes with their checked
// state, unticked ones included.
TEST(KeyboardAccessTest, TickableRowsAreCheckBoxesWithTheirCheckedState)
{
    makeFixture();
    Window w;
    ASSERT_TRUE(w.window);
    AppShell::instance().state().setSectionId(QStringLiteral("cleanup"));
    ASSERT_TRUE(invoke(w.viewModel(), "scan"));
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "results"); }, Nimbral::Test::kHangGuardMs));
    auto *vm = qobject_cast<CleanupViewModel *>(w.viewModel());
    ASSERT_TRUE(vm);
    ASSERT_GE(vm->categories().size(), 2);
    QQuickItem *list = w.find(QStringLiteral("resultsList"));
    ASSERT_TRUE(list);
    QAccessible::setActive(true);
    QAccessibleInterface *listIface = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(listIface);
    EXPECT_EQ(listIface->role(), QAccessible::List);

    vm->toggleCategory(vm->categories().at(1).id.toString());
    grab(w.window);
    QStringList checked, unchecked;
    std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *iface) {
        if (!iface)
            return;
        if (iface->role() == QAccessible::CheckBox && iface->state().checkable)
            (iface->state().checked ? checked : unchecked).append(iface->text(QAccessible::Name));
        for (int i = 0; i < iface->childCount(); ++i)
            collect(iface->child(i));
    };
    collect(listIface);

    // The group headers by the model: the second one alone is unticked.
    auto *model = list->property("model").value<QAbstractItemModel *>();
    ASSERT_TRUE(model);
    const QHash<int, QByteArray> roles = model->roleNames();
    QStringList headers;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        if (model->data(at, roles.key("kind")).toString() == QLatin1String("header"))
            headers.append(model->data(at, roles.key("title")).toString());
    }
    ASSERT_GE(headers.size(), 2);
    EXPECT_EQ(unchecked, QStringList{headers.at(1)});
    EXPECT_TRUE(checked.contains(headers.at(0))) << checked.join(", ").toStdString();
}

// Smart Cleanup by keys alone: open it from the sidebar, scan, leave the
// second category out, clean; exactly the first went to the Trash.
TEST(KeyboardAccessTest, SmartCleanupJourneyByKeysCleansOnlyTheSelectedCategories)
{
    makeFixture();
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppState &state = AppShell::instance().state();
    ASSERT_EQ(state.sectionId(), QStringLiteral("dashboard"));

    // Tab lands on the open section's row, which a screen reader names.
    w.press(Qt::Key_Tab);
    ASSERT_EQ(w.focusedName(), QStringLiteral("sidebarRow-dashboard"));
    EXPECT_TRUE(InputModality::instance().keyboard());
    w.press(Qt::Key_Down);
    w.press(Qt::Key_Down);
    EXPECT_EQ(w.find(QStringLiteral("sidebarList"))->property("cursor").toString(), QStringLiteral("cleanup"));
    EXPECT_EQ(state.sectionId(), QStringLiteral("dashboard")) << "arrows move the cursor only";
    grab(w.window, QStringLiteral("keyboard-sidebar.png"));
    w.press(Qt::Key_Return);
    EXPECT_EQ(state.sectionId(), QStringLiteral("cleanup"));
    ASSERT_TRUE(w.settledScreen());

    w.press(Qt::Key_Tab);
    ASSERT_EQ(w.focusedName(), QStringLiteral("scanButton"));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "results"); }, Nimbral::Test::kHangGuardMs));
    auto *vm = qobject_cast<CleanupViewModel *>(w.viewModel());
    ASSERT_TRUE(vm);
    const QList<CleanupCategory> categories = vm->categories();
    ASSERT_GE(categories.size(), 2);
    // The keyboard carries on in the results.
    ASSERT_TRUE(waitUntil([&] { return w.focused() && w.inside(w.focused(), w.screen()); }));

    ASSERT_TRUE(w.tabToList(QStringLiteral("resultsList")));
    w.press(Qt::Key_Home);
    w.press(Qt::Key_Down);
    QQuickItem *list = w.find(QStringLiteral("resultsList"));
    auto *current = list->property("currentItem").value<QQuickItem *>();
    ASSERT_TRUE(current);
    ASSERT_EQ(current->property("groupId").toString(), categories.at(1).id.toString(QUuid::WithoutBraces));
    w.press(Qt::Key_Space);
    w.grabShown(list, QStringLiteral("keyboard-cleanup-results.png"));
    EXPECT_EQ(vm->categories().at(1).selectionState(), SelectionState::none);
    EXPECT_EQ(vm->categories().at(0).selectionState(), SelectionState::all);
    // Right opens the group, Left closes it again.
    w.press(Qt::Key_Right);
    EXPECT_TRUE(vm->categories().at(1).isExpanded);
    w.press(Qt::Key_Left);
    EXPECT_FALSE(vm->categories().at(1).isExpanded);

    ASSERT_TRUE(w.tabToName(QStringLiteral("cleanButton"), true));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "done"); }, Nimbral::Test::kHangGuardMs));

    QStringList kept, trashed;
    for (const CleanableItem &item : categories.at(0).items)
        trashed.append(item.name);
    for (const CleanableItem &item : categories.at(1).items)
        kept.append(item.name);
    QStringList inTrash = QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    inTrash.sort();
    trashed.sort();
    if (categories.at(0).kind == CleanupKind::trash)
        EXPECT_TRUE(inTrash.isEmpty());
    else
        EXPECT_EQ(inTrash, trashed);
    for (const CleanableItem &item : categories.at(1).items)
        EXPECT_TRUE(QFileInfo::exists(item.url.toLocalFile())) << item.url.toLocalFile().toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A control shown on the screen has the keyboard.
bool keyboardOnScreen(Window &w)
{
    return waitUntil([&] {
        QQuickItem *focused = w.focused();
        return focused && focused->isVisible() && focused->isEnabled() && w.screen() && w.inside(focused, w.screen())
            && focused->activeFocusOnTab();
    });
}

// The done states by keys: after a clean or an uninstall started by keys,
// the keyboard is on the new state's first control, and Space presses it.
TEST(KeyboardAccessTest, DoneStatesByKeysKeepTheKeyboardOnTheirFirstControl)
{
    makeFixture();
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);

    ASSERT_TRUE(openAndScanByKeys(w, QStringLiteral("cleanup")));
    ASSERT_TRUE(w.tabToName(QStringLiteral("cleanButton"), true));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(w, "done"); }, Nimbral::Test::kHangGuardMs));
    EXPECT_TRUE(keyboardOnScreen(w)) << "after the clean: " << w.focusedName().toStdString();
    EXPECT_EQ(w.focusedName(), QStringLiteral("againButton"));
    w.grabShown(w.focused(), QStringLiteral("keyboard-cleanup-done.png"));
    w.press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return phaseIs(w, "idle"); })) << "Space on the done state's button";
    EXPECT_TRUE(keyboardOnScreen(w)) << "back at the start: " << w.focusedName().toStdString();

    ASSERT_TRUE(openAndScanByKeys(w, QStringLiteral("uninstaller")));
    QObject *vm = w.viewModel();
    ASSERT_TRUE(w.tabToList(QStringLiteral("appList")));
    if (!vm->property("hasSelectedApp").toBool())
        w.press(Qt::Key_Space);
    ASSERT_TRUE(vm->property("hasSelectedApp").toBool());
    ASSERT_TRUE(w.tabToName(QStringLiteral("actionButton"), true));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        auto *apps = vm->property("apps").value<QAbstractItemModel *>();
        return apps && apps->rowCount() == 0 && !vm->property("isRemoving").toBool();
    }, Nimbral::Test::kHangGuardMs));
    EXPECT_FALSE(QFileInfo::exists(TestEnvironment::home() + "/Applications/Foo-1.0.AppImage"));
    EXPECT_TRUE(keyboardOnScreen(w)) << "after the uninstall: " << w.focusedName().toStdString();
    grab(w.window, QStringLiteral("keyboard-uninstalled.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Help has nothing to press, yet Tab walks it card by card down to its
// last one, which scrolls into view.
TEST(KeyboardAccessTest, HelpIsWalkedAndScrolledByTab)
{
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppShell::instance().state().setSectionId(QStringLiteral("help"));
    QQuickItem *screen = w.settledScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(w.tabTo([&](QQuickItem *item) { return w.inside(item, screen); }))
        << "Help has a Tab stop";
    QQuickItem *last = nullptr;
    for (int i = 0; i < 40 && w.focused() && w.inside(w.focused(), screen); ++i) {
        last = w.focused();
        w.press(Qt::Key_Tab);
    }
    ASSERT_TRUE(last);
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(w.focused(), last);
    const QRectF shown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    EXPECT_LE(shown.bottom(), screen->mapRectToScene(QRectF(0, 0, screen->width(), screen->height())).bottom() + 1)
        << "the last card scrolled into view";
    EXPECT_GT(shown.top(), 0);
    grab(w.window, QStringLiteral("keyboard-help-last.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Performance has controls of its own and lets the keyboard go again;
// Settings turns a switch and changes the theme by keys.
TEST(KeyboardAccessTest, PerformanceInAndOutAndSettingsByKeys)
{
    // In Spanish, for its screenshots: keys do not depend on the language.
    Localizer::shared().set(AppLanguage::es);
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppState &state = AppShell::instance().state();

    w.press(Qt::Key_Tab);
    ASSERT_EQ(w.focusedName(), QStringLiteral("sidebarRow-dashboard"));
    w.press(Qt::Key_End);
    EXPECT_EQ(w.find(QStringLiteral("sidebarList"))->property("cursor").toString(), QStringLiteral("help"));
    for (int i = 0; i < 5; ++i)
        w.press(Qt::Key_Up);
    w.press(Qt::Key_Space);
    ASSERT_EQ(state.sectionId(), QStringLiteral("performance"));
    QQuickItem *screen = w.settledScreen();
    ASSERT_TRUE(screen);
    // The process list shows from the second sample on; Tab reaches its rows
    // once the list has made them (it does so as it lays itself out, after
    // its count changed).
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *list = w.find(QStringLiteral("processList"));
            return list && list->property("count").toInt() > 0
                && list->property("currentItem").value<QQuickItem *>() != nullptr;
        },
        60000));
    w.press(Qt::Key_Tab);
    EXPECT_TRUE(w.focused() && w.inside(w.focused(), screen)) << w.focusedName().toStdString();
    ASSERT_TRUE(w.tabToSidebar());
    ASSERT_TRUE(w.tabToList(QStringLiteral("processList")));
    ASSERT_TRUE(w.tabToSidebar(true)) << "and back";
    w.press(Qt::Key_Home);
    w.press(Qt::Key_Enter);
    EXPECT_EQ(state.sectionId(), QStringLiteral("dashboard"));

    // Settings: the first switch, then a theme that is not in force.
    w.press(Qt::Key_End);
    w.press(Qt::Key_Up);
    w.press(Qt::Key_Return);
    ASSERT_EQ(state.sectionId(), QStringLiteral("settings"));
    ASSERT_TRUE(w.settledScreen());
    ASSERT_TRUE(w.tabToName(QStringLiteral("switch")));
    grab(w.window, QStringLiteral("keyboard-settings-switch-es.png"));
    QQuickItem *toggle = w.focused()->parentItem();
    ASSERT_TRUE(toggle);
    const bool before = toggle->property("checked").toBool();
    w.press(Qt::Key_Space);
    EXPECT_NE(toggle->property("checked").toBool(), before) << toggle->objectName().toStdString();

    const QString theme = SettingsStore::shared().colorThemeRaw();
    ASSERT_TRUE(w.tabTo([&](QQuickItem *item) {
        return item->objectName().startsWith(QStringLiteral("swatch-")) && item->objectName() != "swatch-" + theme;
    }, true));
    const QString chosen = w.focusedName().mid(7);
    w.press(Qt::Key_Space);
    EXPECT_EQ(SettingsStore::shared().colorThemeRaw(), chosen);
    EXPECT_NE(chosen, theme);
    EXPECT_EQ(state.sectionId(), QStringLiteral("settings"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The disk map's rows by keys: Enter opens the folder under the cursor, Left
// goes back up; reading only, nothing is removed.
TEST(KeyboardAccessTest, DiskMapRowsOpenAndLeaveFoldersByKeys)
{
    makeFixture();
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppShell::instance().state().setSectionId(QStringLiteral("diskMap"));
    QObject *vm = w.viewModel();
    ASSERT_TRUE(w.settledScreen());
    // What each control read as the keys reached it: a new map is read by
    // the row the keys go on to, as they arrive.
    QStringList arrivals;
    QObject::connect(w.window, &QQuickWindow::activeFocusItemChanged, w.window, [&] {
        QAccessibleInterface *iface = w.focused() ? QAccessible::queryAccessibleInterface(w.focused()) : nullptr;
        arrivals << (iface ? iface->text(QAccessible::Description) : QString());
    });
    const auto mapHeard = [&] {
        const QString map = w.screen()->property("subtitle").toString();
        return waitUntil([&] { return w.focusedName() == QStringLiteral("mapRow") && !arrivals.filter(map).isEmpty(); });
    };
    ASSERT_TRUE(w.tabToName(QStringLiteral("scanButton")));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !vm->property("isScanning").toBool() && vm->property("nodeCount").toInt() > 0; }, Nimbral::Test::kHangGuardMs));
    // The scan button went with the map it started: the keyboard carries on
    // at the first row itself, not nowhere, and the row reads the map.
    EXPECT_TRUE(mapHeard()) << arrivals.join(" | ").toStdString();
    const QString home = vm->property("rootPath").toString();
    const QStringList before = QDir(TestEnvironment::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    ASSERT_TRUE(w.tabToName(QStringLiteral("mapRow")));
    QQuickItem *rows = w.find(QStringLiteral("mapRows"));
    const QVariantList listed = vm->property("rows").toList();
    // The last folder: not the first row, where the keys would land anyway.
    int folder = -1;
    for (int i = 0; i < listed.size(); ++i)
        if (listed.at(i).toMap().value(QStringLiteral("isDirectory")).toBool())
            folder = i;
    ASSERT_GT(folder, 0);
    w.press(Qt::Key_End);
    EXPECT_EQ(rows->property("currentIndex").toInt(), listed.size() - 1);
    w.press(Qt::Key_Home);
    for (int i = 0; i < folder; ++i)
        w.press(Qt::Key_Down);
    EXPECT_EQ(rows->property("currentIndex").toInt(), folder);
    const QString name = listed.at(folder).toMap().value(QStringLiteral("name")).toString();
    arrivals.clear();
    w.press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return vm->property("rootName").toString() == name; }));
    ASSERT_TRUE(waitUntil([&] { return !vm->property("isScanning").toBool(); }, Nimbral::Test::kHangGuardMs));
    if (vm->property("nodeCount").toInt() > 0) {
        EXPECT_TRUE(mapHeard()) << arrivals.join(" | ").toStdString();
    }
    ASSERT_TRUE(w.tabToName(QStringLiteral("mapRow")));
    w.press(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return vm->property("rootPath").toString() == home; }));
    ASSERT_TRUE(waitUntil([&] { return !vm->property("isScanning").toBool(); }, Nimbral::Test::kHangGuardMs));
    // Back up, the keys are on the folder just left, as a file manager puts them.
    EXPECT_TRUE(waitUntil([&] {
        return w.focusedName() == QStringLiteral("mapRow") && rows->property("currentIndex").toInt() == folder;
    })) << rows->property("currentIndex").toInt() << " of " << folder;
    EXPECT_EQ(vm->property("rows").toList().value(folder).toMap().value(QStringLiteral("name")).toString(), name);
    EXPECT_EQ(QDir(TestEnvironment::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The first scan of the startup items hides the scan button that had the
// keyboard: the keyboard carries on at the list's first card.
TEST(KeyboardAccessTest, StartupScanByKeysLeavesTheKeyboardOnTheList)
{
    FixtureTree home(TestEnvironment::home());
    home.fileWithContent(".config/autostart/sync.desktop",
                         "[Desktop Entry]\nType=Application\nName=Sync\nExec=/usr/bin/true\n");
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppShell::instance().state().setSectionId(QStringLiteral("startup"));
    QObject *vm = w.viewModel();
    ASSERT_TRUE(w.settledScreen());
    ASSERT_TRUE(w.tabToName(QStringLiteral("scanButton")));
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return vm->property("didScan").toBool(); }, Nimbral::Test::kHangGuardMs));
    QQuickItem *list = w.find(QStringLiteral("itemList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return w.focused() && w.focused()->isVisible() && w.inside(w.focused(), list); }))
        << w.focusedName().toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The shredder by keys: Escape on its question shreds nothing, and Delete
// on a row only takes the file off the list, down to an empty list.
TEST(KeyboardAccessTest, ShredderEscapeShredsNothingAndDeleteOnlyUnlists)
{
    FixtureTree home(TestEnvironment::home());
    const QString first = home.file("Documents/first.txt", 4'000);
    const QString second = home.file("Documents/second.txt", 5'000);
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppShell::instance().state().setSectionId(QStringLiteral("shredder"));
    QObject *vm = w.viewModel();
    ASSERT_TRUE(QMetaObject::invokeMethod(vm, "addUrls",
                                          Q_ARG(QList<QUrl>, (QList<QUrl>{QUrl::fromLocalFile(first),
                                                                          QUrl::fromLocalFile(second)}))));
    ASSERT_EQ(vm->property("count").toInt(), 2);

    ASSERT_TRUE(w.tabToName(QStringLiteral("shredButton")));
    QQuickItem *opener = w.focused();
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return w.focusedName() == QStringLiteral("cancelShred"); }));
    w.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.focused() == opener; }));
    EXPECT_FALSE(vm->property("isShredding").toBool());
    EXPECT_FALSE(vm->property("didShred").toBool());

    ASSERT_TRUE(w.tabToList(QStringLiteral("shredList")));
    w.press(Qt::Key_Delete);
    EXPECT_EQ(vm->property("count").toInt(), 1);
    w.press(Qt::Key_Delete);
    EXPECT_EQ(vm->property("count").toInt(), 0);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// An application's card by keys: Right opens its leftovers, Down walks into
// them and Space ticks one (found by name alone, it is offered unticked), Up
// goes back to the card, Space toggles the app.
TEST(KeyboardAccessTest, UninstallerCardAndItsLeftoversByKeys)
{
    makeFixture();
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(openAndScanByKeys(w, QStringLiteral("uninstaller")));
    QObject *vm = w.viewModel();
    auto *apps = vm->property("apps").value<QAbstractItemModel *>();
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->rowCount(), 1);
    const QHash<int, QByteArray> roles = apps->roleNames();
    auto app = [&](const char *role) { return apps->data(apps->index(0, 0), roles.key(role)); };
    auto leftoverSelected = [&] {
        return app("leftovers").toList().value(0).toMap().value(QStringLiteral("isSelected")).toBool();
    };
    ASSERT_EQ(app("leftovers").toList().size(), 1);
    ASSERT_FALSE(leftoverSelected());

    ASSERT_TRUE(w.tabToList(QStringLiteral("appList")));
    QQuickItem *card = w.focused();
    w.press(Qt::Key_Right);
    EXPECT_TRUE(app("isExpanded").toBool());
    w.press(Qt::Key_Down);
    EXPECT_EQ(card->property("keyCursor").toInt(), 0);
    w.press(Qt::Key_Space);
    EXPECT_TRUE(leftoverSelected());
    w.press(Qt::Key_Space);
    EXPECT_FALSE(leftoverSelected());
    // As a screen reader has it: a check box whose Toggle ticks it, as Space
    // does (the row is made anew for each change).
    QAccessible::setActive(true);
    auto leftoverRow = [&] {
        QQuickItem *leftover = w.find(QStringLiteral("leftoverRow"));
        return leftover ? QAccessible::queryAccessibleInterface(leftover) : nullptr;
    };
    for (const bool tick : {true, false}) {
        QAccessibleInterface *row = leftoverRow();
        ASSERT_TRUE(row && row->actionInterface());
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        EXPECT_EQ(row->state().checked, !tick);
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(leftoverSelected(), tick) << "Toggle ticks and unticks the leftover";
        EXPECT_TRUE(waitUntil([&] { return leftoverRow() && leftoverRow()->state().checked == tick; }));
    }
    w.press(Qt::Key_Up);
    EXPECT_EQ(card->property("keyCursor").toInt(), -1);
    const bool appWasSelected = app("isSelected").toBool();
    w.press(Qt::Key_Space);
    EXPECT_NE(app("isSelected").toBool(), appWasSelected);
    w.press(Qt::Key_Left);
    EXPECT_FALSE(app("isExpanded").toBool());
    EXPECT_TRUE(QFileInfo::exists(TestEnvironment::home() + "/Applications/Foo-1.0.AppImage")) << "nothing removed";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A confirmation sheet takes the keyboard, keeps Tab inside, is cancelled by
// Escape and hands the focus back to the button that opened it.
TEST(KeyboardAccessTest, ConfirmationSheetIsCancelledWithEscapeAndReturnsTheFocus)
{
    makeFixture();
    // In the light theme, for its screenshots.
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("light"));
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(openAndScanByKeys(w, QStringLiteral("uninstaller")));
    QObject *vm = w.viewModel();

    ASSERT_TRUE(w.tabToName(QStringLiteral("segment-1")));
    w.press(Qt::Key_Space);
    EXPECT_EQ(vm->property("tab").toInt(), 1);
    ASSERT_TRUE(w.tabToList(QStringLiteral("orphanList")));
    w.press(Qt::Key_Space);
    w.grabShown(w.focused(), QStringLiteral("keyboard-orphans-light.png"));
    EXPECT_TRUE(vm->property("hasSelectedOrphan").toBool());
    ASSERT_TRUE(w.tabToName(QStringLiteral("actionButton"), true));
    QQuickItem *opener = w.focused();
    w.press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return vm->property("isConfirmingOrphans").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return w.focusedName() == QStringLiteral("cancelRemoval"); }))
        << w.focusedName().toStdString();
    w.press(Qt::Key_Tab);
    EXPECT_EQ(w.focusedName(), QStringLiteral("confirmRemoval"));
    grab(w.window, QStringLiteral("keyboard-sheet-light.png"));
    w.press(Qt::Key_Tab);
    EXPECT_EQ(w.focusedName(), QStringLiteral("cancelRemoval")) << "Tab stays in the sheet";

    w.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !vm->property("isConfirmingOrphans").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return w.focused() == opener; }))
        << (w.focused() ? nameOf(w.focused()).toStdString() : std::string("nothing")) << warnings.joined().toStdString();
    EXPECT_TRUE(QFileInfo::exists(TestEnvironment::home() + "/.config/com.gone.tool.conf")) << "nothing removed";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Ctrl+W puts the window away and the app keeps running; F1 opens Help;
// Ctrl+Q quits as the tray's quit does.
TEST(KeyboardAccessTest, ShortcutsCloseTheWindowOpenHelpAndQuit)
{
    Window w;
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(w.window->isVisible());
    w.press(Qt::Key_F1);
    EXPECT_EQ(AppShell::instance().state().sectionId(), QStringLiteral("help"));
    AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
    w.press(Qt::Key_Question, Qt::ControlModifier);
    EXPECT_EQ(AppShell::instance().state().sectionId(), QStringLiteral("help"));

    w.press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !w.window->isVisible(); }));
    AppShell::instance().openMainWindow();
    ASSERT_TRUE(waitUntil([&] { return w.window->isVisible(); }));

    QTimer::singleShot(0, [&] { w.press(Qt::Key_Q, Qt::ControlModifier); });
    // Not quitting within the time is the failure: the loop ends with 7.
    QTimer::singleShot(15000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// Every control a screen reader is told has the keys in `window`, in order,
// with its name as it was then: as Qt tells it, the item with the keys or
// the nearest one around it that takes part in the accessibility tree.
class ToldFocus {
public:
    explicit ToldFocus(QQuickWindow *window)
    {
        m_watch = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [this, window] {
            for (QObject *o = window->activeFocusItem(); o; o = o->parent()) {
                auto *item = qobject_cast<QQuickItem *>(o);
                if (item && QQuickItemPrivate::get(item)->isAccessible) {
                    told.append({item, item->objectName()});
                    break;
                }
            }
        });
    }
    ~ToldFocus() { QObject::disconnect(m_watch); }
    ToldFocus(const ToldFocus &) = delete;
    ToldFocus &operator=(const ToldFocus &) = delete;

    QList<QPair<QPointer<QObject>, QString>> told;

private:
    QMetaObject::Connection m_watch;
};

// What a reader finds of `control` when it gets to it only now (it handles
// events in its own time, and asks the control it was on about itself when
// it reaches the next focus): empty while it is alive and in the tree of
// `window`, else what is wrong (a reader calls it a zombie).
std::string goneFromReader(QObject *control, QQuickWindow *window)
{
    if (!control)
        return "destroyed";
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    for (int depth = 0; iface && iface != top; ++depth) {
        QAccessibleInterface *parent = iface->parent();
        if (!iface->isValid() || !parent || depth > 100)
            return "no longer in its window";
        if (parent->indexOfChild(iface) < 0)
            return "no longer in its parent";
        iface = parent;
    }
    return iface ? std::string() : "without an accessible interface";
}

// However a section opens, the keys are on a live control of the new
// screen the moment it opens and still once the screen before is gone, and
// the section is said: F1 and a screen's button from a control of the
// screen, a language chosen (the whole content is made anew; the keys stay
// on the chooser), and a sidebar row's Enter with Tab pressed at once. A
// reader that lags behind all of it still finds each control it was told
// had the keys on the way alive and in its window.
TEST(KeyboardAccessTest, AfterASwitchTheKeysAreOnALiveControlOfTheNewScreen)
{
    // A reader listens, as the desktop's accessibility bus says of one.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_TRUE(platform);
    platform->setActive(true);
    const auto deaf = qScopeGuard([platform] { platform->setActive(false); });
    const auto space = [](Window &w) { w.press(Qt::Key_Space); };
    const struct {
        const char *road;
        const char *from;
        // The control the keys are on when the user acts.
        const char *control;
        std::function<void(Window &)> act;
        const char *to;
        // The control the keys land on, where it is a given one.
        const char *lands;
    } roads[] = {
        {"F1", "dashboard", "smartScanButton", [](Window &w) { w.press(Qt::Key_F1); }, "help", nullptr},
        {"the Dashboard's Smart Scan", "dashboard", "smartScanButton", space, "cleanup", nullptr},
        {"the advisor's Open Settings", "aiAdvisor", "openSettings", space, "settings", nullptr},
        {"the tray menu's section", "dashboard", "smartScanButton",
         [](Window &) { AppShell::instance().activate(AppSection::settings); }, "settings", nullptr},
        {"Spanish chosen in Settings", "settings", "segment-es", space, "settings", "segment-es"},
        {"another colour theme chosen in Settings", "settings", "swatch-light", space, "settings", "swatch-light"},
        // From a section opened by a switch, as the screens take turns in
        // the detail view's two places.
        {"the sidebar's Enter, then Tab at once", "help", "sidebarRow-help",
         [](Window &w) {
             w.press(Qt::Key_Up);
             // Nothing runs between the two, as with a fast typist on a busy machine.
             QTest::keyClick(w.window, Qt::Key_Return);
             QTest::keyClick(w.window, Qt::Key_Tab);
         },
         "settings", nullptr},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        WarningCollector warnings;
        Window w;
        ASSERT_TRUE(w.window);
        AppShell::instance().state().setSectionId(QString::fromLatin1(road.from));
        ASSERT_TRUE(w.settledScreen());
        ASSERT_TRUE(w.tabToName(QString::fromLatin1(road.control)));
        QPointer<QQuickItem> before = w.settledScreen();
        ToldFocus focus(w.window);
        // The reader is on the control the keys are on.
        focus.told.append({w.focused(), w.focusedName()});

        road.act(w);
        ASSERT_EQ(AppShell::instance().state().sectionId(), QString::fromLatin1(road.to));
        QQuickItem *detail = w.find(QStringLiteral("detail"));
        ASSERT_TRUE(detail);
        auto *opened = detail->property("item").value<QQuickItem *>();
        ASSERT_TRUE(opened);
        EXPECT_NE(opened, before.data()) << "the section's screen was made anew";
        const auto onNewScreen = [&](const char *when) {
            QQuickItem *live = ScreenReader::liveFocus(w.window);
            EXPECT_TRUE(live && w.inside(live, opened))
                << when << ": the keys are on " << w.focusedName().toStdString()
                << (w.focused() && before && w.inside(w.focused(), before) ? ", of the screen that goes" : "")
                << (live ? "" : ", no live control");
            if (road.lands) {
                EXPECT_EQ(w.focusedName().toStdString(), road.lands) << when;
            }
        };
        onNewScreen("as it opens");
        QQuickItem *said = w.find(QStringLiteral("sectionOpened"));
        ASSERT_TRUE(said);
        EXPECT_EQ(said->property("text").toString().toStdString(),
                  L(QStringLiteral("section.") + QLatin1String(road.to)).toStdString());
        EXPECT_TRUE(said->isVisible()) << "the section was never said";

        ASSERT_TRUE(waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return (!before || !before->isVisible()) && w.screen() == opened;
            },
            60'000))
            << "the screen before never went";
        onNewScreen("once the screen before is gone");
        // A reader that gets to each focus only now finds every control it
        // was told of on the way still there.
        for (const auto &[control, name] : focus.told) {
            EXPECT_EQ(goneFromReader(control, w.window), "")
                << name.toStdString() << ", told to have the keys, is torn down under a reader";
        }
        EXPECT_TRUE(keyboardOnScreen(w)) << w.focusedName().toStdString();
        // Once the reader caught up with newer controls (it spoke of each
        // in turn, and of where it is), the screen before goes for good.
        for (int tab = 0; tab < 12; ++tab)
            w.press(Qt::Key_Tab);
        for (const auto &[control, name] : std::as_const(focus.told)) {
            if (QAccessibleInterface *iface = control ? QAccessible::queryAccessibleInterface(control) : nullptr) {
                iface->state();
                iface->parent();
            }
        }
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !before;
        })) << "the screen before stays after the reader caught up";
        // F1 raises the window, which the offscreen platform cannot do.
        QStringList found = warnings.warnings();
        found.removeAll(QStringLiteral("This plugin does not support raise()"));
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
}

// Every scrolling area of `screen` that is shown, at its top.
QStringList scrolledAreas(QQuickItem *item)
{
    QStringList scrolled;
    if (!item->isVisible())
        return scrolled;
    if (item->inherits("QQuickFlickable") && !item->property("atYBeginning").toBool())
        scrolled.append(QStringLiteral("%1 (%2) at %3")
                            .arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()))
                            .arg(item->property("contentY").toReal()));
    for (QQuickItem *child : item->childItems())
        scrolled.append(scrolledAreas(child));
    return scrolled;
}

// The scrolling area around `item`, and whether `item` lies fully in its view.
bool fullyInView(QQuickItem *item)
{
    for (QQuickItem *area = item->parentItem(); area; area = area->parentItem()) {
        if (!area->inherits("QQuickFlickable"))
            continue;
        const QRectF box = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        if (box.top() < -0.5 || box.bottom() > area->height() + 0.5)
            return false;
    }
    return true;
}

// Whichever road hands the keys to a screen's control as it opens (a
// Dashboard button, a second start with --section, the sidebar), the screen
// opens at its top: Performance shows its CPU card under the page title, not
// scrolled towards the process row that has the keys. Swept over every
// section. The first key pressed there then scrolls the control that gets the
// keys fully into view.
TEST(KeyboardAccessTest, EveryScreenOpensAtItsTopWhereverTheKeysGo)
{
    makeFixture();
    WarningCollector warnings;
    Window w;
    ASSERT_TRUE(w.window);
    AppState &state = AppShell::instance().state();
    ASSERT_TRUE(w.settledScreen());
    ASSERT_TRUE(w.tabToName(QStringLiteral("smartScanButton")));
    for (const AppSection section : allAppSections()) {
        if (section == AppSection::dashboard)
            continue;
        SCOPED_TRACE(toString(section).toStdString());
        // The keys are on the screen being left, as after a Dashboard button
        // or when a second start names a section.
        state.go(section);
        QQuickItem *screen = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (screen = w.screen()) != nullptr; }));
        if (section == AppSection::performance) {
            // Once its rows are there, the process list holds the keys.
            ASSERT_TRUE(waitUntil([&] {
                QQuickItem *list = w.find(QStringLiteral("processList"));
                return list && list->property("count").toInt() > 0
                    && list->property("currentItem").value<QQuickItem *>() != nullptr;
            }));
            ASSERT_TRUE(waitUntilStill(w.window));
            QQuickItem *cpu = w.find(QStringLiteral("cpuHeader"));
            ASSERT_TRUE(cpu);
            EXPECT_TRUE(fullyInView(cpu)) << "the CPU card's title is scrolled away";
        }
        grab(w.window);
        EXPECT_EQ(scrolledAreas(screen), QStringList()) << "keys on " << w.focusedName().toStdString();
    }
    // Performance again, then a key: the row that has the keys is in view.
    state.go(AppSection::performance);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *list = w.find(QStringLiteral("processList"));
        return w.screen() && list && list->property("count").toInt() > 1
            && list->property("currentItem").value<QQuickItem *>() != nullptr;
    }));
    ASSERT_TRUE(w.tabToList(QStringLiteral("processList")));
    w.press(Qt::Key_Down);
    ASSERT_TRUE(w.focused());
    // The list scrolls to the row in its own time: a slow machine is still
    // on the way there as the key returns.
    EXPECT_TRUE(waitUntil([&] { return w.focused() && fullyInView(w.focused()); }, 20'000))
        << w.focusedName().toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The tray panel by keys, in a dark and a light theme and in each state that
// has controls: every control is named and reached by Tab in reading order
// with a ring that stands out from the panel's own surfaces; Escape puts the
// panel away.
TEST(KeyboardAccessTest, TrayPanelIsWalkedByTabWithRingsAndClosedWithEscape)
{
    makeFixture();
    WarningCollector warnings;
    QuickCleanModel *quick = AppShell::instance().quickClean();
    ASSERT_TRUE(quick);
    auto phaseIs = [&](QuickCleanModel::Phase phase) { return quick->phase() == phase; };
    struct Case {
        const char *theme;
        const char *state;
        QStringList stops;
        std::function<bool()> setup;
    };
    const QStringList footer{QStringLiteral("openButton"), QStringLiteral("quitButton")};
    const std::vector<Case> cases{
        {"aqua", "idle", QStringList{"quickScanButton"} + footer, [] { return true; }},
        {"light", "idle", QStringList{"quickScanButton"} + footer, [] { return true; }},
        {"light", "results", QStringList{"quickCleanButton"} + footer,
         [&] {
             quick->scan();
             return waitUntil([&] { return phaseIs(QuickCleanModel::Phase::results); }, Nimbral::Test::kHangGuardMs)
                 && quick->reclaimableNumber() > 0;
         }},
        {"aqua", "done", QStringList{"scanAgainButton"} + footer,
         [&] {
             quick->clean();
             return waitUntil([&] { return phaseIs(QuickCleanModel::Phase::done); }, Nimbral::Test::kHangGuardMs);
         }},
    };
    auto engine = makeEngine();
    for (const Case &c : cases) {
        const std::string label = std::string("tray panel ") + c.theme + " " + c.state;
        SCOPED_TRACE(label);
        SettingsStore::shared().setColorThemeRaw(QString::fromLatin1(c.theme));
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
        std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(panel) << component.errorString().toStdString();
        ASSERT_TRUE(c.setup());
        panel->show();
        panel->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), Nimbral::Test::kHangGuardMs));
        grab(panel.get());

        QQuickItem *view = findNamed(panel->contentItem(), QStringLiteral("menuBarView"));
        ASSERT_TRUE(view);
        const auto pal = view->property("pal").value<AppPalette>();
        checkFocusAndNames(panel.get(), panel->contentItem()->nextItemInFocusChain(true), panel->contentItem(), label);

        QStringList reached;
        for (int i = 0; i < c.stops.size(); ++i) {
            QTest::keyClick(panel.get(), Qt::Key_Tab);
            QQuickItem *focused = panel->activeFocusItem();
            ASSERT_TRUE(focused);
            reached.append(focused->objectName());
            QQuickItem *ring = findNamed(focused, QStringLiteral("focusRing"));
            ASSERT_TRUE(ring && ring->isVisible()) << "no ring on " << nameOf(focused).toStdString();
            const QColor color = ring->property("border").value<QObject *>()->property("color").value<QColor>();
            for (const QColor &surface : pal.focusSurfaces())
                EXPECT_GE(contrastRatio(color, surface), 3.0) << nameOf(focused).toStdString() << " on " << surface.name().toStdString();
            // A button just enabled is still fading in.
            waitUntil([&] { return focused->opacity() >= 1; });
            const QImage shot = grab(panel.get(), i == 0 ? QStringLiteral("keyboard-tray-%1-%2.png").arg(QLatin1String(c.theme), QLatin1String(c.state))
                                                         : QString());
            EXPECT_GT(ringPixels(shot, focused, color), 40) << "ring drawn around " << nameOf(focused).toStdString();
        }
        EXPECT_EQ(reached, c.stops);
        QTest::keyClick(panel.get(), Qt::Key_Tab);
        EXPECT_EQ(panel->activeFocusItem() ? panel->activeFocusItem()->objectName() : QString(), c.stops.first())
            << "Tab goes round the panel";

        QTest::keyClick(panel.get(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); })) << "Escape closes the panel";
    }
    // The quick clean is the shell's own: leave it as the app starts.
    quick->reset();
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
