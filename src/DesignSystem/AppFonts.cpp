/*
 * Registers the bundled font files with Qt's font database on first use and reports family names,
 * falling back to system families where needed. It also draws icon glyphs from a raw font parsed
 * straight from the bundled file. rounded and icons each register once through function-local
 * statics. iconFont keeps a per-thread cache keyed by pixel size, and drawIconGlyph draws through
 * it, falling back to plain text drawing in the registered icon family when a glyph is missing.
 */
#include "AppFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QStringList>

namespace Nimbral {

namespace {
QString registerFamily(const QStringList &files, const QString &fallback)
{
    // The family comes from the first file that loads and reports one; later files still register
    // as weights of the face but do not change it, and if none loads the fallback is returned.
    QString family;
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && family.isEmpty()) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
    }
    return family.isEmpty() ? fallback : family;
}
} // namespace

QString AppFonts::rounded()
{
    static const QString family = registerFamily({QStringLiteral(":/Nimbral/fonts/Comfortaa-Regular.ttf"),
                                                  QStringLiteral(":/Nimbral/fonts/Comfortaa-Bold.ttf"),
                                                  QStringLiteral(":/Nimbral/fonts/Comfortaa-Light.ttf")},
                                                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    return family;
}

QString AppFonts::icons()
{
    static const QString family =
        registerFamily({QStringLiteral(":/Nimbral/fonts/MaterialIcons-Regular.ttf")}, QStringLiteral("Material Icons"));
    return family;
}

QRawFont AppFonts::iconFont(int pixelSize)
{
    static const QByteArray data = [] {
        QFile file(QStringLiteral(":/Nimbral/fonts/MaterialIcons-Regular.ttf"));
        // An unreadable resource leaves the data empty, which gives an invalid raw font, so
        // drawIconGlyph takes its text fallback.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    thread_local QHash<int, QRawFont> bySize;
    const auto found = bySize.constFind(pixelSize);
    if (found != bySize.constEnd())
        return *found;
    // The font file is parsed once per thread; other sizes share its face.
    // Vertical hinting only, as the desktop's usual slight hinting draws text.
    thread_local const QRawFont parsed(data, pixelSize, QFont::PreferVerticalHinting);
    // The face keeps the size first asked for on this thread; later sizes resize a copy instead of
    // parsing again.
    QRawFont font = parsed;
    font.setPixelSize(pixelSize);
    bySize.insert(pixelSize, font);
    return font;
}

void AppFonts::drawIconGlyph(QPainter *painter, const QRectF &box, const QString &glyph, int pixelSize)
{
    const QRawFont font = iconFont(pixelSize);
    const QList<quint32> indexes = font.isValid() ? font.glyphIndexesForString(glyph) : QList<quint32>();
    // Glyph index 0 is the missing glyph, so one unknown character sends the whole string to the
    // fallback.
    if (indexes.isEmpty() || indexes.contains(0u)) {
        // Without the bundled copy, whatever the font database offers.
        QFont fallback(icons());
        fallback.setPixelSize(pixelSize);
        painter->setFont(fallback);
        painter->drawText(box, Qt::AlignCenter, glyph);
        return;
    }
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    QList<QPointF> positions;
    positions.reserve(indexes.size());
    qreal width = 0;
    // Glyphs sit on one baseline, each starting where the previous advance ended; advances of 24
    // and 24 give positions 0 and 24 and a width of 48.
    for (const QPointF &advance : advances) {
        positions.append(QPointF(width, 0));
        width += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    // One line of text centred in the box: its advance across, its ascent
    // and descent down.
    const qreal lineHeight = font.ascent() + font.descent();
    const QPointF origin(box.center().x() - width / 2, box.center().y() - lineHeight / 2 + font.ascent());
    painter->drawGlyphRun(origin, run);
}

QString AppFonts::system()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QString AppFonts::monospace()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

} // namespace Nimbral
