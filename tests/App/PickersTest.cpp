#include "AppPalette.h"
#include "DiskMapModel.h"
#include "DuplicatesViewModel.h"
#include "FakeFileChooserPortal.h"
#include "FileChooser.h"
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "QmlTestHarness.h"
#include "QtTranslations.h"
#include "ScreenReader.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"
#include "Theme.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

QString canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

// Clicks an item in the middle, as a person would.
void click(QQuickWindow *window, QQuickItem *item)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QFileDialog *waitForDialog()
{
    QFileDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog()) != nullptr && QApplication::focusWidget(); });
    return dialog;
}

// The view the dialog lists the folder's entries in.
QAbstractItemView *entries(QFileDialog *dialog)
{
    const auto views = dialog->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        if (view->isVisible() && (view->objectName() == QLatin1String("listView")
                                  || view->objectName() == QLatin1String("treeView")))
            return view;
    }
    return nullptr;
}

QModelIndex entryNamed(QAbstractItemView *view, const QString &name)
{
    QModelIndex found;
    waitUntil([&] {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex index = view->model()->index(row, 0, root);
            if (index.data().toString() == name) {
                // Laid out where a click lands on it.
                view->scrollTo(index);
                const QRect area = view->visualRect(index);
                found = index;
                return area.isValid() && view->indexAt(area.center()) == index;
            }
        }
        return false;
    });
    return found;
}

QString currentName(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    return current.sibling(current.row(), 0).data().toString();
}

QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::ButtonRole role)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    const auto buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// A key on whatever has the keyboard, as a person types it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, key, modifiers);
}

// Tab until `target` has the keyboard.
bool tabTo(QWidget *target)
{
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// How a person drives the dialog: by mouse or by keys.
struct Hands {
    bool keys = false;

    // Shows the folder `path` (an ancestor of the shown one, or it).
    void goUpTo(QFileDialog *dialog, const QString &path) const
    {
        for (int i = 0; i < 10 && canonical(dialog->directory().absolutePath()) != canonical(path); ++i) {
            if (keys) {
                ASSERT_TRUE(tabTo(entries(dialog)));
                press(Qt::Key_Backspace);
            } else {
                auto *up = dialog->findChild<QToolButton *>(QStringLiteral("toParentButton"));
                ASSERT_TRUE(up);
                QTest::mouseClick(up, Qt::LeftButton);
            }
        }
        ASSERT_EQ(canonical(dialog->directory().absolutePath()), canonical(path));
    }

    // Highlights exactly the entries named, in the shown folder; by keys
    // they must follow each other in the dialog's order.
    void highlight(QFileDialog *dialog, const QStringList &names) const
    {
        QAbstractItemView *view = entries(dialog);
        ASSERT_TRUE(view);
        for (const QString &name : names)
            ASSERT_TRUE(entryNamed(view, name).isValid()) << name.toStdString();
        if (keys) {
            ASSERT_TRUE(tabTo(view));
            press(Qt::Key_Home);
            for (int i = 0; i < 40 && currentName(view) != names.first(); ++i)
                press(Qt::Key_Down);
            // Where the row under the cursor is not highlighted yet, Space does it.
            if (!view->selectionModel()->isRowSelected(view->currentIndex().row(), view->rootIndex()))
                press(Qt::Key_Space);
            ASSERT_EQ(currentName(view), names.first());
            for (qsizetype i = 1; i < names.size(); ++i)
                press(Qt::Key_Down, Qt::ShiftModifier);
        } else {
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QModelIndex index = entryNamed(view, names[i]);
                view->scrollTo(index);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                                  view->visualRect(index).center());
            }
        }
        QStringList selected;
        const auto rows = view->selectionModel()->selectedRows();
        for (const QModelIndex &row : rows)
            selected.append(row.data().toString());
        selected.sort();
        QStringList wanted = names;
        wanted.sort();
        ASSERT_EQ(selected, wanted);
    }

    // Goes into the shown folder's sub-folder `name`.
    void enter(QFileDialog *dialog, const QString &name) const
    {
        QAbstractItemView *view = entries(dialog);
        ASSERT_TRUE(view);
        const QString before = dialog->directory().absolutePath();
        if (keys) {
            highlight(dialog, {name});
            press(Qt::Key_Return);
        } else {
            const QModelIndex index = entryNamed(view, name);
            ASSERT_TRUE(index.isValid());
            // Through the window, as the platform delivers a double click.
            QWidget *top = view->window();
            const QPoint at = view->viewport()->mapTo(top, view->visualRect(index).center());
            QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        }
        ASSERT_TRUE(waitUntil([&] { return dialog->directory().absolutePath() == before + QLatin1Char('/') + name; }))
            << dialog->directory().absolutePath().toStdString() << " from " << before.toStdString();
    }

    void finish(QFileDialog *dialog, QDialogButtonBox::ButtonRole role) const
    {
        QPushButton *button = dialogButton(dialog, role);
        ASSERT_TRUE(button);
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
        if (keys) {
            if (role == QDialogButtonBox::RejectRole) {
                press(Qt::Key_Escape);
            } else {
                ASSERT_TRUE(tabTo(button));
                press(Qt::Key_Space);
            }
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([] { return shownDialog() == nullptr; }));
    }
};

// Whether the keyboard is on `opener` (or inside it) in its window.
bool focusIsOn(QQuickWindow *window, QQuickItem *opener)
{
    return waitUntil([&] {
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (item == opener)
                return true;
        return false;
    });
}

// The warnings of the code under test: the offscreen platform says it cannot
// size a widget window to its hints, nor raise the name field's completion
// list and give it the keyboard, which a real display can.
QStringList ownWarnings(const WarningCollector &warnings)
{
    QStringList own = warnings.warnings();
    own.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    own.removeAll(QStringLiteral("This plugin does not support raise()"));
    own.removeAll(QStringLiteral("This plugin does not support grabbing the keyboard"));
    return own;
}

bool choosersClosed(QQuickItem *root)
{
    const auto choosers = root->findChildren<FileChooser *>();
    return std::none_of(choosers.cbegin(), choosers.cend(), [](const FileChooser *c) { return c->isOpen(); });
}

// How the shredder's note of what a pick added reaches a screen reader:
// handed on to the button that gets the keys back from a chooser that took
// them, or said where a chooser answered without taking them (a desktop
// chooser with no window): one way, never both, never neither.
enum class NoteHeard { Neither, HandedOn, Said, Both };

NoteHeard addedNoteHeard(QQuickItem *root, QQuickItem *opener)
{
    const QString note = root->property("vm").value<QObject *>()->property("addNote").toString();
    QQuickItem *said = findNamed(root, QStringLiteral("addedSaid"));
    const bool spoken = !note.isEmpty() && said && said->property("saying").toBool()
                        && said->property("text").toString() == note;
    const bool handed = !note.isEmpty() && ScreenReader::handedOnWith(opener).contains(note);
    return spoken && handed ? NoteHeard::Both : spoken ? NoteHeard::Said : handed ? NoteHeard::HandedOn
                                                                               : NoteHeard::Neither;
}

// The four pickers and where what they return arrives.
struct Picker {
    const char *screen;
    const char *button;
    bool folders;
    // What the view model holds now, as the picks it was given.
    std::function<QList<QUrl>(QObject *)> held;
    // The shredder adds each pick to its list; the others take the last one.
    bool adds;
};

QList<QUrl> shredderPicks(QObject *vm)
{
    QList<QUrl> urls;
    for (const ShredderModel::Item &item : qobject_cast<ShredderModel *>(vm)->files())
        urls.append(item.url);
    return urls;
}

const Picker pickers[] = {
    {"ShredderView.qml", "addFilesButton", false, shredderPicks, true},
    {"ShredderView.qml", "addFolderButton", true, shredderPicks, true},
    {"DuplicatesView.qml", "changeFolderButton", true,
     [](QObject *vm) { return QList<QUrl>{qobject_cast<DuplicatesViewModel *>(vm)->scanRoot()}; }, false},
    {"DiskMapView.qml", "chooseFolderButton", true,
     [](QObject *vm) { return QList<QUrl>{qobject_cast<DiskMapModel *>(vm)->root()}; }, false},
};

// A picker's screen shown in its window, with the button that opens it;
// `opener` is null when the screen did not load.
struct PickerScreen {
    explicit PickerScreen(const Picker &picker)
        : scene(showScreen(QString::fromLatin1(picker.screen), {}, 1040, 720))
    {
        if (!scene.root)
            return;
        window = scene.window.get();
        window->requestActivate();
        vm = scene.root->property("vm").value<QObject *>();
        if (vm)
            opener = findNamed(scene.root, QString::fromLatin1(picker.button));
    }

    Scene scene;
    QQuickWindow *window = nullptr;
    QObject *vm = nullptr;
    QQuickItem *opener = nullptr;
};

class PickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        // No portal on this bus: the pickers fall back to Qt's own dialog.
        FileChooser::setPortalBus(bus.connect(QStringLiteral("client")));
    }
    void TearDown() override
    {
        WorkerPools::scans()->waitForDone();
        FileChooser::setPortalBus(QDBusConnection::sessionBus());
        if (QFileDialog *left = shownDialog())
            left->reject();
    }

    // Folders whose names sort differently by case, and some files, in a
    // folder of their own (the shredder takes nothing directly in home).
    void makePlaces()
    {
        for (const char *name : {"alpha", "beta", "Zulu"})
            home.file(QStringLiteral("Places/%1/inside.bin").arg(QLatin1String(name)), 100);
        for (const char *name : {"a.txt", "B.txt", "c.txt", "d.txt"})
            home.file(QStringLiteral("Places/Files/") + QLatin1String(name), 100);
    }

    PrivateBus bus;
    FixtureTree home{TestEnvironment::home()};
};

// Each picker, by mouse and by keys, hands back exactly the entries it shows
// as chosen: a highlighted folder among folders that sort differently by
// case, nothing after a cancel (also not on the next opening), and several
// files from one opening of "Add Files…". The keyboard then is back on the
// button that opened it.
TEST_F(PickersTest, EachPickerReturnsExactlyWhatItShowsAsChosen)
{
    ASSERT_TRUE(bus.isRunning());
    makePlaces();
    const QString homePath = TestEnvironment::home();
    const QString places = homePath + QStringLiteral("/Places");
    for (const Picker &picker : pickers) {
        for (const Hands hands : {Hands{false}, Hands{true}}) {
            SCOPED_TRACE(std::string(picker.screen) + " " + picker.button + (hands.keys ? " by keys" : " by mouse"));
            WarningCollector warnings;
            PickerScreen shown(picker);
            ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
            QQuickWindow *window = shown.window;
            QObject *vm = shown.vm;
            QQuickItem *opener = shown.opener;
            const QList<QUrl> before = picker.held(vm);

            // One opening: go to home, highlight, then accept or cancel.
            const auto pick = [&](const QStringList &names, QDialogButtonBox::ButtonRole role,
                                  const QString &inside = {}) {
                opener->forceActiveFocus(Qt::TabFocusReason);
                if (hands.keys)
                    QTest::keyClick(window, Qt::Key_Space);
                else
                    click(window, opener);
                QFileDialog *dialog = waitForDialog();
                ASSERT_TRUE(dialog);
                if (canonical(dialog->directory().absolutePath()) == canonical(homePath)) {
                    ASSERT_NO_FATAL_FAILURE(hands.enter(dialog, QStringLiteral("Places")));
                } else {
                    ASSERT_NO_FATAL_FAILURE(hands.goUpTo(dialog, places));
                }
                if (!inside.isEmpty()) {
                    ASSERT_NO_FATAL_FAILURE(hands.enter(dialog, inside));
                }
                ASSERT_NO_FATAL_FAILURE(hands.highlight(dialog, names));
                ASSERT_NO_FATAL_FAILURE(hands.finish(dialog, role));
                EXPECT_TRUE(focusIsOn(window, opener))
                    << (window->activeFocusItem() ? qPrintable(window->activeFocusItem()->objectName()) : "nothing");
            };
            const auto expectHeld = [&](const QList<QUrl> &picked) {
                const QList<QUrl> wanted = picker.adds ? before + picked : picked;
                EXPECT_TRUE(waitUntil([&] { return picker.held(vm) == wanted; }))
                    << QUrl::toStringList(picker.held(vm)).join(QLatin1Char(' ')).toStdString();
            };

            if (picker.folders) {
                const QString alpha = places + QStringLiteral("/alpha");
                const QString beta = places + QStringLiteral("/beta");
                ASSERT_NO_FATAL_FAILURE(pick({QStringLiteral("alpha")}, QDialogButtonBox::AcceptRole));
                expectHeld({url(alpha)});
                ASSERT_NO_FATAL_FAILURE(pick({QStringLiteral("Zulu")}, QDialogButtonBox::RejectRole));
                expectHeld({url(alpha)});
                ASSERT_NO_FATAL_FAILURE(pick({QStringLiteral("beta")}, QDialogButtonBox::AcceptRole));
                expectHeld(picker.adds ? QList<QUrl>{url(alpha), url(beta)} : QList<QUrl>{url(beta)});
            } else {
                const QString files = places + QStringLiteral("/Files/");
                ASSERT_NO_FATAL_FAILURE(
                    pick({QStringLiteral("d.txt")}, QDialogButtonBox::RejectRole, QStringLiteral("Files")));
                expectHeld({});
                // Three files from one opening; by keys they follow each other.
                const QStringList three = hands.keys ? QStringList{QStringLiteral("B.txt"), QStringLiteral("c.txt"),
                                                                   QStringLiteral("d.txt")}
                                                     : QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"),
                                                                   QStringLiteral("d.txt")};
                ASSERT_NO_FATAL_FAILURE(pick(three, QDialogButtonBox::AcceptRole, QStringLiteral("Files")));
                // Qt's dialog took the keys: the button they come back to reads the note.
                EXPECT_TRUE(waitUntil([&] { return addedNoteHeard(shown.scene.root, opener) == NoteHeard::HandedOn; }));
                QList<QUrl> picked;
                for (const QString &name : three)
                    picked.append(url(files + name));
                // The dialog hands the files back in its own order.
                QList<QUrl> held = picker.held(vm);
                std::sort(held.begin(), held.end());
                std::sort(picked.begin(), picked.end());
                EXPECT_EQ(held, picked);
            }
            WorkerPools::scans()->waitForDone();
            EXPECT_EQ(ownWarnings(warnings), QStringList());
        }
    }
}

// A folder typed in the name field, read from the folder shown, is the
// folder each folder picker hands back, by Return in the field and by the
// Choose button: "../Zulu" typed in Places/beta is Places/Zulu, not Places
// (which the dialog also highlights, unseen, on the way there).
TEST_F(PickersTest, ATypedFolderIsTheFolderReturned)
{
    ASSERT_TRUE(bus.isRunning());
    makePlaces();
    const QString beta = TestEnvironment::home() + QStringLiteral("/Places/beta");
    const QString zulu = TestEnvironment::home() + QStringLiteral("/Places/Zulu");
    // The screens that keep a folder open the picker there; the shredder's
    // is walked to it.
    const struct {
        const Picker &picker;
        const char *folder;
    } choosers[] = {{pickers[3], "root"}, {pickers[2], "scanRoot"}, {pickers[1], nullptr}};
    for (const auto &chooser : choosers) {
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(std::string(chooser.picker.screen) + (byButton ? " by the Choose button" : " by Return"));
            WarningCollector warnings;
            PickerScreen shown(chooser.picker);
            ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
            if (chooser.folder)
                shown.vm->setProperty(chooser.folder, url(beta));
            const QList<QUrl> before = chooser.picker.held(shown.vm);
            shown.opener->forceActiveFocus(Qt::TabFocusReason);
            click(shown.window, shown.opener);
            QFileDialog *dialog = waitForDialog();
            ASSERT_TRUE(dialog);
            if (!chooser.folder) {
                ASSERT_NO_FATAL_FAILURE(Hands{}.enter(dialog, QStringLiteral("Places")));
                ASSERT_NO_FATAL_FAILURE(Hands{}.enter(dialog, QStringLiteral("beta")));
            }
            ASSERT_EQ(canonical(dialog->directory().absolutePath()), canonical(beta));

            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(field);
            ASSERT_TRUE(tabTo(field));
            QTest::keyClicks(field, QStringLiteral("../Zulu"));
            if (byButton) {
                QPushButton *choose = dialogButton(dialog, QDialogButtonBox::AcceptRole);
                ASSERT_TRUE(choose);
                ASSERT_TRUE(waitUntil([&] { return choose->isEnabled(); }));
                QTest::mouseClick(choose, Qt::LeftButton);
            } else {
                press(Qt::Key_Return);
            }
            ASSERT_TRUE(waitUntil([] { return shownDialog() == nullptr; }));
            const QList<QUrl> wanted = chooser.picker.adds ? before + QList<QUrl>{url(zulu)} : QList<QUrl>{url(zulu)};
            EXPECT_TRUE(waitUntil([&] { return chooser.picker.held(shown.vm) == wanted; }))
                << QUrl::toStringList(chooser.picker.held(shown.vm)).join(QLatin1Char(' ')).toStdString();
            WorkerPools::scans()->waitForDone();
            EXPECT_EQ(ownWarnings(warnings), QStringList());
        }
    }
}

// Qt's dialog reads in every theme (the app's palette, not the platform's),
// opens where the screen says (home for a fresh shredder), and speaks the
// interface's language.
TEST_F(PickersTest, TheFallbackDialogFollowsThemeHomeAndLanguage)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        const QPalette colours = Theme::controlPalette(palette);
        Scene scene = showScreen(QStringLiteral("ShredderView.qml"), {}, 1040, 720);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        click(scene.window.get(), findNamed(scene.root, QStringLiteral("addFolderButton")));
        QFileDialog *dialog = waitForDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(TestEnvironment::home()));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QAbstractItemView *view = entries(dialog);
        ASSERT_TRUE(view);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText,
                                               QPalette::Button, QPalette::ButtonText, QPalette::Highlight,
                                               QPalette::HighlightedText}) {
            EXPECT_EQ(view->palette().color(QPalette::Active, role), colours.color(QPalette::Active, role)) << role;
        }
        EXPECT_GE(Theme::contrast(view->palette().color(QPalette::Text), view->palette().color(QPalette::Base)), 4.5);
        QDir().mkpath(QStringLiteral(NIMBRAL_SCREENSHOT_DIR));
        dialog->grab().save(QStringLiteral(NIMBRAL_SCREENSHOT_DIR "/picker-%1.png").arg(palette.id));
        dialog->reject();
    }
    Theme::setCurrent(AppPalette::aqua());

    QtTranslations texts;
    ASSERT_TRUE(texts.apply(QStringLiteral("es")));
    Scene scene = showScreen(QStringLiteral("DuplicatesView.qml"), {}, 1040, 720);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    click(scene.window.get(), findNamed(scene.root, QStringLiteral("changeFolderButton")));
    QFileDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialogButton(dialog, QDialogButtonBox::RejectRole)->text(), QStringLiteral("Cancelar"));
    dialog->reject();
    texts.apply(QStringLiteral("en"));
}

// Where a desktop portal answers, each picker asks the desktop's own chooser
// (folders or files, several files for the shredder, opening where the
// screen says) and takes exactly the places it answers with; a cancelled or
// unusable answer changes nothing.
TEST_F(PickersTest, ThePortalIsAskedFirstAndItsAnswerTaken)
{
    ASSERT_TRUE(bus.isRunning());
    makePlaces();
    FakeFileChooserPortal portal;
    ASSERT_TRUE(portal.registerOn(bus.connect(QStringLiteral("portal"))));
    const QString homePath = TestEnvironment::home();
    const QString alpha = homePath + QStringLiteral("/Places/alpha");
    const QString zulu = homePath + QStringLiteral("/Places/Zulu");
    const QStringList files{homePath + QStringLiteral("/Places/Files/a.txt"),
                            homePath + QStringLiteral("/Places/Files/B.txt"),
                            homePath + QStringLiteral("/Places/Files/c.txt")};
    QList<QUrl> fileUrls;
    for (const QString &file : files)
        fileUrls.append(url(file));
    for (const Picker &picker : pickers) {
        SCOPED_TRACE(std::string(picker.screen) + " " + picker.button);
        WarningCollector warnings;
        PickerScreen shown(picker);
        ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
        const QList<QUrl> before = picker.held(shown.vm);

        const struct {
            const char *name;
            uint response;
            QStringList uris;
            QList<QUrl> arrives; // empty: nothing changes
        } answers[] = {
            {"cancelled", 1, {url(zulu).toString()}, {}},
            {"ended otherwise", 2, {url(zulu).toString()}, {}},
            {"not a place on this machine", 0, {QStringLiteral("https://example.com/alpha")}, {}},
            // A NUL byte would end the name at "alpha" or "a.txt", a place the list would not show.
            {"a name no file can have", 0,
             {(picker.folders ? url(alpha) : fileUrls.first()).toString() + QStringLiteral("%00.tmp")}, {}},
            {"chosen", 0,
             picker.folders ? QStringList{url(alpha).toString()} : QUrl::toStringList(fileUrls),
             picker.folders ? QList<QUrl>{url(alpha)} : fileUrls},
        };
        for (const auto &answer : answers) {
            SCOPED_TRACE(answer.name);
            const qsizetype asked = portal.requests().size();
            portal.answer(answer.response, answer.uris);
            shown.opener->forceActiveFocus(Qt::TabFocusReason);
            click(shown.window, shown.opener);
            ASSERT_TRUE(waitUntil([&] { return portal.requests().size() == asked + 1; }));
            const FakeFileChooserPortal::Request &request = portal.requests().constLast();
            EXPECT_EQ(request.options.value(QStringLiteral("directory")).toBool(), picker.folders);
            EXPECT_EQ(request.options.value(QStringLiteral("multiple")).toBool(), !picker.folders);
            EXPECT_EQ(request.options.value(QStringLiteral("modal")).toBool(), true);
            EXPECT_EQ(request.options.value(QStringLiteral("accept_label")).toString(),
                      QLatin1String(picker.adds ? "Add" : "Choose"));
            EXPECT_FALSE(request.options.value(QStringLiteral("handle_token")).toString().isEmpty());
            // On X11 the desktop's chooser sits over the window that asked.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                EXPECT_EQ(request.parentWindow, QStringLiteral("x11:") + QString::number(shown.window->winId(), 16));
            }
            const QByteArray folder = request.options.value(QStringLiteral("current_folder")).toByteArray();
            EXPECT_TRUE(folder.endsWith('\0'));
            EXPECT_EQ(canonical(QFile::decodeName(folder.chopped(1))), canonical(homePath));
            const QList<QUrl> wanted = answer.arrives.isEmpty() ? before
                                       : picker.adds            ? before + answer.arrives
                                                                : answer.arrives;
            EXPECT_TRUE(waitUntil([&] { return choosersClosed(shown.scene.root) && picker.held(shown.vm) == wanted; }))
                << QUrl::toStringList(picker.held(shown.vm)).join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(focusIsOn(shown.window, shown.opener));
            // The desktop's chooser answered: Qt's own never showed.
            EXPECT_EQ(shownDialog(), nullptr);
            // It answered without a window, the keys never left the button: the note is said.
            if (picker.adds && !answer.arrives.isEmpty()) {
                EXPECT_TRUE(waitUntil(
                    [&] { return addedNoteHeard(shown.scene.root, shown.opener) == NoteHeard::Said; }));
            }
        }
        WorkerPools::scans()->waitForDone();
        EXPECT_EQ(ownWarnings(warnings), QStringList());
    }
}

// Takes every call and never replies: a call to it ends by its own timeout.
class SilentObject : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

// A portal slow to start or to show its chooser is still showing one: the
// picker waits for it, longer than any call on the bus waits by default,
// takes its answer when it comes, and opens no chooser of its own beside it.
TEST_F(PickersTest, ASlowPortalIsWaitedForAndNoSecondChooserOpens)
{
    ASSERT_TRUE(bus.isRunning());
    makePlaces();
    FakeFileChooserPortal portal;
    ASSERT_TRUE(portal.registerOn(bus.connect(QStringLiteral("portal"))));
    SilentObject silent;
    QDBusConnection silentBus = bus.connect(QStringLiteral("silent"));
    ASSERT_TRUE(silentBus.registerVirtualObject(QStringLiteral("/silent"), &silent));

    const Picker &picker = pickers[0];
    WarningCollector warnings;
    PickerScreen shown(picker);
    ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
    const QList<QUrl> before = picker.held(shown.vm);
    const QUrl chosen = url(TestEnvironment::home() + QStringLiteral("/Places/Files/a.txt"));
    portal.answer(0, {chosen.toString()});
    portal.setPace(FakeFileChooserPortal::Pace::Held);
    shown.opener->forceActiveFocus(Qt::TabFocusReason);
    click(shown.window, shown.opener);
    ASSERT_TRUE(waitUntil([&] { return portal.held() == 1; }));

    // The portal holds its reply until a call sent after the chooser's, with
    // the bus's default timeout, has given up on its own silent callee.
    const QDBusPendingCall probe = FileChooser::portalBus().asyncCall(QDBusMessage::createMethodCall(
        silentBus.baseService(), QStringLiteral("/silent"), QStringLiteral("org.nimbral.Silent"),
        QStringLiteral("Wait")));
    ASSERT_TRUE(waitUntil([&] { return probe.isFinished() || shownDialog(); }));
    EXPECT_EQ(shownDialog(), nullptr) << "a second chooser opened while the portal was slow";
    ASSERT_TRUE(probe.isError());
    EXPECT_EQ(probe.error().type(), QDBusError::NoReply) << probe.error().message().toStdString();

    portal.release();
    const QList<QUrl> wanted = before + QList<QUrl>{chosen};
    EXPECT_TRUE(waitUntil([&] { return choosersClosed(shown.scene.root) && picker.held(shown.vm) == wanted; }))
        << QUrl::toStringList(picker.held(shown.vm)).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(focusIsOn(shown.window, shown.opener));
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(portal.requests().size(), 1);
    WorkerPools::scans()->waitForDone();
    EXPECT_EQ(ownWarnings(warnings), QStringList());
}

// Where no portal answers, Qt's own dialog is the chooser, opened once: no
// portal on the bus, one without a file chooser, and one that leaves the bus
// before it replies or while its chooser is open (no answer will come).
TEST_F(PickersTest, WhereNoPortalAnswersQtsOwnDialogOpensOnce)
{
    ASSERT_TRUE(bus.isRunning());
    enum class Portal { None, WithoutAChooser, LeavesBeforeReplying, LeavesWithItsChooserOpen };
    const struct {
        const char *name;
        Portal portal;
    } cases[] = {
        {"no portal", Portal::None},
        {"a portal without a file chooser", Portal::WithoutAChooser},
        {"a portal that leaves before replying", Portal::LeavesBeforeReplying},
        {"a portal that leaves with its chooser open", Portal::LeavesWithItsChooserOpen},
    };
    const Picker &picker = pickers[2];
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCollector warnings;
        PickerScreen shown(picker);
        ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
        // Each case's portal on a connection of its own, gone with the case.
        const QString connection = QStringLiteral("portal-%1").arg(++round);
        const auto gone = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
        FakeFileChooserPortal portal;
        if (c.portal == Portal::WithoutAChooser) {
            ASSERT_TRUE(bus.connect(connection).registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        } else if (c.portal != Portal::None) {
            ASSERT_TRUE(portal.registerOn(bus.connect(connection)));
            portal.setPace(c.portal == Portal::LeavesBeforeReplying ? FakeFileChooserPortal::Pace::Held
                                                                     : FakeFileChooserPortal::Pace::Open);
        }
        shown.opener->forceActiveFocus(Qt::TabFocusReason);
        click(shown.window, shown.opener);
        if (c.portal == Portal::LeavesBeforeReplying || c.portal == Portal::LeavesWithItsChooserOpen) {
            ASSERT_TRUE(waitUntil([&] { return portal.requests().size() == 1; }));
            portal.leave();
        }
        QFileDialog *dialog = waitForDialog();
        ASSERT_TRUE(dialog) << "no chooser opened";
        const auto topLevels = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(topLevels.cbegin(), topLevels.cend(),
                                [](QWidget *w) { return qobject_cast<QFileDialog *>(w) && w->isVisible(); }),
                  1);
        dialog->reject();
        EXPECT_TRUE(waitUntil([&] { return choosersClosed(shown.scene.root) && !shownDialog(); }));
        EXPECT_TRUE(focusIsOn(shown.window, shown.opener));
        EXPECT_EQ(ownWarnings(warnings), QStringList());
    }
}

// Each chooser is titled by what it is for, and its button says what it
// does, in the interface's language: on Qt's own dialog and on the desktop's
// chooser. When it closes, the keyboard is back on the button that opened
// it, also when a screen reader pressed that button where it was, without
// giving it the keyboard.
TEST_F(PickersTest, EachChooserIsTitledByItsPurposeAndGivesTheKeysBackToItsButton)
{
    ASSERT_TRUE(bus.isRunning());
    const struct {
        AppLanguage language;
        const char *titles[4]; // in the order of `pickers`
        const char *accept[4];
    } languages[] = {
        {AppLanguage::en,
         {"Add Files to Shred", "Add a Folder to Shred", "Choose a Folder to Scan for Duplicates", "Choose a Folder to Map"},
         {"Add", "Add", "Choose", "Choose"}},
        {AppLanguage::es,
         {"Añadir archivos para triturar", "Añadir una carpeta para triturar",
          "Elegir una carpeta donde buscar duplicados", "Elegir una carpeta para el mapa"},
         {"Añadir", "Añadir", "Elegir", "Elegir"}},
    };
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    FakeFileChooserPortal portal;
    for (const bool desktops : {false, true}) {
        if (desktops) {
            ASSERT_TRUE(portal.registerOn(bus.connect(QStringLiteral("portal"))));
        }
        for (const auto &language : languages) {
            Localizer::shared().set(language.language);
            for (std::size_t i = 0; i < std::size(pickers); ++i) {
                const Picker &picker = pickers[i];
                const QString title = QString::fromUtf8(language.titles[i]);
                const QString accept = QString::fromUtf8(language.accept[i]);
                SCOPED_TRACE(std::string(picker.button) + " " + title.toStdString()
                             + (desktops ? " on the desktop's chooser" : " on Qt's dialog"));
                WarningCollector warnings;
                PickerScreen shown(picker);
                ASSERT_TRUE(shown.opener) << shown.scene.errors.toStdString();
                // A reader presses the button; the keyboard is elsewhere.
                shown.window->contentItem()->forceActiveFocus();
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(shown.opener);
                ASSERT_TRUE(button && button->actionInterface());
                const qsizetype asked = portal.requests().size();
                if (desktops)
                    portal.answer(1, {});
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                if (desktops) {
                    ASSERT_TRUE(waitUntil([&] { return portal.requests().size() == asked + 1; }));
                    EXPECT_EQ(portal.requests().constLast().title, title);
                    EXPECT_EQ(portal.requests().constLast().options.value(QStringLiteral("accept_label")).toString(),
                              accept);
                } else {
                    QFileDialog *dialog = waitForDialog();
                    ASSERT_TRUE(dialog);
                    EXPECT_EQ(dialog->windowTitle(), title);
                    EXPECT_EQ(dialogButton(dialog, QDialogButtonBox::AcceptRole)->text(), accept);
                    dialog->reject();
                }
                EXPECT_TRUE(waitUntil([&] { return choosersClosed(shown.scene.root); }));
                EXPECT_TRUE(focusIsOn(shown.window, shown.opener))
                    << (shown.window->activeFocusItem() ? qPrintable(shown.window->activeFocusItem()->objectName())
                                                        : "nothing");
                EXPECT_EQ(ownWarnings(warnings), QStringList());
            }
        }
    }
}

// What a chooser hands on: local places only, and only names a file can
// have; a URL that decodes to a NUL byte would name a shorter path than the
// one shown.
TEST(FileChooserTest, OnlyLocalPlacesWithPossibleNamesAreHandedOn)
{
    const struct {
        const char *uri;
        bool handedOn;
    } cases[] = {
        {"file:///home/u/Documents/secret.txt", true},
        {"file:///home/u/My%20Disk/a%20b.txt", true},
        {"file:///home/u/Documents/secret.txt%00.tmp", false},
        {"file:///home/u/Documents%00/secret.txt", false},
        {"file:///home/u/%00", false},
        {"https://example.com/secret.txt", false},
        {"file:relative/secret.txt", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const QUrl given(QString::fromUtf8(c.uri));
        EXPECT_EQ(FileChooser::localPlace(given), c.handedOn ? given : QUrl()) << c.uri;
    }
}

} // namespace
} // namespace Nimbral
