#include "MarkdownText.h"

#include <QtCore/private/qstringiterator_p.h>
#include <QUrl>

namespace Nimbral {

namespace {

// Spaces and tabs only: line breaks are not trimmed.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmed(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s.at(begin)))
        ++begin;
    while (end > begin && isBlank(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

QString escaped(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

struct InlineParser {
    const QString &s;
    qsizetype i = 0;

    struct Frame {
        QString marker;
        QString html;
    };

    static QString tagFor(const QString &marker, bool open)
    {
        QString tag;
        if (marker == u"**" || marker == u"__")
            tag = QStringLiteral("b");
        else if (marker == u"~~")
            tag = QStringLiteral("s");
        else
            tag = QStringLiteral("i");
        return open ? u'<' + tag + u'>' : QStringLiteral("</") + tag + u'>';
    }

    QString markerAt(qsizetype at) const
    {
        for (const char *m : {"**", "__", "~~", "*", "_"}) {
            const QString marker = QString::fromLatin1(m);
            if (s.mid(at, marker.size()) == marker)
                return marker;
        }
        return {};
    }

    // A link is "[text](url)" on one line; returns the end index past ")".
    std::optional<qsizetype> linkEnd(qsizetype open, QString &text, QString &url) const
    {
        int depth = 0;
        for (qsizetype j = open; j < s.size(); ++j) {
            if (s.at(j) == u'\\') {
                ++j;
                continue;
            }
            if (s.at(j) == u'[')
                ++depth;
            else if (s.at(j) == u']' && --depth == 0) {
                if (j + 1 >= s.size() || s.at(j + 1) != u'(')
                    return std::nullopt;
                const qsizetype close = s.indexOf(u')', j + 2);
                if (close < 0)
                    return std::nullopt;
                text = s.mid(open + 1, j - open - 1);
                url = trimmed(s.mid(j + 2, close - j - 2));
                return close + 1;
            }
        }
        return std::nullopt;
    }

    std::optional<QString> run()
    {
        QList<Frame> stack{Frame{}};
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == u'\\' && i + 1 < s.size() && s.at(i + 1).isPunct()) {
                stack.last().html += escaped(s.at(i + 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype close = s.indexOf(u'`', i + 1);
                if (close < 0)
                    return std::nullopt;
                stack.last().html += QStringLiteral("<code>") + escaped(s.mid(i + 1, close - i - 1)) +
                                     QStringLiteral("</code>");
                i = close + 1;
                continue;
            }
            if (c == u'[') {
                QString text;
                QString url;
                if (const auto end = linkEnd(i, text, url)) {
                    const auto label = MarkdownText::inlineHtml(text);
                    if (!label)
                        return std::nullopt;
                    if (MarkdownText::isOpenableLink(url))
                        stack.last().html += QStringLiteral("<a href=\"") + escaped(url) + QStringLiteral("\">") +
                                             *label + QStringLiteral("</a>");
                    else
                        stack.last().html += *label;
                    i = *end;
                    continue;
                }
            }
            QString marker = markerAt(i);
            // "***" closing "*" inside "**": the inner single marker closes first.
            if (marker.size() == 2 && stack.size() > 1 && stack.last().marker == marker.left(1))
                marker = marker.left(1);
            if (!marker.isEmpty()) {
                const bool underscore = marker.startsWith(u'_');
                const QChar before = i > 0 ? s.at(i - 1) : QChar(u' ');
                const qsizetype after = i + marker.size();
                const QChar next = after < s.size() ? s.at(after) : QChar(u' ');
                const bool canClose = stack.size() > 1 && stack.last().marker == marker && !isBlank(before) &&
                                      !(underscore && isWordChar(next));
                const bool canOpen = !isBlank(next) && after < s.size() && !(underscore && isWordChar(before));
                if (canClose) {
                    Frame done = stack.takeLast();
                    stack.last().html += tagFor(marker, true) + done.html + tagFor(marker, false);
                    i = after;
                    continue;
                }
                if (canOpen) {
                    stack.append(Frame{marker, {}});
                    i = after;
                    continue;
                }
                stack.last().html += escaped(marker);
                i = after;
                continue;
            }
            stack.last().html += escaped(c);
            ++i;
        }
        if (stack.size() > 1)
            return std::nullopt;
        return stack.first().html;
    }
};

} // namespace

QList<MarkdownText::Block> MarkdownText::parse(const QString &text)
{
    QList<Block> blocks;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = trimmed(raw);
        if (line.isEmpty())
            continue;

        if (line.startsWith(u'#')) {
            int level = 0;
            while (level < 6 && level < line.size() && line.at(level) == u'#')
                ++level;
            const QString content = trimmed(line.mid(level));
            if (!content.isEmpty()) {
                blocks.append(Block::heading(level, content));
                continue;
            }
        }

        if (line.size() >= 2 && line.at(1) == u' ' &&
            (line.at(0) == u'-' || line.at(0) == u'*' || line.at(0) == QChar(0x2022))) {
            blocks.append(Block::bullet(trimmed(line.mid(2))));
            continue;
        }

        if (const auto ordered = orderedPrefix(line)) {
            blocks.append(Block::ordered(ordered->marker, ordered->content));
            continue;
        }

        blocks.append(Block::paragraph(line));
    }
    return blocks;
}

std::optional<MarkdownText::OrderedPrefix> MarkdownText::orderedPrefix(const QString &line)
{
    // Any character with the Unicode number property counts, outside the
    // basic plane too, so walk code points rather than UTF-16 units.
    QStringIterator it(line);
    qsizetype end = 0;
    while (it.hasNext()) {
        const char32_t cp = it.peekNext();
        if (!QChar::isNumber(cp))
            break;
        it.next();
        end = it.index();
    }
    if (end == 0 || end + 1 >= line.size())
        return std::nullopt;
    const QChar mark = line.at(end);
    if ((mark != u'.' && mark != u')') || line.at(end + 1) != u' ')
        return std::nullopt;
    return OrderedPrefix{line.left(end), trimmed(line.mid(end + 2))};
}

std::optional<QString> MarkdownText::inlineHtml(const QString &line)
{
    InlineParser parser{line};
    return parser.run();
}

QString MarkdownText::plainHtml(const QString &line) { return escaped(line); }

bool MarkdownText::isOpenableLink(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace Nimbral
