#include "MarkdownRows.h"

#include "MarkdownText.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

namespace Nimbral {

MarkdownRows::MarkdownRows(QObject *parent) : QObject(parent) {}

QVariantList MarkdownRows::rows(const QString &text) const
{
    QVariantList out;
    for (const MarkdownText::Block &block : MarkdownText::parse(text)) {
        QVariantMap row;
        switch (block.kind) {
        case MarkdownText::Block::Kind::heading: row[QStringLiteral("kind")] = QStringLiteral("heading"); break;
        case MarkdownText::Block::Kind::bullet: row[QStringLiteral("kind")] = QStringLiteral("bullet"); break;
        case MarkdownText::Block::Kind::ordered: row[QStringLiteral("kind")] = QStringLiteral("ordered"); break;
        case MarkdownText::Block::Kind::paragraph: row[QStringLiteral("kind")] = QStringLiteral("paragraph"); break;
        }
        row[QStringLiteral("level")] = block.level;
        row[QStringLiteral("marker")] = block.marker;
        const auto html = MarkdownText::inlineHtml(block.content);
        // pre-wrap keeps the line's own spacing in rich text.
        row[QStringLiteral("html")] = QStringLiteral("<span style=\"white-space:pre-wrap\">") +
                                      html.value_or(MarkdownText::plainHtml(block.content)) +
                                      QStringLiteral("</span>");
        out.append(row);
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
