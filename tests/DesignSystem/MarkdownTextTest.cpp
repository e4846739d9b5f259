/*
 * Tests the text pipeline for replies. MarkdownText::parse turns each non-blank line into one
 * Block: a heading, bullet, numbered item or paragraph. inlineHtml turns a line's inline markup
 * into escaped rich text, or gives nullopt when the markup does not balance, and plainHtml is then
 * the fallback. Only http and https links may open. MarkdownRows splits blocks into rows of at
 * most maxRowCharacters, stops at maxShownCharacters or maxRows, and ends with a notice row that
 * counts the rest. Hostile lines of 16 KiB and 1 MiB check that the work stays bounded and that no
 * markup from the input survives.
 */
#include "MarkdownRows.h"
#include "MarkdownText.h"
#include "Support/Localizer.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace Nimbral {

// Lets gtest print a Block in failure messages by kind number, level, marker and content; it lives
// in namespace Nimbral so that argument-dependent lookup finds it for MarkdownText::Block.
void PrintTo(const MarkdownText::Block &b, std::ostream *os)
{
    *os << "{kind " << int(b.kind) << ", level " << b.level << ", marker '" << b.marker.toStdString()
        << "', content '" << b.content.toStdString() << "'}";
}

namespace {

using Block = MarkdownText::Block;

// One parse case: a label for failures, the input text, and the exact list of blocks expected in
// order.
struct ParseCase {
    const char *name;
    QString text;
    QList<Block> expected;
};

TEST(MarkdownTextTest, ParsesEachLineIntoOneBlock)
{
    // U+2022 counts as a bullet marker alongside "-" and "*".
    const QString bulletGlyph = QString(QChar(0x2022));
    // This digit is one UTF-16 unit, while the next is a surrogate pair; the two cases check that
    // digits are recognised by code point, not by UTF-16 unit.
    const QString arabicIndic = QString::fromUtf8("\u0663"); // ٣
    const QString mathDigit = QString::fromUcs4(U"\U0001D7D9"); // 𝟙, outside the basic plane
    // Rules shown here: at most six heading marks are counted and a seventh joins the content; a
    // bullet needs a space after its mark; a number needs "." or ")" followed by text; heading and
    // bullet markers are checked before numbers; leading indentation is dropped; blank lines give
    // no block.
    const ParseCase cases[] = {
        {"level-2 heading", "## Disk", {Block::heading(2, "Disk")}},
        {"seventh mark stays in the content", "####### Deep", {Block::heading(6, "# Deep")}},
        {"no space needed after the marks", "#tag", {Block::heading(1, "tag")}},
        {"heading content is trimmed again", "###   Spaced  ", {Block::heading(3, "Spaced")}},
        {"marks alone are a paragraph", "###", {Block::paragraph("###")}},
        {"hyphen bullet", "- item", {Block::bullet("item")}},
        {"asterisk bullet", "* item", {Block::bullet("item")}},
        {"glyph bullet", bulletGlyph + " item", {Block::bullet("item")}},
        {"hyphen glued to a word", "-item", {Block::paragraph("-item")}},
        {"emphasis is not a bullet", "*word*", {Block::paragraph("*word*")}},
        {"strong emphasis is not a bullet", "** strong**", {Block::paragraph("** strong**")}},
        {"a tab after the mark is no bullet", "-\titem", {Block::paragraph("-\titem")}},
        {"numbered with full stop", "10. Ten", {Block::ordered("10", "Ten")}},
        {"numbered with parenthesis", "3) Three", {Block::ordered("3", "Three")}},
        {"Unicode digits", arabicIndic + ". Item", {Block::ordered(arabicIndic, "Item")}},
        {"digits outside the basic plane", mathDigit + ") Item", {Block::ordered(mathDigit, "Item")}},
        {"number alone", "1.", {Block::paragraph("1.")}},
        {"decimal number", "1.5 GB free", {Block::paragraph("1.5 GB free")}},
        {"year with full stop", "2024.", {Block::paragraph("2024.")}},
        {"heading wins over a numbered item", "# 1. First", {Block::heading(1, "1. First")}},
        {"bullet wins over a numbered item", "- 2. Second", {Block::bullet("2. Second")}},
        {"quotes and fences stay paragraphs", "> quote\n```", {Block::paragraph("> quote"), Block::paragraph("```")}},
        {"indented items lose their nesting", "   - nested\n\t2. also", {Block::bullet("nested"), Block::ordered("2", "also")}},
        {"blank lines leave no trace", "one\n\n   \ntwo\nthree", {Block::paragraph("one"), Block::paragraph("two"), Block::paragraph("three")}},
        {"empty text", "", {}},
        {"all blank text", " \n\t\n", {}},
    };
    // Each case compares the whole block list, so an extra or missing block fails just as a wrong
    // field does.
    for (const ParseCase &c : cases)
        EXPECT_EQ(MarkdownText::parse(c.text), c.expected) << c.name;
}

TEST(MarkdownTextTest, InlineStylingBecomesEscapedRichText)
{
    // A nullopt result means the line's markup did not balance, and the caller shows plainHtml
    // instead.
    const struct {
        const char *name;
        QString line;
        std::optional<QString> html;
    } cases[] = {
        {"plain", "Free 2 GB", QStringLiteral("Free 2 GB")},
        {"strong", "a **bold** b", QStringLiteral("a <b>bold</b> b")},
        {"emphasis", "a *it* b", QStringLiteral("a <i>it</i> b")},
        {"underscore emphasis", "_it_", QStringLiteral("<i>it</i>")},
        {"snake case stays text", "my_file_name", QStringLiteral("my_file_name")},
        {"code keeps its markup literal", "`a*b<c>`", QStringLiteral("<code>a*b&lt;c&gt;</code>")},
        {"strikethrough", "~~old~~", QStringLiteral("<s>old</s>")},
        {"nested", "**bold *and it***", QStringLiteral("<b>bold <i>and it</i></b>")},
        {"lone asterisk between spaces", "5 * 3", QStringLiteral("5 * 3")},
        {"https link", "[site](https://example.org/a?b=1&c=2)",
         QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>")},
        {"other schemes lose the link", "[run](javascript:void)", QStringLiteral("run")},
        {"file links lose the link", "[x](file:///etc/passwd)", QStringLiteral("x")},
        {"raw HTML is shown as text", "<img src=x onerror=y>", QStringLiteral("&lt;img src=x onerror=y&gt;")},
        {"a quote cannot leave the attribute", "[a](https://e.org/\"onmouseover=x)", QStringLiteral("a")},
        {"escaped marker", "\\*not\\*", QStringLiteral("*not*")},
        {"whitespace is kept", "a   b", QStringLiteral("a   b")},
        {"unbalanced strong", "**open", std::nullopt},
        {"unclosed code span", "`open", std::nullopt},
        {"a longer run holds single backticks", "``a`b``", QStringLiteral("<code>a`b</code>")},
        {"a run closes only on the same length", "`a``b`", QStringLiteral("<code>a``b</code>")},
        {"one padding space each side goes", "`` `x` ``", QStringLiteral("<code>`x`</code>")},
        {"a span of spaces stays", "` `", QStringLiteral("<code> </code>")},
        {"a fence line has no closing run", "```bash", std::nullopt},
        {"two spans", "`a` and `b`", QStringLiteral("<code>a</code> and <code>b</code>")},
    };
    // Each case checks both the presence of a result and its exact HTML.
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownText::inlineHtml(c.line), c.html) << c.name;
}

// A link may hold links and emphasis, but anything opened inside the link text must also close
// there; otherwise the whole line gives nullopt.
TEST(MarkdownTextTest, LinksNestAndEndWithinTheirOwnText)
{
    const struct {
        const char *name;
        QString line;
        std::optional<QString> html;
    } cases[] = {
        {"link inside a link's text", "[a [b](https://b.org) c](https://a.org)",
         QStringLiteral("<a href=\"https://a.org\">a <a href=\"https://b.org\">b</a> c</a>")},
        {"inner link whose end lies outside the text", "[[a](x](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\">[a](x</a>")},
        {"unclosed inner links stay text", "[[a]([a](](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\">[a]([a](</a>")},
        {"emphasis inside a link", "[**big** deal](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\"><b>big</b> deal</a>")},
        {"emphasis may not leave the link text", "[**big](https://e.org)**", std::nullopt},
        {"code span may not leave the link text", "[a `b](https://e.org)`", std::nullopt},
        {"a bracket inside code still pairs", "[a `]` b](https://e.org)",
         QStringLiteral("[a <code>]</code> b](https://e.org)")},
        {"escaped closing bracket", "[a\\]](https://e.org)", QStringLiteral("<a href=\"https://e.org\">a]</a>")},
        {"escaped backslash before the bracket", "[a\\\\](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\">a\\</a>")},
        {"brackets without a target", "[a] and [b]", QStringLiteral("[a] and [b]")},
        {"target that never closes", "[a](https://e.org", QStringLiteral("[a](https://e.org")},
        {"emphasis opening at the start of link text", "[*a*](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\"><i>a</i></a>")},
        {"marker at the end of link text cannot open", "[a *](https://e.org)",
         QStringLiteral("<a href=\"https://e.org\">a *</a>")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownText::inlineHtml(c.line), c.html) << c.name;
}

TEST(MarkdownTextTest, HostileLinesEndQuicklyAsTextOrPlainLines)
{
    // Shapes that once overflowed the stack or took quadratic time. Each
    // line either renders or falls back to plain text; nothing of it may
    // survive as markup.
    const auto repeated = [](const QString &unit, qsizetype size) {
        // Whole units are appended until the text reaches size, so the result can overshoot by
        // less than one unit.
        QString text;
        while (text.size() < size)
            text += unit;
        return text;
    };
    for (qsizetype size : {qsizetype(16 * 1024), qsizetype(1024 * 1024)}) {
        // Nesting depth is a fifth of the size, for example 16384 / 5 = 3276 opening brackets.
        const qsizetype depth = size / 5;
        const QList<QString> lines{
            QString(depth, u'[') + u'x' + repeated(QStringLiteral("](h)"), depth * 4),
            QString(depth, u'[') + u'x' + repeated(QStringLiteral("](https://e.org)"), depth * 16),
            QString(size, u'['),
            repeated(QStringLiteral("[a]("), size),
            repeated(QStringLiteral("[a]("), size) + u')',
            repeated(QStringLiteral("*_"), size),
            repeated(QStringLiteral("**a "), size),
            repeated(QStringLiteral("~~"), size),
            repeated(QStringLiteral("`"), size),
            repeated(QStringLiteral("\\"), size),
            repeated(QStringLiteral("<a href=x>"), size),
        };
        for (const QString &line : lines) {
            const std::optional<QString> html = MarkdownText::inlineHtml(line);
            // Shows what a caller would show: the rich text when it exists, and the escaped plain
            // line otherwise.
            const QString shown = html.value_or(MarkdownText::plainHtml(line));
            EXPECT_FALSE(shown.contains(QStringLiteral("<a href=x>"))) << line.left(16).toStdString();
            // The target "h" is no web link, so it must never become an href, at any depth.
            EXPECT_FALSE(shown.contains(QStringLiteral("href=\"h\""))) << "only web links become links";
            if (html) {
                // However deep the brackets go, no more than 32 anchors are emitted.
                EXPECT_LE(html->count(QStringLiteral("<a ")), 32) << "nesting is bounded";
            }
        }
        // Each "- [x" line is its own bullet, so the block count is the number of units: 16384
        // chars need ceil(16384 / 5) = 3277 of them.
        const QList<MarkdownText::Block> blocks = MarkdownText::parse(repeated(QStringLiteral("- [x\n"), size));
        EXPECT_EQ(blocks.size(), size / 5 + (size % 5 ? 1 : 0));
    }
    // Within the bound, nesting still renders.
    QString nested = QStringLiteral("x");
    // Eight wrappings give eight nested web links, which stays within the 32-anchor limit.
    for (int i = 0; i < 8; ++i)
        nested = u'[' + nested + QStringLiteral("](https://e.org)");
    EXPECT_EQ(MarkdownText::inlineHtml(nested)->count(QStringLiteral("<a href=\"https://e.org\">")), 8);
    // Here 80 "*_" openers and 80 "_*" closers make 160 nested emphasis levels.
    EXPECT_EQ(MarkdownText::inlineHtml(repeated(QStringLiteral("*_"), 80) + u'x' + repeated(QStringLiteral("_*"), 80)),
              std::nullopt)
        << "past the bound the line is shown as plain text";
}

TEST(MarkdownTextTest, PlainFallbackEscapesEverything)
{
    // The fallback leaves markers literal and escapes only <, > and &.
    EXPECT_EQ(MarkdownText::plainHtml("**open <b>&"), QStringLiteral("**open &lt;b&gt;&amp;"));
}

TEST(MarkdownTextTest, OnlyWebLinksOpen)
{
    // Only http and https, in any letter case, may open, and a scheme with nothing after "//" is
    // refused.
    const struct {
        const char *url;
        bool openable;
    } cases[] = {
        {"https://example.org", true}, {"http://example.org/x", true},   {"HTTPS://EXAMPLE.ORG", true},
        {"ftp://example.org", false},  {"javascript:alert(1)", false},   {"file:///etc/passwd", false},
        {"mailto:a@b.c", false},       {"https://", false},              {"relative/path", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownText::isOpenableLink(QString::fromLatin1(c.url)), c.openable) << c.url;
}

// The text of each row with the rich-text wrapping taken off.
QStringList rowTexts(const QVariantList &rows)
{
    // Made static so the pattern is compiled once; removing tags leaves entities such as &amp; in
    // place, so lengths are counted on the escaped text.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QStringList texts;
    for (const QVariant &row : rows)
        texts.append(row.toMap().value(QStringLiteral("html")).toString().remove(tags));
    return texts;
}

TEST(MarkdownTextTest, LongBlocksContinueOnBoundedRowsAndNothingGoesUnmarked)
{
    const qsizetype rowMax = MarkdownRows::maxRowCharacters;
    const auto words = [](qsizetype size) {
        QString text;
        while (text.size() < size)
            text += QStringLiteral("word ");
        // Cut to exactly size characters, so the last word may be partial.
        return text.left(size);
    };
    const QString face = QString::fromUcs4(U"\U0001F600");
    // A run with no space whose cut would fall between the halves of a pair.
    const QString pairs = QString(rowMax - 1, u'a') + face + QString(100, u'b');
    const struct {
        const char *name;
        QString text;
        qsizetype rows;
    } cases[] = {
        {"short paragraph", "Just one line", 1},
        {"exactly one row", QString(rowMax, u'x'), 1},
        {"long paragraph of words", words(rowMax * 2 + 10), 3},
        {"long line without spaces", QString(rowMax * 3, u'x'), 3},
        {"pair at the cut", pairs, 2},
        {"long item", "- " + words(rowMax + 10), 2},
    };
    MarkdownRows markdown;
    for (const auto &c : cases) {
        // One MarkdownRows instance is reused for every case, so rows() must not carry state from
        // one call to the next.
        const QVariantList rows = markdown.rows(c.text);
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        const QStringList texts = rowTexts(rows);
        const QString kind = rows.first().toMap().value(QStringLiteral("kind")).toString();
        // Every row stays within rowMax and never starts with a low surrogate. Only the first row
        // is unmarked as continued, and all rows keep the first row's kind.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariantMap row = rows.at(r).toMap();
            EXPECT_LE(texts.at(r).size(), rowMax) << c.name;
            EXPECT_FALSE(texts.at(r).front().isLowSurrogate()) << c.name;
            EXPECT_EQ(row.value(QStringLiteral("continued")).toBool(), r > 0) << c.name;
            EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), kind) << c.name;
        }
        // Nothing of the block is lost or repeated between its rows.
        EXPECT_EQ(texts.join(QString()), MarkdownText::parse(c.text).first().content) << c.name;
    }

    // Past the whole limit, one row says how much more there is.
    const QString huge = words(MarkdownRows::maxShownCharacters * 4);
    const QVariantList rows = markdown.rows(huge);
    const QStringList texts = rowTexts(rows);
    qsizetype shown = 0;
    // Sums every row except the last, which is the notice.
    for (qsizetype r = 0; r + 1 < texts.size(); ++r)
        shown += texts.at(r).size();
    EXPECT_GE(shown, MarkdownRows::maxShownCharacters);
    // Rows are filled until the limit is reached, so the overshoot is less than one row.
    EXPECT_LT(shown, MarkdownRows::maxShownCharacters + rowMax);
    const QVariantMap notice = rows.last().toMap();
    EXPECT_EQ(notice.value(QStringLiteral("kind")).toString(), QStringLiteral("notice"));
    // A count of five digits, grouped as the language writes it.
    EXPECT_TRUE(texts.last().contains(QLocale(Localizer::shared().resolvedCode())
                                          .toString(MarkdownText::parse(huge).first().content.size() - shown)))
        << texts.last().toStdString();

    // Hostile replies of 1 MiB: whatever their shape, what is laid out stays
    // within the limits, nothing of the input survives as markup, and the
    // rest is counted.
    const auto repeated = [](const QString &unit) {
        QString text;
        while (text.size() < 1024 * 1024)
            text += unit;
        return text;
    };
    const QStringList hostile{
        QString(200'000, u'[') + u'x' + repeated(QStringLiteral("](h)")).left(800'000),
        repeated(QStringLiteral("[a](")),
        repeated(QStringLiteral("*_")),
        repeated(QStringLiteral("`")),
        repeated(QStringLiteral("`` `")),
        repeated(QStringLiteral("<a href=x>")),
        repeated(QStringLiteral("- \n")),
        repeated(QStringLiteral("# `a` [b](https://e.org) ")),
    };
    for (const QString &text : hostile) {
        const QVariantList hostileRows = markdown.rows(text);
        SCOPED_TRACE(text.left(12).toStdString());
        ASSERT_FALSE(hostileRows.isEmpty());
        // At most maxRows content rows, plus the one notice.
        EXPECT_LE(hostileRows.size(), MarkdownRows::maxRows + 1);
        const QStringList hostileTexts = rowTexts(hostileRows);
        qsizetype laidOut = 0;
        for (const QVariant &row : hostileRows) {
            const QString html = row.toMap().value(QStringLiteral("html")).toString();
            EXPECT_FALSE(html.contains(QStringLiteral("<a href=x>")));
            laidOut += html.size();
        }
        // Total HTML stays under 16 times the shown limit, which bounds how much escaping and tags
        // can inflate the output.
        EXPECT_LT(laidOut, 16 * MarkdownRows::maxShownCharacters);
        EXPECT_EQ(hostileRows.last().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("notice"));
    }

    // Many short lines stop at the row limit; the count covers every later block.
    QString lines;
    // maxRows * 3 one-line items; each content "item N" is 6 characters.
    for (int i = 0; i < MarkdownRows::maxRows * 3; ++i)
        lines += QStringLiteral("- item %1\n").arg(i % 10);
    const QVariantList listRows = markdown.rows(lines);
    // The first maxRows items fill the rows and one notice follows; the 2 * maxRows items left
    // over, at 6 characters each, give the count that is checked next.
    ASSERT_EQ(listRows.size(), MarkdownRows::maxRows + 1);
    EXPECT_EQ(listRows.last().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("notice"));
    EXPECT_TRUE(rowTexts(listRows).last().contains(QString::number(MarkdownRows::maxRows * 2 * 6)))
        << rowTexts(listRows).last().toStdString();
}

} // namespace
} // namespace Nimbral
