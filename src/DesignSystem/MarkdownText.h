#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The small line-based Markdown subset of the advisor's texts: headings,
// bullet items, numbered items and paragraphs, one block per non-blank line.
class MarkdownText {
public:
    struct Block {
        enum class Kind { heading, bullet, ordered, paragraph };
        Kind kind = Kind::paragraph;
        int level = 0;  // headings: 1...6
        QString marker; // numbered items: the digits
        QString content;

        bool operator==(const Block &) const = default;

        static Block heading(int level, const QString &content) { return {Kind::heading, level, {}, content}; }
        static Block bullet(const QString &content) { return {Kind::bullet, 0, {}, content}; }
        static Block ordered(const QString &marker, const QString &content)
        {
            return {Kind::ordered, 0, marker, content};
        }
        static Block paragraph(const QString &content) { return {Kind::paragraph, 0, {}, content}; }
    };

    static QList<Block> parse(const QString &text);

    // Inline styling of one line as escaped rich text: emphasis, strong
    // emphasis, code spans, strikethrough and http(s) links. Nothing of the
    // input survives as markup. Absent when the line does not parse (an
    // unbalanced construct); the caller then shows the line as plain text.
    static std::optional<QString> inlineHtml(const QString &line);

    // The escaped plain form of a line, for the fallback.
    static QString plainHtml(const QString &line);

    // Only web links are ever opened.
    static bool isOpenableLink(const QString &url);

private:
    struct OrderedPrefix {
        QString marker;
        QString content;
    };
    static std::optional<OrderedPrefix> orderedPrefix(const QString &line);
};

} // namespace Nimbral
