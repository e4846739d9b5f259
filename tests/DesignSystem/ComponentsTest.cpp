/*
 * Tests for the shared QML components, checked by what they draw and how they lay out. Each test
 * builds a scene from a QML snippet or a module file through the test harness, then reads item
 * geometry and properties or grabs the window and samples its pixels. A WarningCollector opened at
 * the start of most tests gathers every QML warning, and the test fails unless none arrived. The
 * current theme is process-wide state: tests that walk every palette set it per palette and put
 * aqua back at the end. The helpers convert clock angles to pixels, count lit pixels under an item
 * and sample the colour behind an item.
 */
#include "QmlTestHarness.h"
#include "Support/Localizer.h"
#include "SparklineCanvas.h"
#include "Theme.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Files that build whole windows or need the running shell are loaded by
// the shell's own tests.
bool isShellFile(const QUrl &url)
{
    // Matched on the bare file name, so a file with either name is skipped wherever it sits in the
    // module.
    static const QStringList shell{QStringLiteral("Main.qml"), QStringLiteral("MenuBarPanel.qml")};
    return shell.contains(url.fileName());
}

// A sub-view takes its screen's view model as a required property; loaded on
// its own, it is given a fresh one of that type.
QVariantMap requiredViewModels(QQmlEngine *engine, const QUrl &url, std::vector<std::unique_ptr<QObject>> &made)
{
    // MultilineOption lets ^ and $ match per line, so only a line that is exactly four spaces of
    // indent and a declaration of a required property whose type ends in "Model" counts; the first
    // capture is the type, the second the property name.
    static const QRegularExpression declared(QStringLiteral(R"(^    required property (\w+Model) (\w+)$)"),
                                             QRegularExpression::MultilineOption);
    // The file is read from the resource system by putting ':' before the URL path; if it cannot
    // be opened, the component is created with no initial properties at all.
    QFile file(QLatin1Char(':') + url.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVariantMap properties;
    for (const QRegularExpressionMatch &m : declared.globalMatch(QString::fromUtf8(file.readAll()))) {
        // For each declaration, a one-line document "import Nimbral" plus "Type {}" is compiled
        // and instantiated, so the view model is built only if the module exports that type.
        QQmlComponent maker(engine);
        maker.setData(QStringLiteral("import Nimbral\n%1 {}\n").arg(m.captured(1)).toUtf8(), QUrl());
        // The made object is owned by the caller's vector, which keeps it alive as long as the
        // loaded view uses it; a failed create stores a null pointer, and the property is then set
        // to null.
        made.emplace_back(maker.create());
        properties.insert(m.captured(2), QVariant::fromValue(made.back().get()));
    }
    return properties;
}

// Every module file except the shell's must create without errors and without a single warning,
// with required view models supplied where the file declares them.
TEST(ComponentsTest, EveryModuleFileLoadsWithoutWarnings)
{
    WarningCollector warnings;
    auto engine = makeEngine();
    const QList<QUrl> files = moduleQmlFiles();
    // More than ten files shows that the module listing works; an empty list would let the loop
    // pass without checking anything.
    ASSERT_GT(files.size(), 10);
    for (const QUrl &url : files) {
        if (isShellFile(url))
            continue;
        // Declared before the object, so it is destroyed after it: the view goes first, then the
        // view models it referred to.
        std::vector<std::unique_ptr<QObject>> viewModels;
        QQmlComponent component(engine.get(), url);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties(requiredViewModels(engine.get(), url, viewModels)));
        EXPECT_TRUE(object) << url.toString().toStdString() << ": " << component.errorString().toStdString();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ComponentsTest, EveryTextKeyTheViewsNameIsInBothTables)
{
    // A key missing from a table shows on screen as the bare key.
    static const QRegularExpression named(
        QStringLiteral(R"re(Localizer\.(?:L|format|countedKey)\(\s*"([^"]+)"\s*[,)])re"));
    // Both tables must exist; a missing language fails here rather than crashing at the lookups
    // below.
    const Localizer::Table *en = Localizer::table(QStringLiteral("en"));
    const Localizer::Table *es = Localizer::table(QStringLiteral("es"));
    ASSERT_TRUE(en && es);
    QSet<QString> keys;
    for (const QUrl &url : moduleQmlFiles()) {
        QFile file(QLatin1Char(':') + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        // Each key named in a Localizer call (L, format or countedKey with a quoted first
        // argument) must be in both tables; a key built at run time is not matched and so not
        // checked.
        for (const QRegularExpressionMatch &m : named.globalMatch(QString::fromUtf8(file.readAll()))) {
            keys.insert(m.captured(1));
            EXPECT_TRUE(en->contains(m.captured(1))) << url.fileName().toStdString() << ": " << m.captured(1).toStdString();
            EXPECT_TRUE(es->contains(m.captured(1))) << url.fileName().toStdString() << ": " << m.captured(1).toStdString();
        }
    }
    // Proves the pattern still matches real calls: a known key must have been found, otherwise a
    // pattern that matched nothing would pass every file.
    EXPECT_TRUE(keys.contains(QStringLiteral("reclaim.selected"))) << "the views' keys are read";
}

TEST(ComponentsTest, ScreenLoadsOverTheBackgroundWithItsInitialProperties)
{
    WarningCollector warnings;
    // The property given at creation must reach the root, and the root must take the full 640 by
    // 480 of the window.
    Scene scene = showScreen(QStringLiteral("HelpView.qml"), {{QStringLiteral("objectName"), QStringLiteral("given")}}, 640, 480);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    EXPECT_EQ(scene.root->objectName(), QStringLiteral("given"));
    EXPECT_EQ(scene.root->size(), QSizeF(640, 480));
    EXPECT_FALSE(grab(scene.window.get()).isNull());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Subtracting 90 degrees turns a clock angle into the usual one from 3 o'clock; since y grows
// downward, a growing angle then runs clockwise. For example, 0 gives a = -90 degrees, the point
// straight above the centre, and 90 gives a = 0, the point to its right. Coordinates are truncated
// to whole pixels.
QColor pixelAt(const QImage &image, double angleDegrees, double radius, QPointF centre)
{
    // Angle clockwise from 12 o'clock.
    const double a = (angleDegrees - 90) * std::numbers::pi / 180;
    return image.pixelColor(QPoint(int(centre.x() + radius * std::cos(a)), int(centre.y() + radius * std::sin(a))));
}

// Strongly red: red above 180 and both other channels below 90, which tolerates antialiasing and
// blending at the sample.
bool isRed(const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

TEST(ComponentsTest, ProgressRingGrowsClockwiseFromTwelve)
{
    const struct {
        double progress;
        bool at45, at135, at225, at315;
    } cases[] = {
        {0, false, false, false, false},
        {0.25, true, false, false, false},
        {0.7, true, true, true, false},
        {1.5, true, true, true, true},
        {-1, false, false, false, false},
    };
    for (const auto &c : cases) {
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral("ProgressRing { width: 100; height: 100; lineWidth: 10; "
                                                 "trackOpacity: 0; colors: ['red'] ; progress: %1 }")
                                      .arg(c.progress),
                                  100, 100);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QImage image = grab(scene.window.get());
        // The centre and radius are scaled to device pixels, since the grabbed image is in them;
        // 45 is 5 points in from the edge of the 100-point item, the middle of its 10-point line.
        const QPointF centre(50 * image.devicePixelRatio(), 50 * image.devicePixelRatio());
        const double r = 45 * image.devicePixelRatio();
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(isRed(pixelAt(image, 45, r, centre)), c.at45);
        EXPECT_EQ(isRed(pixelAt(image, 135, r, centre)), c.at135);
        EXPECT_EQ(isRed(pixelAt(image, 225, r, centre)), c.at225);
        EXPECT_EQ(isRed(pixelAt(image, 315, r, centre)), c.at315);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// A fill of 200 times the fraction clamped to 0 to 1: 0.5 gives 100, -1 gives 0 and 2 gives the
// full 200; the bar is as tall as barHeight, and its second child is the fill.
TEST(ComponentsTest, UsageBarFillsItsClampedFraction)
{
    const struct {
        double fraction;
        double width;
    } cases[] = {{0.5, 100}, {-1, 0}, {2, 200}, {0, 0}, {1, 200}};
    for (const auto &c : cases) {
        Scene scene = showSnippet(
            QStringLiteral("UsageBar { width: 200; fraction: %1; color: 'red'; barHeight: 5 }").arg(c.fraction), 200,
            20);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        EXPECT_DOUBLE_EQ(scene.root->height(), 5);
        const auto children = scene.root->childItems();
        ASSERT_EQ(children.size(), 2);
        EXPECT_DOUBLE_EQ(children.at(1)->width(), c.width) << c.fraction;
    }
}

// Fewer than two values draw nothing. Otherwise value i sits at x = i * width / (count - 1) and y
// = height * (1 - v), with v clamped to 0 to 1 rather than scaled to the data.
TEST(ComponentsTest, SparklinePlacesValuesEdgeToEdgeOnAFixedScale)
{
    EXPECT_TRUE(SparklineCanvas::linePath({0.5}, 100, 50).isEmpty());
    EXPECT_TRUE(SparklineCanvas::linePath({}, 100, 50).isEmpty());
    const QPainterPath two = SparklineCanvas::linePath({0, 1}, 100, 50);
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_EQ(QPointF(two.elementAt(0)), QPointF(0, 50));
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(100, 0));
    // With width 100 and height 40: -3 clamps to 0 and lands at (0, 40); 0.25 lands at (50, 40 *
    // 0.75 = 30); 7 clamps to 1 and lands at (100, 0).
    const QPainterPath clamped = SparklineCanvas::linePath({-3, 0.25, 7}, 100, 40);
    EXPECT_EQ(QPointF(clamped.elementAt(0)), QPointF(0, 40));
    EXPECT_EQ(QPointF(clamped.elementAt(1)), QPointF(50, 30));
    EXPECT_EQ(QPointF(clamped.elementAt(2)), QPointF(100, 0));
    // Sixty values over 590 points are 590 / 59 = 10 apart, the last at exactly 590; 0.1 on a
    // height of 10 sits at y = 9.
    QList<double> sixty(60, 0.1);
    const QPainterPath full = SparklineCanvas::linePath(sixty, 590, 10);
    EXPECT_DOUBLE_EQ(full.elementAt(0).x, 0);
    EXPECT_DOUBLE_EQ(full.elementAt(1).x, 10);
    EXPECT_DOUBLE_EQ(full.elementAt(59).x, 590);
    EXPECT_DOUBLE_EQ(full.elementAt(59).y, 9);
}

// A 100 by 40 child with 20 points of padding on each side gives a card of 140 by 80; the corner
// radius does not change the size.
TEST(ComponentsTest, CardAddsItsPaddingAroundTheContent)
{
    Scene scene = showSnippet(
        QStringLiteral("CardBackground { padding: 20; cornerRadius: 18; Rectangle { width: 100; height: 40 } }"), 300,
        200);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    EXPECT_DOUBLE_EQ(scene.root->width(), 140);
    EXPECT_DOUBLE_EQ(scene.root->height(), 80);
}

// The text is the second child; the pill adds 9 points on each side (18 in width) and 4 above and
// below (8 in height).
TEST(ComponentsTest, PillKeepsNineAndFourPointsAroundItsText)
{
    Scene scene = showSnippet(QStringLiteral("Pill { text: '42 MB'; color: Theme.current.accent }"), 200, 50);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    const auto children = scene.root->childItems();
    ASSERT_EQ(children.size(), 2);
    EXPECT_DOUBLE_EQ(scene.root->width(), children.at(1)->width() + 18);
    EXPECT_DOUBLE_EQ(scene.root->height(), children.at(1)->height() + 8);
}

// Inside the 40-point circle, a sample 8 points below the top on the vertical centre line falls in
// the disc but outside the central mark: red only when filled. The 16 by 16 square at the centre
// is counted for near-white pixels, the mark drawn for a partial or full selection.
TEST(ComponentsTest, SelectionCircleDrawsItsThreeStates)
{
    const struct {
        const char *selection;
        bool filled;
        bool whiteCentre;
    } cases[] = {{"none", false, false}, {"partial", true, true}, {"all", true, true}};
    for (const auto &c : cases) {
        Scene scene = showSnippet(
            QStringLiteral("SelectionCircle { size: 40; color: 'red'; selection: '%1' }").arg(c.selection), 40, 40);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QImage image = grab(scene.window.get());
        const double dpr = image.devicePixelRatio();
        int white = 0;
        for (int y = int(12 * dpr); y < int(28 * dpr); ++y)
            for (int x = int(12 * dpr); x < int(28 * dpr); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.red() > 200 && p.green() > 200 && p.blue() > 200)
                    ++white;
            }
        const QColor inside = image.pixelColor(int(20 * dpr), int(8 * dpr));
        SCOPED_TRACE(c.selection);
        EXPECT_EQ(isRed(inside), c.filled);
        EXPECT_EQ(white > 10, c.whiteCentre) << white;
    }
}

// The flickable is the second child; its content is the 2000-point child plus 36 points, and it
// starts at least 54 points down. After scrolling 500 points the header, the first child, is still
// at y 0.
TEST(ComponentsTest, ScaffoldHeaderStaysWhileTheContentScrolls)
{
    Scene scene = showSnippet(QStringLiteral("ScreenScaffold { width: 600; height: 400; title: 'Title'; "
                                             "Rectangle { width: 100; height: 2000 } }"),
                              600, 400);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    auto *flick = scene.root->childItems().at(1);
    ASSERT_TRUE(flick->inherits("QQuickFlickable"));
    EXPECT_DOUBLE_EQ(flick->property("contentHeight").toDouble(), 2036);
    EXPECT_GE(flick->y(), 34.0 + 20.0);
    flick->setProperty("contentY", 500);
    EXPECT_DOUBLE_EQ(scene.root->childItems().at(0)->y(), 0);
}

// Rows are the children carrying modelData. The blank line makes no row, leaving four: heading,
// bullet, the "3)" item and the paragraph. In each row the first child is the marker and the
// second the text.
TEST(ComponentsTest, MarkdownTextDrawsOneRowPerBlock)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral("MarkdownText { width: 300; color: 'white'; "
                                             "text: '# Title\\n\\n- one\\n3) three\\nplain **bold** <b>x</b>' }"),
                              300, 200);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QList<QQuickItem *> rows;
    for (QQuickItem *child : scene.root->childItems())
        if (child->property("modelData").isValid())
            rows.append(child);
    ASSERT_EQ(rows.size(), 4);
    // The "3)" marker is shown as "3.", and the bullet row's marker is a bullet character.
    EXPECT_EQ(rows.at(2)->childItems().at(0)->property("text").toString(), QStringLiteral("3."));
    const QFont heading = rows.at(0)->childItems().at(1)->property("font").value<QFont>();
    EXPECT_TRUE(heading.bold());
    EXPECT_EQ(heading.family(), Theme::roundedFamily());
    EXPECT_EQ(rows.at(1)->childItems().at(0)->property("text").toString(), QStringLiteral("\u2022"));
    const QString paragraph = rows.at(3)->childItems().at(1)->property("text").toString();
    // Markdown bold becomes a b tag in the row's rich text, while a literal tag typed in the
    // source is escaped and shown as text.
    EXPECT_TRUE(paragraph.contains(QStringLiteral("<b>bold</b>"))) << paragraph.toStdString();
    EXPECT_TRUE(paragraph.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Lit pixels of the image inside the item's rectangle.
int inkOf(const QImage &image, const QQuickItem *item)
{
    // The item's box is mapped to scene coordinates and clipped to the image; a pixel counts when
    // its grey value is above 128, which for white text on the dark window counts the text's
    // pixels.
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int ink = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            ink += qGray(image.pixel(x, y)) > 128;
    return ink;
}

TEST(ComponentsTest, MarkdownHeadingsAndCodeAreDrawnInTheirOwnFaces)
{
    // What is drawn, not the properties asked for: the heading's pixels
    // against the same words drawn in known faces, and the laid-out width
    // of code in narrow and wide letters.
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral(R"qml(
Column {
    readonly property string words: "Wide Heading Over Many Words Here"
    width: 600
    MarkdownText { width: 600; color: "white"
                   text: "# " + parent.words + "\n`iiiiiiiiiiii`\n`MMMMMMMMMMMM`\niiiiiiiiiiii\nMMMMMMMMMMMM" }
    Text { text: parent.words; color: "white"; font.family: Theme.roundedFamily; font.bold: true; font.pixelSize: Theme.headline }
    Text { text: parent.words; color: "white"; font.family: Theme.roundedFamily; font.pixelSize: Theme.headline }
    Text { text: parent.words; color: "white"; font.family: Theme.systemFamily; font.bold: true; font.pixelSize: Theme.headline }
}
)qml"),
                              600, 300);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    const QImage image = grab(scene.window.get(), QStringLiteral("markdown-faces.png"));
    const QList<QQuickItem *> column = scene.root->childItems();
    ASSERT_EQ(column.size(), 4);
    QList<QQuickItem *> texts;
    for (QQuickItem *row : column.at(0)->childItems())
        if (row->property("modelData").isValid())
            texts.append(row->childItems().at(1));
    // Five rows: the heading, the two code lines and the two body lines, in that order.
    ASSERT_EQ(texts.size(), 5);

    const int heading = inkOf(image, texts.at(0));
    const int roundedBold = inkOf(image, column.at(1));
    const int roundedRegular = inkOf(image, column.at(2));
    const int systemBold = inkOf(image, column.at(3));
    ASSERT_GT(roundedBold, 0);
    // The heading's ink must be within 5% of the same words in the rounded bold face, and differ
    // by more than 10% from both the rounded regular and the system bold faces.
    EXPECT_NEAR(heading, roundedBold, roundedBold * 0.05);
    EXPECT_GT(std::abs(heading - roundedRegular), roundedBold * 0.1) << "the heading is bold";
    EXPECT_GT(std::abs(heading - systemBold), roundedBold * 0.1) << "the heading is in the rounded face";
    EXPECT_NEAR(texts.at(0)->implicitWidth(), column.at(1)->implicitWidth(), 1.5);

    // Twelve narrow and twelve wide letters in code take the same width within a point, while in
    // the body face the wide ones take at least 40 points more.
    EXPECT_NEAR(texts.at(1)->implicitWidth(), texts.at(2)->implicitWidth(), 1)
        << "narrow and wide letters take the same room in code";
    EXPECT_GT(texts.at(4)->implicitWidth() - texts.at(3)->implicitWidth(), 40) << "but not in the body face";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Colour drawn at the centre of the item's right quarter (clear of text).
QColor drawnBehind(const QImage &image, const QQuickItem *item)
{
    // A point 85% of the way across and halfway down, mapped to scene coordinates and rounded to a
    // pixel.
    const QPointF point = item->mapToScene(QPointF(item->width() * 0.85, item->height() / 2));
    return image.pixelColor(point.toPoint());
}

bool near(const QColor &a, const QColor &b)
{
    // Equal within 3 in each of red, green and blue; alpha is not compared.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

TEST(ComponentsTest, BuiltInControlsTakeTheThemesColours)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        // The theme must be current before the scene is built, and the control palette is applied
        // to the window after, then the drawn colours are compared with the palette Theme
        // computes.
        Theme::setCurrent(palette);
        const QPalette expected = Theme::controlPalette(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral(R"qml(
import QtQuick.Controls.Basic
Item {
    TextField { objectName: "field"; x: 10; y: 10; width: 240; text: "Typed" }
    ToolTip { objectName: "tip"; x: 10; y: 100; width: 240; visible: true; text: "Tip" }
}
)qml"),
                                  300, 200);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        Theme::applyControlPalette(scene.window.get(), palette);
        const QImage image = grab(scene.window.get());
        const auto *field = scene.root->findChild<QQuickItem *>(QStringLiteral("field"));
        const auto *tip = scene.root->findChild<QObject *>(QStringLiteral("tip"));
        ASSERT_TRUE(field && tip);
        const auto *tipBackground = tip->property("background").value<QQuickItem *>();
        ASSERT_TRUE(tipBackground);

        EXPECT_TRUE(near(drawnBehind(image, field), expected.color(QPalette::Base)))
            << drawnBehind(image, field).name().toStdString();
        // The tip's own background item is sampled, not the tip, because the popup is not an item
        // in the scene.
        EXPECT_TRUE(near(drawnBehind(image, tipBackground), expected.color(QPalette::ToolTipBase)))
            << drawnBehind(image, tipBackground).name().toStdString();
        // The field's text colour is the one the theme reads text in.
        EXPECT_EQ(field->property("color").value<QColor>(), expected.color(QPalette::Text));
        // Fields and tips are dark in the dark themes and light in the light one.
        const double lightness = drawnBehind(image, field).lightnessF();
        // The field is drawn dark exactly when the palette is dark, and its text is light exactly
        // then, so text and field differ in each theme.
        EXPECT_EQ(lightness < 0.5, palette.isDark()) << lightness;
        EXPECT_EQ(expected.color(QPalette::Text).lightnessF() > 0.5, palette.isDark());
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // Widget menus (the tray's) take the application's palette, also when it
    // changes after they were built.
    QMenu menu;
    for (const AppPalette &palette : AppPalette::all()) {
        Theme::setCurrent(palette);
        QCoreApplication::processEvents(); // widgets hear of the change by event
        EXPECT_EQ(menu.palette().color(QPalette::Window), Theme::controlPalette(palette).color(QPalette::Window))
            << palette.id.toStdString();
        EXPECT_EQ(menu.palette().color(QPalette::WindowText),
                  Theme::controlPalette(palette).color(QPalette::WindowText))
            << palette.id.toStdString();
    }
    // The theme is shared by the whole process; it is put back to aqua so the tests after this one
    // start on the default.
    Theme::setCurrent(AppPalette::aqua());
}

// Highlighted text is read on the accent (selected text in fields) and on
// the rows Qt's pickers mark as current (the light colour tinted with the
// accent): both must read in every theme.
TEST(ComponentsTest, HighlightedTextReadsOnSelectionsAndOnThePickersCurrentRow)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        const QPalette p = Theme::controlPalette(palette);
        const QColor text = p.color(QPalette::HighlightedText);
        // The row colour is the light colour blended with the highlight at 0.15, the tint a picker
        // gives its current row.
        const QColor row = Theme::blend(p.color(QPalette::Light), 0.15, p.color(QPalette::Highlight));
        // The highlighted text needs a contrast ratio of at least 4.5 against each of the three
        // backgrounds it can sit on.
        EXPECT_GE(Theme::contrast(text, p.color(QPalette::Highlight)), 4.5);
        EXPECT_GE(Theme::contrast(text, row), 4.5) << row.name().toStdString();
        EXPECT_GE(Theme::contrast(text, p.color(QPalette::Light)), 4.5);
    }
}

// Difference of the weighted grey levels, from 0 to 255; colour alone with equal grey counts as no
// difference.
int lumaDistance(const QColor &a, const QColor &b) { return std::abs(qGray(a.rgb()) - qGray(b.rgb())); }

TEST(ComponentsTest, QuietPartsShowInEveryTheme)
{
    // The empty selection ring, the secondary capsule and the usage track
    // are faint tints; on the theme's own surface each must still show.
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral(R"qml(
Rectangle {
    width: 300; height: 200
    color: Theme.current.bgTop
    SelectionCircle { x: 10; y: 10; size: 40; selection: "none" }
    UsageBar { x: 10; y: 70; width: 200; barHeight: 10; fraction: 0 }
    SecondaryButton { objectName: "button"; x: 10; y: 100; width: 160; text: "Go" }
}
)qml"),
                                  300, 200);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QImage image = grab(scene.window.get());
        // The bottom-right corner is clear of all three parts, so it gives the theme's bare
        // surface.
        const QColor surface = image.pixelColor(280, 180);
        const auto *button = scene.root->findChild<QQuickItem *>(QStringLiteral("button"));
        ASSERT_TRUE(button);
        // The circle spans 10 to 50; x 11 at mid-height falls on its left ring and needs a grey
        // difference of 20. The track spans y 70 to 80, so (110, 75) is inside it, and with the
        // button it needs 10.
        EXPECT_GE(lumaDistance(image.pixelColor(11, 30), surface), 20) << "selection ring";
        EXPECT_GE(lumaDistance(image.pixelColor(110, 75), surface), 10) << "usage track";
        EXPECT_GE(lumaDistance(drawnBehind(image, button), surface), 10) << "secondary button";
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

TEST(ComponentsTest, CardsLetTheBackgroundShowThrough)
{
    // The same card over two very different backgrounds must not look the
    // same: the window's glows are meant to show through it.
    for (const AppPalette &palette : AppPalette::all()) {
        Theme::setCurrent(palette);
        QList<QColor> centres;
        // The card's centre, (150, 90) in a card spanning 40 to 260 and 20 to 160, must differ by
        // more than 60 in red and in blue between the two backgrounds, so it cannot be opaque.
        for (const char *background : {"#ff0000", "#0000ff"}) {
            Scene scene = showSnippet(QStringLiteral("Rectangle { width: 300; height: 200; color: '%1'; "
                                                     "CardBackground { x: 40; y: 20; width: 220; height: 140 } }")
                                          .arg(QLatin1String(background)),
                                      300, 200);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            centres.append(QColor(grab(scene.window.get()).pixel(150, 90)));
        }
        EXPECT_GT(centres[0].red() - centres[1].red(), 60) << palette.id.toStdString();
        EXPECT_GT(centres[1].blue() - centres[0].blue(), 60) << palette.id.toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

TEST(ComponentsTest, ALongScreenTitleElidesBeforeTheAccessory)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral(R"(ScreenScaffold {
    width: 600; height: 300
    title: "A title far too long for the header of this screen, which goes on and on"
    subtitle: "short"
    trailing: Component { Rectangle { objectName: "button"; implicitWidth: 140; implicitHeight: 32; color: "red" } }
})"),
                              600, 300);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    // A frame is drawn first, so the boxes read below are those of a laid-out header.
    grab(scene.window.get());
    QQuickItem *title = nullptr;
    QQuickItem *button = nullptr;
    // Depth-first walk of the whole item tree using a stack, since the title and the button sit at
    // unknown depths.
    QList<QQuickItem *> pending{scene.root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (item->objectName() == QLatin1String("screenTitle"))
            title = item;
        if (item->objectName() == QLatin1String("button"))
            button = item;
        pending.append(item->childItems());
    }
    ASSERT_TRUE(title && button);
    const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
    const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_TRUE(title->property("truncated").toBool());
    // The accessory keeps its 140 points, ends inside the 32-point right margin of the 600-point
    // window, and the truncated title ends at least 16 points before it.
    EXPECT_EQ(buttonBox.width(), 140);
    EXPECT_LE(buttonBox.right(), 600 - 32 + 0.5) << "the accessory stays inside the margin";
    EXPECT_LE(titleBox.right() + 16, buttonBox.left() + 0.5) << "16 points between title and accessory";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The glyphs a rolling figure shows now, and those still rolling out.
QString rollingGlyphs(QQuickItem *root, const char *which)
{
    // Looks in each cell of the rolling row for visible children with the given name and joins
    // their text in child order; with no row, the result is empty.
    QString glyphs;
    QQuickItem *row = findNamed(root, QStringLiteral("rollingRow"));
    for (QQuickItem *cell : row ? row->childItems() : QList<QQuickItem *>{}) {
        for (QQuickItem *text : cell->childItems()) {
            if (text->objectName() == QLatin1String(which) && text->isVisible())
                glyphs += text->property("text").toString();
        }
    }
    return glyphs;
}

TEST(ComponentsTest, RollingTextRollsOnlyTheCharactersThatChange)
{
    WarningCollector warnings;
    // A two-second roll is far longer than a test step, so at each grab a roll started by a change
    // is still running.
    Scene scene = showSnippet(QStringLiteral("RollingText { text: '41%'; duration: 2000 }"), 200, 60);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    grab(scene.window.get());
    EXPECT_EQ(rollingGlyphs(scene.root, "current"), QStringLiteral("41%"));
    EXPECT_EQ(rollingGlyphs(scene.root, "outgoing"), QString());

    scene.root->setProperty("text", QStringLiteral("42%"));
    grab(scene.window.get());
    EXPECT_EQ(rollingGlyphs(scene.root, "current"), QStringLiteral("42%"));
    // From 41% to 42% only the second cell changes, so the outgoing glyphs are just the old '1'.
    EXPECT_EQ(rollingGlyphs(scene.root, "outgoing"), QStringLiteral("1")) << "only the changed digit rolls";

    // A longer value adds cells; the figure still reads as its text.
    scene.root->setProperty("text", QStringLiteral("100%"));
    grab(scene.window.get());
    EXPECT_EQ(rollingGlyphs(scene.root, "current"), QStringLiteral("100%"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ComponentsTest, AFigureThatChangesFasterThanItsRollIsShownAtOnce)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral("RollingText { text: '10%'; duration: 2000 }"), 200, 60);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    grab(scene.window.get());
    scene.root->setProperty("text", QStringLiteral("11%"));
    grab(scene.window.get());
    // The first change after a rest rolls, leaving the old '0' outgoing.
    EXPECT_EQ(rollingGlyphs(scene.root, "outgoing"), QStringLiteral("0")) << "a change after a rest rolls";
    // The next change comes before that roll ends: it and the digits still
    // rolling stand in place, readable.
    scene.root->setProperty("text", QStringLiteral("12%"));
    grab(scene.window.get());
    EXPECT_EQ(rollingGlyphs(scene.root, "current"), QStringLiteral("12%"));
    // A change during a roll rolls nothing: no outgoing glyphs remain, and every current glyph
    // sits at y 0, its resting place.
    EXPECT_EQ(rollingGlyphs(scene.root, "outgoing"), QString());
    for (QQuickItem *text : itemsNamed(scene.root, QStringLiteral("current")))
        EXPECT_EQ(text->y(), 0) << text->property("text").toString().toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ComponentsTest, TheProgressRingStartsEveryTaskAtZeroAtOnce)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral("Rectangle { width: 400; height: 400; color: 'black'\n"
                                             "  ProgressHero { objectName: 'hero'; anchors.fill: parent; progress: 0; percent: 0 } }"),
                              400, 400);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *hero = findNamed(scene.root, QStringLiteral("hero"));
    QQuickItem *ring = findNamed(scene.root, QStringLiteral("progressRing"));
    ASSERT_TRUE(hero && ring);
    // The empty ring is grabbed first as the reference for how an undrawn ring looks.
    const QImage empty = grab(scene.window.get());
    QQuickItem *arc = ring->childItems().value(0);
    ASSERT_TRUE(arc);
    // A scan runs to its end.
    hero->setProperty("progress", 1.0);
    hero->setProperty("percent", 100);
    // Waited for, because the arc animates towards a new progress.
    EXPECT_TRUE(waitUntil([&] { return arc->property("progress").toDouble() == 1.0; }));
    grab(scene.window.get());

    // The removal starts: its first frame draws 0, no sweep back.
    hero->setProperty("progress", 0.0);
    hero->setProperty("percent", 0);
    // Read at once, without waiting: a drop to 0 must land in the same step, not animate back.
    EXPECT_EQ(arc->property("progress").toDouble(), 0.0);
    const QImage first = scene.window->grabWindow();
    const QRectF box = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    // The ring's left, where an arc sweeping back from the full circle
    // would still be drawn.
    const QPoint left(int(box.left() + 8), int(box.center().y()));
    EXPECT_EQ(QColor(first.pixel(left)), QColor(empty.pixel(left)));

    // And it follows the progress forward.
    hero->setProperty("progress", 0.5);
    // Going forward may animate, so the wait uses the longer hang guard.
    EXPECT_TRUE(waitUntil([&] { return arc->property("progress").toDouble() == 0.5; }, Nimbral::Test::kHangGuardMs));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(ComponentsTest, RollingTextShrinksToItsLimitThenClips)
{
    const struct {
        double width;
        double minimumScale;
        double scale;
        bool clipped;
    } cases[] = {{400, 0.7, 1.0, false}, {0, 0.7, 1.0, false}, {-1, 0.7, -1, false}, {-2, 0.7, 0.7, true}};
    for (const auto &c : cases) {
        // An unsized copy gives the natural width that the 85% and half cases are taken from.
        Scene natural = showSnippet(QStringLiteral("RollingText { text: '123,456.7 MB' }"), 400, 60);
        ASSERT_TRUE(natural.root);
        const double full = natural.root->implicitWidth();
        // 0: no width given; -1: 85 % of the natural width; -2: half of it.
        const double width = c.width == -1 ? full * 0.85 : c.width == -2 ? full * 0.5 : c.width;
        // With no width given, the width line is left out of the snippet entirely.
        const QString sized = width > 0 ? QStringLiteral("width: %1; ").arg(width) : QString();
        Scene scene = showSnippet(QStringLiteral("RollingText { text: '123,456.7 MB'; %1minimumScale: %2 }")
                                      .arg(sized)
                                      .arg(c.minimumScale),
                                  400, 60);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *row = findNamed(scene.root, QStringLiteral("rollingRow"));
        ASSERT_TRUE(row);
        SCOPED_TRACE(width);
        // The scale is read from the rolling row; -1 in the expected scale stands for the 0.85
        // case.
        EXPECT_NEAR(row->scale(), c.scale == -1 ? 0.85 : c.scale, 0.01);
        EXPECT_EQ(scene.root->clip(), c.clipped);
    }
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// Every shared component on one screen, saved for review.
TEST(ComponentsGalleryTest, RendersEveryComponentWithoutWarnings)
{
    Nimbral::Test::WarningCollector warnings;
    // One scene holds every shared component over the window background at 900 by 640, inside a
    // scaffold with a trailing button.
    Nimbral::Test::Scene scene = Nimbral::Test::showSnippet(QStringLiteral(R"qml(
Item {
    width: 900; height: 640
    WindowBackground { anchors.fill: parent }
    ScreenScaffold {
        anchors.fill: parent
        title: "Gallery"
        subtitle: "Every shared component"
        trailing: Component { SecondaryButton { text: "Secondary"; symbol: "arrow.clockwise" } }
        Column {
            width: parent.width
            spacing: 18
            AccessNoticeBanner { width: parent.width }
            Row {
                spacing: 16
                PrimaryButton { text: "Scan"; symbol: "magnifyingglass" }
                SecondaryButton { text: "Cancel" }
                DisclosureChevron { isExpanded: true }
                DisclosureChevron { isExpanded: false; disabled: true }
                SelectionCircle { selection: "none"; size: 22 }
                SelectionCircle { selection: "partial"; size: 22 }
                SelectionCircle { selection: "all"; size: 22 }
                Pill { text: "42 MB"; color: Theme.current.accent }
                Pill { text: "Warning"; color: Theme.warning }
            }
            Row {
                spacing: 20
                CardBackground {
                    width: 260; height: 170
                    Row {
                        spacing: 16
                        ProgressRing { width: 90; height: 90; lineWidth: 10; progress: 0.72; trackOpacity: 0.1
                                       colors: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2] }
                        AppLogo { size: 46 }
                    }
                }
                CardBackground {
                    width: 300; height: 170
                    Column {
                        width: parent.width; spacing: 10
                        UsageBar { width: parent.width; fraction: 0.64; color: Theme.warning; barHeight: 8 }
                        Sparkline { width: parent.width; height: 70; color: Theme.current.accent
                                    values: [0.1, 0.3, 0.25, 0.6, 0.4, 0.8, 0.55, 0.7] }
                    }
                }
                CardBackground {
                    width: 260; height: 170; padding: 16
                    MarkdownText { width: parent.width; color: Theme.current.textPrimary
                                   text: "## Summary\n- **Disk** is *fine*\n2) Restart `app`\nSee [docs](https://example.org)" }
                }
            }
            EmptyStateView { width: parent.width; systemImage: "checkmark.seal.fill"; title: "All clean"; message: "Nothing to remove." }
        }
    }
}
)qml"),
                                    900, 640);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    // The image is saved under a name for the aqua theme, the current one unless an earlier test
    // left another.
    Nimbral::Test::grab(scene.window.get(), QStringLiteral("components-aqua.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
