/*
 * Renders QML snippets that place text, badges, buttons and tracks as the screens do, once for
 * each palette in AppPalette::all, and grabs the window into an image. Each text must reach a
 * contrast of 4.5 against its background, and each track 1.3 against what surrounds it. Every test
 * switches the shared palette through Theme::setCurrent, collects warnings and expects none, and
 * sets aqua back at the end. Contrast is read either from raw pixels with strongestContrast or
 * through labelContrasts on a list of label items. byEitherRenderer repeats the badge tests in a
 * second process asked to use the software renderer.
 */
#include "DashboardViewModel.h"
#include "FakeMetrics.h"
#include "FreshProcess.h"
#include "QmlTestHarness.h"
#include "ScopedEnv.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The drawn pixel of an item's area that stands out most against `ground`
// (for a text: the core of its strokes).
double strongestContrast(const QImage &image, const QRectF &area, const QColor &ground)
{
    // Starting at 1.0 means an area with no pixels on the image, or pixels all equal to the
    // ground, returns 1.0 and fails any floor above it. Keeping the highest ratio of any pixel
    // means the anti-aliased edges of a glyph never lower the figure.
    double best = 1.0;
    // toAlignedRect rounds the area outward to whole pixels, and the intersection clips it to the
    // image, so pixelColor is only asked for points inside it.
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, Theme::contrast(image.pixelColor(x, y), ground));
    return best;
}

QRectF sceneRect(QQuickItem *item)
{
    // Maps the item's own box, from its origin to its size, into scene coordinates. The tests then
    // read these as pixel positions in the grabbed window image.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Status texts, the ring's track at 0 % and a slider's track, on a card over
// the window's background, as the screens draw them.
constexpr const char *kCard = R"(
Item {
    width: 640; height: 360
    WindowBackground { anchors.fill: parent }
    CardBackground {
        x: 20; y: 20; width: 600; height: 320
        Column {
            spacing: 10
            Text { objectName: "successText"; text: "Healthy 42%"; color: Theme.successText; font.pixelSize: Theme.callout }
            Text { objectName: "warningText"; text: "Not Supported"; color: Theme.warningText; font.pixelSize: Theme.callout }
            Text { objectName: "orangeText"; text: "Heavy 71%"; color: Theme.orangeText; font.pixelSize: Theme.callout }
            Text { objectName: "dangerText"; text: "Failing 97%"; color: Theme.dangerText; font.pixelSize: Theme.callout }
        }
        ProgressRing { objectName: "ring"; x: 300; y: 0; width: 120; height: 120; lineWidth: 10; progress: 0 }
        AppSlider { objectName: "slider"; x: 300; y: 200; width: 240; from: 0; to: 1; value: 1 }
    }
}
)";

TEST(ReadabilityTest, StatusTextsAndTracksStandOutInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        // The palette is shared by everything drawn after this call, so the snippet is shown only
        // once it is set.
        Theme::setCurrent(palette);
        WarningCollector warnings;
        // A null root means the snippet failed to load; scene.errors is printed with the failure.
        Scene scene = showSnippet(QString::fromLatin1(kCard), 640, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QImage image = grab(scene.window.get(), QStringLiteral("readability-%1.png").arg(palette.id));
        for (const char *name : {"successText", "warningText", "orangeText", "dangerText"}) {
            SCOPED_TRACE(name);
            QQuickItem *text = findNamed(scene.root, QString::fromLatin1(name));
            ASSERT_TRUE(text);
            const QRectF area = sceneRect(text);
            // The card just right of the text.
            const QColor ground = image.pixelColor(int(area.right()) + 12, int(area.center().y()));
            EXPECT_GE(strongestContrast(image, area, ground), 4.5);
        }
        // The ring's track at the top against the card in its middle.
        const QRectF ring = sceneRect(findNamed(scene.root, QStringLiteral("ring")));
        const QColor inside = image.pixelColor(ring.center().toPoint());
        // With lineWidth 10, five pixels below the ring's top is the middle of its stroke.
        // progress 0 leaves only the track drawn there.
        const QColor track = image.pixelColor(int(ring.center().x()), int(ring.top()) + 5);
        // Non-text parts are held to a floor of 1.3 instead of the 4.5 used for text.
        EXPECT_GE(Theme::contrast(track, inside), 1.3) << "the empty ring is still seen";
        // A full slider shows no track: set it empty and look at the middle.
        QQuickItem *slider = findNamed(scene.root, QStringLiteral("slider"));
        // The first image still shows the full slider, so the track is checked in a second grab
        // taken after value becomes 0.
        slider->setProperty("value", 0.0);
        const QImage empty = grab(scene.window.get());
        const QRectF bar = sceneRect(slider);
        const QColor groove = empty.pixelColor(int(bar.center().x()), int(bar.center().y()));
        // Six pixels above the slider's box is taken as the card around it.
        const QColor beside = empty.pixelColor(int(bar.center().x()), int(bar.top()) - 6);
        EXPECT_GE(Theme::contrast(groove, beside), 1.3) << "the slider's track is seen";
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // Set back so that later tests do not run in whichever palette came last in the list.
    Theme::setCurrent(AppPalette::aqua());
}

// The primary button on every gradient the screens give it: the default one
// (Smart Cleanup, the tray, the advisor's proposal), the disk map's, the
// duplicates', the uninstaller's, the shredder's, and the pale-to-deep one
// made from a section's tint (the reclaim screens, startup items, the
// advisor) for every tint.
constexpr const char *kPrimaryButtons = R"(
Item {
    id: root
    width: 900; height: 760
    readonly property var tints: [Theme.current.accent, Theme.current.accent2, Theme.current.magenta, Theme.lime,
                                  Theme.orange, Theme.teal, Theme.indigo, Theme.warning, Theme.danger, Theme.success]
    readonly property var gradients: [
        [Theme.current.accent, Theme.current.magenta, Theme.current.accent2],
        [Theme.lime, Theme.teal],
        [Theme.teal, Theme.current.accent2],
        [Theme.current.magenta, Theme.current.accent],
        [Theme.danger, Theme.orange]
    ].concat(tints.map(t => [Theme.blended(t, 0.15, "white"), Theme.blended(t, 0.10, "black")]))
    WindowBackground { anchors.fill: parent }
    Flow {
        x: 24; y: 24; width: parent.width - 48
        spacing: 24
        Repeater {
            model: root.gradients.length
            PrimaryButton {
                required property int index
                objectName: "button" + index
                text: "Scan Photo Caches"
                symbol: "magnifyingglass"
                gradientColors: root.gradients[index]
            }
        }
    }
}
)";

TEST(ReadabilityTest, PrimaryButtonLabelsReadOnTheirGradientsInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        // The Flow wraps the 15 buttons across the 900-wide window, inside 24-pixel margins on
        // each side.
        Scene scene = showSnippet(QString::fromLatin1(kPrimaryButtons), 900, 760);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QList<QQuickItem *> labels;
        // Five fixed gradients plus one pale-to-deep gradient for each of the ten tints make the
        // 15 buttons the Repeater builds.
        for (int i = 0; i < 15; ++i) {
            QQuickItem *button = findNamed(scene.root, QStringLiteral("button%1").arg(i));
            ASSERT_TRUE(button);
            // Searching inside each button pairs every label with its own button's index.
            labels.append(findNamed(button, QStringLiteral("primaryLabel")));
            ASSERT_TRUE(labels.constLast());
        }
        // Counting across the whole scene as well makes sure no button holds more than one
        // primaryLabel.
        ASSERT_EQ(itemsNamed(scene.root, QStringLiteral("primaryLabel")).size(), 15);
        // The loop below reads one figure per label, in the order of labels, so index i is button
        // i.
        const QList<double> figures =
            labelContrasts(scene.window.get(), labels, QStringLiteral("primary-buttons-%1.png").arg(palette.id));
        for (int i = 0; i < 15; ++i)
            EXPECT_GE(figures.at(i), 4.5) << "button " << i;
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

// The disk map's blocks in the eight colours the screen gives them, each
// wide enough to carry its name, over the card of the bar.
constexpr const char *kMapBar = R"(
Item {
    width: 900; height: 140
    WindowBackground { anchors.fill: parent }
    DiskMapBar {
        x: 20; y: 20; width: 860
        colors: [Theme.current.accent, Theme.current.accent2, Theme.current.magenta, Theme.lime,
                 Theme.orange, Theme.teal, Theme.indigo, Theme.warning]
        segments: [0, 1, 2, 3, 4, 5, 6, 7].map(i => ({ index: i, name: "Folder" + i, share: 0.12 }))
    }
}
)";

TEST(ReadabilityTest, DiskMapBlockNamesStandOutFromTheirBlocksInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QString::fromLatin1(kMapBar), 900, 140);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QImage image = grab(scene.window.get(), QStringLiteral("readability-diskmap-%1.png").arg(palette.id));
        // The bar is given eight segments of 0.12 each, and exactly eight segmentLabel items are
        // required.
        const QList<QQuickItem *> labels = itemsNamed(scene.root, QStringLiteral("segmentLabel"));
        ASSERT_EQ(labels.size(), 8);
        for (QQuickItem *label : labels) {
            SCOPED_TRACE(label->property("text").toString().toStdString());
            const QRectF area = sceneRect(label);
            // The block below its name.
            const QColor ground = image.pixelColor(int(area.left()) + 2, int(area.bottom()) + 30);
            // Only the area the text fills, its content size from the label's top-left, is
            // searched, so pixels of the item's box beyond the drawn name do not count.
            EXPECT_GE(strongestContrast(image, QRectF(area.topLeft(), QSizeF(label->property("contentWidth").toReal(),
                                                                              label->property("contentHeight").toReal())),
                                        ground),
                      4.5);
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

// The weakest text colour where the screens draw it: a sidebar group header
// on the sidebar, the footer's caption in its box, a row's path on a card.
constexpr const char *kTertiary = R"(
Item {
    width: 640; height: 360
    WindowBackground { anchors.fill: parent }
    Rectangle {
        width: 240; height: parent.height
        color: Theme.current.sidebarFill
        Text {
            objectName: "groupHeader"; x: 24; y: 14
            text: "CLEANUP"; color: Theme.current.textTertiary
            font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.1
        }
        Rectangle {
            x: 12; y: 200; width: 216; height: 60; radius: 12
            color: Theme.current.overlayWeak
            Text {
                objectName: "footerCaption"; x: 12; y: 12
                text: "THIS COMPUTER"; color: Theme.current.textTertiary
                font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.2
            }
        }
    }
    CardBackground {
        x: 280; y: 20; width: 340; height: 320
        Text {
            objectName: "rowPath"
            text: "~/.cache/thumbnails"; color: Theme.current.textTertiary; font.pixelSize: Theme.caption2
        }
    }
}
)";

TEST(ReadabilityTest, TheWeakestTextStandsOutInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QString::fromLatin1(kTertiary), 640, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // Each palette's grab is named after its id, as in the other tests.
        const QImage image = grab(scene.window.get(), QStringLiteral("readability-tertiary-%1.png").arg(palette.id));
        for (const char *name : {"groupHeader", "footerCaption", "rowPath"}) {
            SCOPED_TRACE(name);
            QQuickItem *text = findNamed(scene.root, QString::fromLatin1(name));
            ASSERT_TRUE(text);
            const QRectF area = sceneRect(text);
            // Eight pixels right of each text is taken as the fill it sits on: the sidebar for the
            // header, the overlayWeak box for the caption, the card for the path.
            const QColor ground = image.pixelColor(int(area.right()) + 8, int(area.center().y()));
            EXPECT_GE(strongestContrast(image, area, ground), 4.5);
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

// Text on the screens' coloured fills: the chosen segment of a picker in the
// tints the screens give it, badges on the window and on a card, and the
// help screen's caption on the window's gradient where the glows lie, placed
// as the main window places it.
constexpr const char *kFills = R"(
Item {
    id: root
    width: 1180; height: 780
    WindowBackground { anchors.fill: parent }
    Pill { objectName: "windowPill"; x: 40; y: 40; text: "12"; color: Theme.current.accent }
    Pill { objectName: "windowPill"; x: 90; y: 40; text: "3 found"; color: Theme.current.accent }
    // A count of one: the narrowest glyph, whose thin stroke is drawn
    // lighter than a wide one.
    Pill { objectName: "windowPill"; x: 190; y: 40; text: "1"; color: Theme.current.accent }
    CardBackground {
        x: 40; y: 90; width: 160; height: 60
        Pill { objectName: "cardPill"; text: "3 found"; color: Theme.current.accent }
        Pill { objectName: "cardPill"; x: 100; text: "1"; color: Theme.current.accent }
    }
    Column {
        x: 40; y: 170
        spacing: 12
        Repeater {
            model: [Theme.current.accent, Theme.current.accent2, Theme.current.magenta]
            SettingsSegments {
                required property color modelData
                objectName: "picker"
                width: 190
                tint: modelData
                options: [{ value: "apps", label: "Applications" }, { value: "left", label: "Leftovers" }]
                current: "apps"
            }
        }
    }
    HelpView { x: 247; width: root.width - x; height: root.height }
}
)";

TEST(ReadabilityTest, TextOnAccentFillsAndTheHelpCaptionReadsInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QString::fromLatin1(kFills), 1180, 780);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // A name travels with each label, so a failing figure says which pill, picker tint or
        // caption it was.
        QList<std::pair<std::string, QQuickItem *>> labels;
        for (const QString &name : {QStringLiteral("windowPill"), QStringLiteral("cardPill")})
            for (QQuickItem *pill : itemsNamed(scene.root, name))
                labels.append({name.toStdString(), pill->childItems().constLast()});
        for (QQuickItem *picker : itemsNamed(scene.root, QStringLiteral("picker"))) {
            QQuickItem *chosen = findNamed(picker, QStringLiteral("segment-apps"));
            ASSERT_TRUE(chosen);
            // The three pickers differ only in tint, so each is labelled by its tint's hex name.
            labels.append({"chosen segment " + picker->property("tint").value<QColor>().name().toStdString(),
                           chosen->property("contentItem").value<QQuickItem *>()});
        }
        labels.append({"help caption", findNamed(scene.root, QStringLiteral("featuresCaption"))});
        // Three window pills, two card pills, three pickers and the help caption make nine.
        ASSERT_EQ(labels.size(), 9);
        // waitUntilStill must succeed before any label is measured.
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        QList<QQuickItem *> items;
        // Every label is checked for null here, before the plain item list is handed to
        // labelContrasts.
        for (const auto &[name, label] : labels) {
            ASSERT_TRUE(label) << name;
            items.append(label);
        }
        const QList<double> figures =
            labelContrasts(scene.window.get(), items, QStringLiteral("readability-fills-%1.png").arg(palette.id));
        for (qsizetype i = 0; i < labels.size(); ++i)
            EXPECT_GE(figures.at(i), 4.5) << labels.at(i).first;
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

// Runs `check` with the renderer Qt picks here, then again in a process of
// its own drawn by the software renderer, as the app draws where there is no
// GPU: the two smooth a thin stroke differently.
void byEitherRenderer(const std::function<void()> &check)
{
    // The first run uses whatever renderer Qt chose in this process.
    check();
    // When NIMBRAL_FRESH_PROCESS is set, the function stops after the one check instead of
    // starting another process.
    if (!qEnvironmentVariableIsEmpty("NIMBRAL_FRESH_PROCESS"))
        return;
    // QT_QUICK_BACKEND is set before the rerun starts, so the new process is asked for the
    // software renderer.
    Nimbral::Test::ScopedEnv software("QT_QUICK_BACKEND", "software");
    Nimbral::Test::rerunInFreshProcess();
}

// The renderer the window draws with is the one asked for.
void expectAskedRenderer(QQuickWindow *window)
{
    // Only a software request is verified; when none was made, any graphics API passes.
    if (qgetenv("QT_QUICK_BACKEND") == "software") {
        EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
}

// Every badge of the screens: each tint a screen gives a Pill (counts in the
// accent, the AI advisor's severities, the thermal levels, Keep, Admin), with
// a lone narrow glyph, a word and a count, spread over the window's glows and
// on a card.
constexpr const char *kBadges = R"(
Item {
    id: root
    width: 1180; height: 780
    readonly property var tints: [Theme.current.accent, Theme.current.accent2, Theme.success, Theme.lime,
                                  Theme.warning, Theme.danger]
    readonly property var texts: ["1", "Keep", "12 found", "Administrador"]
    WindowBackground { anchors.fill: parent }
    Repeater {
        model: root.tints.length * root.texts.length
        Pill {
            required property int index
            objectName: "badge"
            x: 20 + (index % 8) * 140
            y: 20 + Math.floor(index / 8) * 160
            text: root.texts[index % root.texts.length]
            color: root.tints[Math.floor(index / root.texts.length)]
        }
    }
    CardBackground {
        x: 20; y: 560; width: 1140; height: 200
        Repeater {
            model: root.tints.length * root.texts.length
            Pill {
                required property int index
                objectName: "badge"
                x: (index % 8) * 140
                y: Math.floor(index / 8) * 50
                text: root.texts[index % root.texts.length]
                color: root.tints[Math.floor(index / root.texts.length)]
            }
        }
    }
}
)";

TEST(ReadabilityTest, EveryBadgeReadsAsDrawnInEveryThemeByEitherRenderer)
{
    byEitherRenderer([] {
        for (const AppPalette &palette : AppPalette::all()) {
            SCOPED_TRACE(palette.id.toStdString());
            Theme::setCurrent(palette);
            WarningCollector warnings;
            Scene scene = showSnippet(QString::fromLatin1(kBadges), 1180, 780);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            expectAskedRenderer(scene.window.get());
            const QList<QQuickItem *> badges = itemsNamed(scene.root, QStringLiteral("badge"));
            // Six tints times four texts gives 24 Pills on the window and 24 on the card, 48 named
            // badge in all. For example, index 13 sits at x 20 + 5×140 = 720 and y 20 + 1×160 =
            // 180, with text index 13 % 4 = 1, "Keep", and tint index 13 / 4 = 3, lime.
            ASSERT_EQ(badges.size(), 48);
            ASSERT_TRUE(waitUntilStill(scene.window.get()));
            QList<QQuickItem *> labels;
            for (QQuickItem *badge : badges)
                labels.append(badge->childItems().constLast());
            const QList<double> figures =
                labelContrasts(scene.window.get(), labels, QStringLiteral("readability-badges-%1.png").arg(palette.id));
            // A failure names the badge's tint, its text and its x, y position.
            for (qsizetype i = 0; i < badges.size(); ++i)
                EXPECT_GE(figures.at(i), 4.5) << badges.at(i)->property("color").value<QColor>().name().toStdString() << " "
                                              << labels.at(i)->property("text").toString().toStdString() << " at "
                                              << badges.at(i)->x() << "," << badges.at(i)->y();
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
        // Set inside the lambda, so the palette is also put back in the rerun.
        Theme::setCurrent(AppPalette::aqua());
    });
}

// The Dashboard's count badge as the screen draws it, a lone "1" on the
// window's glows, in every theme.
TEST(ReadabilityTest, TheDashboardCountBadgeReadsAsDrawnInEveryTheme)
{
    byEitherRenderer([] {
        for (const AppPalette &palette : AppPalette::all()) {
            SCOPED_TRACE(palette.id.toStdString());
            Theme::setCurrent(palette);
            WarningCollector warnings;
            // The snapshot gives the Dashboard its figures: 245.3 GB free of a 500 GB disk, with
            // 1.8 GB set as reclaimable through the shared state.
            Nimbral::Test::FakeMetrics metrics;
            SystemSnapshot s;
            s.cpuUsage = 0.18;
            s.memory.total = 16'000'000'000;
            s.memoryPressure = 0.34;
            s.diskTotal = 500'000'000'000;
            s.diskFree = 245'300'000'000;
            metrics.publish(s);
            metrics.state->setLastReclaimable(1'800'000'000);
            // Created without a parent. After it is set on the view, setParent hands it to the
            // scene root, so Qt's parent ownership deletes it with the scene.
            auto *vm = new DashboardViewModel;
            vm->setAppState(metrics.state.get());
            Scene scene = showSnippet(QStringLiteral("Item { width: 1180; height: 780\n"
                                                     "  WindowBackground { anchors.fill: parent }\n"
                                                     "  DashboardView { objectName: \"dash\"; x: 247; width: 933; height: 780 } }"),
                                      1180, 780);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            expectAskedRenderer(scene.window.get());
            QQuickItem *dash = findNamed(scene.root, QStringLiteral("dash"));
            ASSERT_TRUE(dash);
            dash->setProperty("vm", QVariant::fromValue(vm));
            vm->setParent(scene.root);
            ASSERT_TRUE(waitUntilStill(scene.window.get()));
            QQuickItem *badge = findNamed(scene.root, QStringLiteral("recommendationCount"));
            ASSERT_TRUE(badge);
            QQuickItem *label = badge->childItems().constLast();
            // Requiring the text to be "1" keeps the check on the lone narrow glyph. Any other
            // count fails here instead of being measured.
            ASSERT_EQ(label->property("text").toString(), QStringLiteral("1"));
            const QList<double> figures =
                labelContrasts(scene.window.get(), {label}, QStringLiteral("readability-badge-%1.png").arg(palette.id));
            // figures holds one entry per label passed, so the first entry belongs to the lone
            // badge.
            EXPECT_GE(figures.first(), 4.5);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
        Theme::setCurrent(AppPalette::aqua());
    });
}

} // namespace
} // namespace Nimbral
