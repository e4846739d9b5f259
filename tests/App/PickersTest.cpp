#include "AppPalette.h"
#include "DiskMapModel.h"
#include "DuplicatesViewModel.h"
#include "FixtureTree.h"
#include "PickerSupport.h"
#include "QmlTestHarness.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"
#include "Theme.h"
#include "WaitUntil.h"

#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Clicks an item in the middle, as a person would.
void click(QQuickWindow *window, QQuickItem *item)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The picker's own path field (Ctrl+L), the path typed key by key, Return.
void typePath(QQuickWindow *window, const QString &path)
{
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    for (const QChar ch : path)
        QTest::keyClick(window, ch.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
}

// The shown button with that label anywhere in the window (the pickers live
// in the window's overlay, outside the screen's own items).
QQuickItem *buttonLabelled(QQuickItem *root, const QString &label)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickAbstractButton") && root->property("text").toString() == label)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = buttonLabelled(child, label))
            return found;
    }
    return nullptr;
}

QQuickItem *acceptButton(QQuickWindow *window, const QString &label)
{
    return buttonLabelled(window->contentItem(), label);
}

class PickersTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        WorkerPools::scans()->waitForDone();
        PickerSupport::setProbeSource(probe);
    }

    FixtureTree home{TestEnvironment::home()};
    const QByteArray probe = PickerSupport::probeSource();
};

TEST_F(PickersTest, EachPickerTakesAPathTypedByKeys)
{
    const QString file = home.file(QStringLiteral("Picked/only/secret.txt"), 100);
    const QString folder = home.dir(QStringLiteral("Picked/only"));
    const QString parent = home.path(QStringLiteral("Picked"));

    struct Case {
        const char *screen;
        const char *button;
        // Types the choice into the open picker and takes it.
        std::function<void(QQuickWindow *)> choose;
        // Whether the chosen path arrived in the view model.
        std::function<bool(QObject *)> arrived;
    };
    // A folder picker selects the first folder inside the one it shows: the
    // parent is typed, then its accept button is pressed by keys.
    const auto chooseFolder = [&](const QString &label) {
        return [&, label](QQuickWindow *window) {
            typePath(window, parent);
            // Qt shows the path field again after taking a folder: Tab leaves it.
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *accept = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (accept = acceptButton(window, label)) && accept->isEnabled(); }));
            accept->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Space);
        };
    };
    const Case cases[] = {
        {"ShredderView.qml", "addFilesButton", [&](QQuickWindow *window) { typePath(window, file); },
         [&](QObject *vm) {
             const auto *model = qobject_cast<ShredderModel *>(vm);
             return model->count() == 1 && model->files().at(0).url == QUrl::fromLocalFile(file);
         }},
        {"ShredderView.qml", "addFolderButton", chooseFolder(QStringLiteral("Add")),
         [&](QObject *vm) {
             const auto *model = qobject_cast<ShredderModel *>(vm);
             return model->count() == 1 && model->files().at(0).url == QUrl::fromLocalFile(folder);
         }},
        {"DuplicatesView.qml", "changeFolderButton", chooseFolder(QStringLiteral("Choose")),
         [&](QObject *vm) { return qobject_cast<DuplicatesViewModel *>(vm)->scanRoot() == QUrl::fromLocalFile(folder); }},
        {"DiskMapView.qml", "chooseFolderButton", chooseFolder(QStringLiteral("Choose")),
         [&](QObject *vm) { return qobject_cast<DiskMapModel *>(vm)->root() == QUrl::fromLocalFile(folder); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.button);
        WarningCollector warnings;
        Scene scene = showScreen(QString::fromLatin1(c.screen), {}, 1040, 720);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        window->requestActivate();
        QObject *vm = scene.root->property("vm").value<QObject *>();
        ASSERT_TRUE(vm);
        QQuickItem *opener = findNamed(scene.root, QString::fromLatin1(c.button));
        click(window, opener);
        c.choose(window);
        EXPECT_TRUE(waitUntil([&] { return c.arrived(vm); }));
        // The keyboard is back on the control that opened the picker.
        EXPECT_TRUE(waitUntil([&] {
            for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
                if (item == opener)
                    return true;
            return false;
        })) << (window->activeFocusItem() ? qPrintable(window->activeFocusItem()->objectName()) : "nothing");
        QQuickItem *notice = findNamed(window->contentItem(), QStringLiteral("pickerNotice"));
        EXPECT_FALSE(notice && notice->isVisible());
        WorkerPools::scans()->waitForDone();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

QQuickItem *firstInheriting(QQuickItem *root, const char *className)
{
    if (!root)
        return nullptr;
    if (root->inherits(className))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = firstInheriting(child, className))
            return found;
    }
    return nullptr;
}

// Qt draws the pickers' path bar white whatever the palette, under path
// buttons in the window's text colour: the bar must read in every theme, and
// the shredder's pickers open at home, never where the process started.
TEST_F(PickersTest, PickersReadInEveryThemeAndOpenAtHome)
{
    home.dir(QStringLiteral("Documents"));
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        const QPalette colours = Theme::controlPalette(palette);
        WarningCollector warnings;
        Scene scene = showScreen(QStringLiteral("ShredderView.qml"), {}, 1040, 720);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        Theme::applyControlPalette(window, palette);
        click(window, findNamed(scene.root, QStringLiteral("addFolderButton")));
        QQuickItem *bar = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            bar = firstInheriting(window->contentItem(), "QQuickFolderBreadcrumbBar");
            return bar && bar->isVisible() && bar->width() > 0;
        }));
        const auto *background = bar->property("background").value<QQuickItem *>();
        ASSERT_TRUE(background);
        const QImage image = grab(window, QStringLiteral("picker-%1.png").arg(palette.id));
        const QPointF inside = background->mapToScene(QPointF(background->width() - 12, background->height() / 2));
        const QColor drawn = image.pixelColor(inside.toPoint());
        EXPECT_GE(Theme::contrast(colours.color(QPalette::WindowText), drawn), 4.5) << drawn.name().toStdString();
        QObject *dialog = nullptr;
        for (QObject *object : scene.root->findChildren<QObject *>()) {
            if (object->inherits("QQuickFolderDialog"))
                dialog = object;
        }
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(TestEnvironment::home()));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

TEST_F(PickersTest, APickerThatCannotLoadIsANoticeNotACrash)
{
    // As on a machine without the module the pickers list folders with.
    PickerSupport::setProbeSource("import QtQuick\nimport Qt.labs.nosuchmodule\nItem {}\n");
    for (const char *button : {"addFilesButton", "addFolderButton"}) {
        SCOPED_TRACE(button);
        Scene scene = showScreen(QStringLiteral("ShredderView.qml"), {}, 1040, 720);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        click(scene.window.get(), findNamed(scene.root, QString::fromLatin1(button)));
        QQuickItem *message = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            message = findNamed(scene.window->contentItem(), QStringLiteral("pickerNoticeMessage"));
            return message && message->isVisible();
        }));
        EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("qml6-module-qt-labs-folderlistmodel")));
        grab(scene.window.get(), QStringLiteral("pickers-unavailable.png"));
    }
}

} // namespace
} // namespace Nimbral
