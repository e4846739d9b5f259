#include "MarkdownRows.h"

#include "AppFonts.h"
#include "MarkdownText.h"
#include "Support/Localizer.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

namespace Nimbral {

namespace {

QString kindName(MarkdownText::Block::Kind kind)
{
    switch (kind) {
    case MarkdownText::Block::Kind::heading: return QStringLiteral("heading");
    case MarkdownText::Block::Kind::bullet: return QStringLiteral("bullet");
    case MarkdownText::Block::Kind::ordered: return QStringLiteral("ordered");
    case MarkdownText::Block::Kind::paragraph: break;
    }
    return QStringLiteral("paragraph");
}

// Where the row of `text` that starts at `from` ends: at most `limit`
// characters, preferably after a space in the last quarter, never between
// the two halves of a surrogate pair.
qsizetype rowEnd(const QString &text, qsizetype from, qsizetype limit)
{
    qsizetype end = from + limit;
    if (end >= text.size())
        return text.size();
    for (qsizetype k = end; k > end - limit / 4; --k)
        if (text.at(k - 1).isSpace())
            return k;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

// Code spans in the app's monospaced face; the family goes into a style
// attribute, so nothing that could end the attribute or the string is kept.
QString codeTag()
{
    QString family = AppFonts::monospace();
    family.removeIf([](QChar c) { return c == u'\'' || c == u'"' || c == u'\\' || c == u'<' || c == u'>' || c == u'&'; });
    return QStringLiteral("<code style=\"font-family:'%1'\">").arg(family);
}

QString rowHtml(const QString &content)
{
    static const QString code = codeTag();
    QString html = MarkdownText::inlineHtml(content).value_or(MarkdownText::plainHtml(content));
    html.replace(QLatin1StringView("<code>"), code);
    // pre-wrap keeps the line's own spacing in rich text.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>");
}

} // namespace

MarkdownRows::MarkdownRows(QObject *parent) : QObject(parent) {}

QVariantList MarkdownRows::rows(const QString &text) const
{
    QVariantList out;
    qsizetype shown = 0;
    const QList<MarkdownText::Block> blocks = MarkdownText::parse(text);
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const MarkdownText::Block &block = blocks.at(b);
        // Text layout grows faster than the length of a line, so a long
        // block is laid out as several rows of bounded length.
        for (qsizetype from = 0; from < block.content.size();) {
            if (shown >= maxShownCharacters || out.size() >= maxRows) {
                qsizetype left = block.content.size() - from;
                for (qsizetype later = b + 1; later < blocks.size(); ++later)
                    left += blocks.at(later).content.size();
                QVariantMap notice;
                notice[QStringLiteral("kind")] = QStringLiteral("notice");
                notice[QStringLiteral("level")] = 0;
                notice[QStringLiteral("marker")] = QString();
                notice[QStringLiteral("continued")] = false;
                notice[QStringLiteral("html")] = MarkdownText::plainHtml(
                    Localizer::shared().format(QStringLiteral("markdown.notShown"), QList<FormatArg>{qint64(left)}));
                out.append(notice);
                return out;
            }
            const qsizetype end = rowEnd(block.content, from, maxRowCharacters);
            QVariantMap row;
            row[QStringLiteral("kind")] = kindName(block.kind);
            row[QStringLiteral("level")] = block.level;
            row[QStringLiteral("marker")] = block.marker;
            row[QStringLiteral("continued")] = from > 0;
            row[QStringLiteral("html")] = rowHtml(from == 0 && end == block.content.size()
                                                      ? block.content
                                                      : block.content.mid(from, end - from));
            out.append(row);
            shown += end - from;
            from = end;
        }
    }
    return out;
}

bool MarkdownRows::openLink(const QString &url) const
{
    if (!MarkdownText::isOpenableLink(url))
        return false;
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace Nimbral
