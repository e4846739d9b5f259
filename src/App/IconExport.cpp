// Renders the brand mark into a freedesktop icon tree at build time:
// <folder>/<N>x<N>/apps/nimbral.png for each size given, and
// <folder>/scalable/apps/nimbral.svg for the word "scalable".
#include "AppBrand.h"
#include "LogoPainter.h"
#include "Support/AppIdentity.h"
#include "Theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// The same painter draws the vector mark; only its soft shadows are embedded
// as images.
bool writeScalable(const QString &root)
{
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    const QString folder = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder))
        return false;
    // The size and the view box are both 128, so one SVG unit is one pixel at the icon's nominal
    // size.
    constexpr int side = 128;
    QSvgGenerator svg;
    svg.setFileName(folder + QLatin1Char('/') + Nimbral::AppIdentity::iconName() + QStringLiteral(".svg"));
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setTitle(Nimbral::AppIdentity::name());
    QPainter painter;
    // begin() fails when the generator cannot open its output file.
    if (!painter.begin(&svg))
        return false;
    Nimbral::LogoPainter::paint(&painter, {}, side, Nimbral::Theme::brandGlow(), Nimbral::Theme::current());
    // end() finishes the file, so its result says whether the SVG was fully written.
    return painter.end();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Read after the application is built, which removes the options Qt consumes, so what remains
    // is the program path, the folder and the items.
    const QStringList arguments = QCoreApplication::arguments();
    // The program path, the folder and at least one item make three arguments.
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: nimbral_icon_export <folder> <size>|scalable...\n");
        return 2;
    }
    const QString root = arguments.at(1);
    // Items are handled in order and the first failure ends the run; files already written stay on
    // disk.
    for (const QString &text : arguments.mid(2)) {
        if (text == QLatin1String("scalable")) {
            if (!writeScalable(root)) {
                std::fprintf(stderr, "nimbral_icon_export: cannot write the scalable icon under %s\n", qPrintable(root));
                return 1;
            }
            continue;
        }
        bool ok = false;
        const int size = text.toInt(&ok);
        // A word that is not a base-10 integer, or a size outside 8 to 1024, exits with 2, the
        // same code as a usage error.
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "nimbral_icon_export: bad size %s\n", qPrintable(text));
            return 2;
        }
        const std::optional<QImage> mark = Nimbral::AppBrand::renderIcon(size, 1.0);
        if (!mark) {
            std::fprintf(stderr, "nimbral_icon_export: nothing rendered at %d\n", size);
            return 1;
        }
        // Exactly N by N, the mark centred and fitted.
        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        // Keeps the aspect ratio: a 256×240 mark at size 48 becomes 48×45 and is drawn at y = (48
        // − 45) / 2 = 1.
        const QImage fitted = mark->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&icon);
        painter.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
        painter.end();
        // Both %2 markers take the single size, giving for example root/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder)
            || !icon.save(folder + QLatin1Char('/') + Nimbral::AppIdentity::iconName() + QStringLiteral(".png"))) {
            std::fprintf(stderr, "nimbral_icon_export: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    // Zero only when every item was written.
    return 0;
}
