/*
 * Checks SymbolMap's name-to-codepoint table from several sides. It checks a fixed list of product
 * symbol names, each app section's symbol, and every symbol name found by scanning the source
 * tree. It checks that each mapped codepoint exists in the bundled icon font, and, where the font
 * package's table is installed, that the codepoints agree with it. codepoint returns an optional
 * that is empty for unknown names; symbols() lists the mapped names, which the font and package
 * tests dereference without checking.
 */
#include "Models/AppSection.h"
#include "SymbolMap.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

namespace Nimbral {
namespace {

// Every symbol name the screens of the whole product use, so a screen that
// lands later finds its glyphs already there.
const char *const kProductSymbols[] = {
    "app", "app.dashed", "archivebox", "arrow.clockwise", "arrow.down.circle.fill", "arrow.down.doc.fill",
    "arrow.forward.circle", "arrow.forward.circle.fill", "arrow.right.circle", "arrow.triangle.2.circlepath",
    "arrow.up", "battery.100", "battery.100.bolt", "battery.25", "battery.75", "battery.slash", "bell.badge.fill",
    "bolt.fill", "bolt.heart.fill", "bolt.horizontal.fill", "brain.head.profile",
    "bubble.left.and.text.bubble.right.fill", "calendar.badge.clock", "chart.pie.fill", "checklist", "checkmark",
    "checkmark.circle.fill", "checkmark.seal", "checkmark.seal.fill", "checkmark.shield.fill", "chevron.right",
    "circle", "clock", "clock.arrow.circlepath", "cpu", "cpu.fill", "doc", "doc.fill", "doc.on.doc.fill",
    "doc.richtext", "doc.text", "doc.text.fill", "doc.text.magnifyingglass", "doc.viewfinder.fill", "envelope.badge",
    "envelope.fill", "exclamationmark.octagon.fill", "exclamationmark.triangle.fill", "eye.fill", "film", "flame",
    "flame.fill", "folder", "folder.fill", "gauge.with.dots.needle.0percent", "gauge.with.dots.needle.50percent",
    "gearshape.fill", "globe", "hammer.fill", "hand.raised.fill", "hand.tap.fill", "heart.text.square",
    "internaldrive", "internaldrive.fill", "key.fill", "lightbulb.fill", "list.bullet.rectangle", "lock.shield.fill",
    "macwindow", "macwindow.on.rectangle", "magnifyingglass", "magnifyingglass.circle.fill", "memorychip",
    "memorychip.fill", "message.fill", "music.note", "network", "paintpalette.fill", "photo", "photo.stack.fill",
    "plus", "power", "powerplug.fill", "questionmark.circle.fill", "questionmark.diamond.fill",
    "questionmark.folder", "rectangle.on.rectangle", "safari", "safari.fill", "shield.fill",
    "shield.lefthalf.filled", "shippingbox.fill", "sparkles", "stethoscope", "stop.fill", "tablecells",
    "thermometer.high", "thermometer.low", "thermometer.medium", "trash", "trash.fill", "tray.full.fill",
    "wand.and.stars", "waveform.path.ecg", "wrench.and.screwdriver.fill", "xmark", "xmark.app.fill",
    "xmark.circle.fill",
};

// Symbol names written in the sources: QML properties that name a symbol,
// and C++ string literals on lines that speak of a symbol.
QSet<QString> symbolsInSources()
{
    QSet<QString> found;
    // In QML, a name, symbol or systemImage property set to a lower-case dotted word: symbol:
    // "chevron.right" yields chevron.right, while name: "Holiday" is skipped because it starts
    // upper-case.
    const QRegularExpression qmlProperty(
        QStringLiteral(R"re(\b(?:name|symbol|systemImage)\s*:\s*"([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    // In C++, any lower-case dotted literal; it is applied only to lines that mention symbol or
    // systemImage in any case.
    const QRegularExpression cppLiteral(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    // NIMBRAL_SOURCE_DIR is a string literal joined at compile time with "/src"; subdirectories
    // are searched too.
    QDirIterator it(QStringLiteral(NIMBRAL_SOURCE_DIR "/src"), {"*.qml", "*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("/SymbolMap.cpp")))
            continue;
        QFile file(path);
        // A file that cannot be opened is passed over without failing the test.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const bool qml = path.endsWith(QStringLiteral(".qml"));
        // Matching is line by line, so a property whose value sits on a later line is not found.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (qml) {
                for (auto m = qmlProperty.globalMatch(line); m.hasNext();)
                    found.insert(m.next().captured(1));
            } else if (line.contains(QStringLiteral("systemImage"), Qt::CaseInsensitive) ||
                       line.contains(QStringLiteral("symbol"), Qt::CaseInsensitive)) {
                for (auto m = cppLiteral.globalMatch(line); m.hasNext();) {
                    const QString literal = m.next().captured(1);
                    // Property names of the rows that carry symbols.
                    if (literal != u"symbol" && literal != u"systemImage")
                        found.insert(literal);
                }
            }
        }
    }
    return found;
}

TEST(SymbolMapTest, EveryProductSymbolHasAGlyph)
{
    for (const char *symbol : kProductSymbols)
        EXPECT_TRUE(SymbolMap::codepoint(QString::fromLatin1(symbol)).has_value()) << symbol;
}

TEST(SymbolMapTest, EverySectionSymbolHasAGlyph)
{
    for (AppSection section : allAppSections())
        EXPECT_TRUE(SymbolMap::codepoint(systemImage(section)).has_value()) << toString(section).toStdString();
}

TEST(SymbolMapTest, EverySymbolNamedInTheSourcesHasAGlyph)
{
    const QSet<QString> names = symbolsInSources();
    // Guards against a scan that found nothing, which would let the loop below pass with no checks
    // at all.
    ASSERT_TRUE(names.contains(QStringLiteral("chevron.right"))) << "the scan found nothing";
    for (const QString &name : names)
        EXPECT_TRUE(SymbolMap::codepoint(name).has_value()) << name.toStdString();
}

TEST(SymbolMapTest, EveryGlyphExistsInTheBundledFont)
{
    // The pixel size does not affect which characters the font covers.
    const QRawFont font(QStringLiteral(":/Nimbral/fonts/MaterialIcons-Regular.ttf"), 24);
    ASSERT_TRUE(font.isValid());
    for (const QString &symbol : SymbolMap::symbols())
        EXPECT_TRUE(font.supportsCharacter(QChar(*SymbolMap::codepoint(symbol)))) << symbol.toStdString();
}

TEST(SymbolMapTest, CodepointsMatchTheFontPackageNames)
{
    // The package's own name-to-codepoint table, where it is installed.
    QFile table(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // Skips on systems without the package, rather than failing.
    if (!table.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the font package's name table is not installed";
    QHash<QString, char16_t> byName;
    // Matches entries such as "some_name": 1a2b, taking the name and the hex number, here 0x1a2b.
    const QRegularExpression entry(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-f]+),)re"));
    for (auto m = entry.globalMatch(QString::fromUtf8(table.readAll())); m.hasNext();) {
        const auto match = m.next();
        byName.insert(match.captured(1), char16_t(match.captured(2).toUInt(nullptr, 16)));
    }
    for (const QString &symbol : SymbolMap::symbols()) {
        const QString material = SymbolMap::materialName(symbol);
        // Stops at the first material name the package does not list, since its value would
        // compare as 0.
        ASSERT_TRUE(byName.contains(material)) << material.toStdString();
        EXPECT_EQ(byName.value(material), *SymbolMap::codepoint(symbol)) << symbol.toStdString();
    }
}

TEST(SymbolMapTest, UnknownNamesHaveNoGlyph)
{
    EXPECT_FALSE(SymbolMap::codepoint(QStringLiteral("no.such.symbol")).has_value());
    // "sparkles" is in the product list, so this shows that names are matched with their case as
    // written.
    EXPECT_TRUE(SymbolMap::glyph(QStringLiteral("Sparkles")).isEmpty());
}

} // namespace
} // namespace Nimbral
