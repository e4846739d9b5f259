#include "QmlTestHarness.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The drawn pixel of an item's area that stands out most against `ground`
// (for a text: the core of its strokes).
double strongestContrast(const QImage &image, const QRectF &area, const QColor &ground)
{
    double best = 1.0;
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, Theme::contrast(image.pixelColor(x, y), ground));
    return best;
}

QRectF sceneRect(QQuickItem *item)
{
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
        Theme::setCurrent(palette);
        WarningCollector warnings;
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
        const QColor track = image.pixelColor(int(ring.center().x()), int(ring.top()) + 5);
        EXPECT_GE(Theme::contrast(track, inside), 1.3) << "the empty ring is still seen";
        // A full slider shows no track: set it empty and look at the middle.
        QQuickItem *slider = findNamed(scene.root, QStringLiteral("slider"));
        slider->setProperty("value", 0.0);
        const QImage empty = grab(scene.window.get());
        const QRectF bar = sceneRect(slider);
        const QColor groove = empty.pixelColor(int(bar.center().x()), int(bar.center().y()));
        const QColor beside = empty.pixelColor(int(bar.center().x()), int(bar.top()) - 6);
        EXPECT_GE(Theme::contrast(groove, beside), 1.3) << "the slider's track is seen";
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    Theme::setCurrent(AppPalette::aqua());
}

} // namespace
} // namespace Nimbral
