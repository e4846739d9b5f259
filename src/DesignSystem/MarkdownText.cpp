#include "MarkdownText.h"

#include <QtCore/private/qstringiterator_p.h>
#include <QHash>
#include <QUrl>

#include <limits>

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

// Appends the text with the five markup characters escaped, copying the
// runs between them in one go.
void appendEscaped(QString &out, QStringView text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        switch (text[i].unicode()) {
        case u'&': entity = QLatin1StringView("&amp;"); break;
        case u'<': entity = QLatin1StringView("&lt;"); break;
        case u'>': entity = QLatin1StringView("&gt;"); break;
        case u'"': entity = QLatin1StringView("&quot;"); break;
        case u'\'': entity = QLatin1StringView("&#39;"); break;
        default: continue;
        }
        out += text.mid(run, i - run);
        out += entity;
        run = i + 1;
    }
    out += text.mid(run);
}

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text);
    return out;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// Characters that may start inline markup.
bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'`': case u'[': case u'*': case u'_': case u'~': return true;
    default: return false;
    }
}

QLatin1StringView tagFor(QLatin1StringView marker, bool open)
{
    if (marker == QLatin1StringView("**") || marker == QLatin1StringView("__"))
        return open ? QLatin1StringView("<b>") : QLatin1StringView("</b>");
    if (marker == QLatin1StringView("~~"))
        return open ? QLatin1StringView("<s>") : QLatin1StringView("</s>");
    return open ? QLatin1StringView("<i>") : QLatin1StringView("</i>");
}

// The emphasis marker at `at`, longest first; empty when there is none.
QLatin1StringView markerAt(const QString &s, qsizetype at, qsizetype end)
{
    const QChar c = s.at(at);
    if (c != u'*' && c != u'_' && c != u'~')
        return {};
    const bool doubled = at + 1 < end && s.at(at + 1) == c;
    if (c == u'*')
        return doubled ? QLatin1StringView("**") : QLatin1StringView("*");
    if (c == u'_')
        return doubled ? QLatin1StringView("__") : QLatin1StringView("_");
    return doubled ? QLatin1StringView("~~") : QLatin1StringView();
}

// One pass over a line, with an explicit stack instead of recursion and
// every tag written straight into one output: model replies are long and
// written by someone else, so neither the nesting nor the length of a line
// may cost more than a bounded amount per character.
class InlineParser {
public:
    explicit InlineParser(const QString &line) : s(line) {}

    std::optional<QString> run()
    {
        if (!matchBrackets())
            return std::nullopt;
        out.reserve(s.size() + s.size() / 4);
        qsizetype i = 0;
        while (true) {
            const qsizetype end = stack.isEmpty() ? s.size() : segmentEnd();
            if (i >= end) {
                if (stack.isEmpty())
                    break;
                // The end of a link's text: whatever opened inside it must be
                // closed by now.
                if (stack.last().kind != Frame::Kind::link)
                    return std::nullopt;
                const Frame link = stack.takeLast();
                if (link.openable)
                    out += QStringLiteral("</a>");
                i = link.resume;
                continue;
            }
            const QChar c = s.at(i);
            if (!isSpecial(c)) {
                qsizetype j = i + 1;
                while (j < end && !isSpecial(s.at(j)))
                    ++j;
                appendEscaped(out, QStringView(s).mid(i, j - i));
                i = j;
                continue;
            }
            if (c == u'\\' && i + 1 < end && s.at(i + 1).isPunct()) {
                appendEscaped(out, QStringView(s).mid(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                // A run of backticks opens a code span that the next run of
                // the same length closes.
                const qsizetype length = runLength.at(i);
                const qsizetype close = runClose.at(i);
                if (length == 0 || close < 0 || close >= end)
                    return std::nullopt;
                QStringView code = QStringView(s).mid(i + length, close - i - length);
                // One space either side is padding, unless the span is all spaces.
                if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' &&
                    code.count(u' ') != code.size())
                    code = code.mid(1, code.size() - 2);
                out += QLatin1StringView("<code>");
                appendEscaped(out, code);
                out += QLatin1StringView("</code>");
                i = close + length;
                continue;
            }
            if (c == u'[') {
                if (const auto link = linkAt(i, end)) {
                    if (!push(*link))
                        return std::nullopt;
                    if (link->openable) {
                        out += QLatin1StringView("<a href=\"");
                        appendEscaped(out, link->url);
                        out += QLatin1StringView("\">");
                    }
                    i = i + 1;
                    continue;
                }
            }
            QLatin1StringView marker = markerAt(s, i, end);
            const bool inEmphasis = !stack.isEmpty() && stack.last().kind == Frame::Kind::emphasis;
            // "***" closing "*" inside "**": the inner single marker closes first.
            if (marker.size() == 2 && inEmphasis && stack.last().marker == marker.first(1))
                marker = marker.first(1);
            if (!marker.isEmpty()) {
                const bool underscore = marker.front() == '_';
                const qsizetype start = stack.isEmpty() ? 0 : segmentStart();
                const QChar before = i > start ? s.at(i - 1) : QChar(u' ');
                const qsizetype after = i + marker.size();
                const QChar next = after < end ? s.at(after) : QChar(u' ');
                const bool canClose = inEmphasis && stack.last().marker == marker && !isBlank(before) &&
                                      !(underscore && isWordChar(next));
                const bool canOpen = !isBlank(next) && after < end && !(underscore && isWordChar(before));
                if (canClose) {
                    stack.removeLast();
                    out += tagFor(marker, false);
                } else if (canOpen) {
                    Frame frame;
                    frame.marker = marker;
                    if (!push(frame))
                        return std::nullopt;
                    out += tagFor(marker, true);
                } else {
                    out += marker;
                }
                i = after;
                continue;
            }
            appendEscaped(out, QStringView(s).mid(i, 1));
            ++i;
        }
        return out;
    }

private:
    struct Frame {
        enum class Kind { emphasis, link };
        Kind kind = Kind::emphasis;
        QLatin1StringView marker; // emphasis
        qsizetype start = 0; // link: first character of its text
        qsizetype end = 0;   // link: the closing bracket
        qsizetype resume = 0; // link: past the closing parenthesis
        QString url;
        bool openable = false;
    };

    // Deeper lines are shown as plain text.
    static constexpr qsizetype maxNesting = 32;

    bool push(const Frame &frame)
    {
        if (stack.size() >= maxNesting)
            return false;
        stack.append(frame);
        return true;
    }

    // Bounds of the innermost link's text (emphasis frames share it).
    qsizetype segmentEnd() const
    {
        for (qsizetype k = stack.size() - 1; k >= 0; --k)
            if (stack.at(k).kind == Frame::Kind::link)
                return stack.at(k).end;
        return s.size();
    }
    qsizetype segmentStart() const
    {
        for (qsizetype k = stack.size() - 1; k >= 0; --k)
            if (stack.at(k).kind == Frame::Kind::link)
                return stack.at(k).start;
        return 0;
    }

    // Pairs every "[" with its "]" and every run of backticks with the next
    // run of the same length (a backslash hides the next character), and
    // notes, from the right, where the next ")" is; all once per line.
    bool matchBrackets()
    {
        if (s.size() >= std::numeric_limits<int>::max())
            return false;
        closing.fill(-1, s.size());
        runLength.fill(0, s.size());
        runClose.fill(-1, s.size());
        nextParen.resize(s.size() + 1);
        QList<int> open;
        QList<int> runs;
        for (qsizetype j = 0; j < s.size(); ++j) {
            if (s.at(j) == u'\\') {
                ++j;
                continue;
            }
            if (s.at(j) == u'`') {
                qsizetype k = j + 1;
                while (k < s.size() && s.at(k) == u'`')
                    ++k;
                runLength[j] = int(k - j);
                runs.append(int(j));
                j = k - 1;
            } else if (s.at(j) == u'[') {
                open.append(int(j));
            } else if (s.at(j) == u']' && !open.isEmpty()) {
                closing[open.takeLast()] = int(j);
            }
        }
        QHash<int, int> laterRun; // run length -> start of the nearest run to the right
        for (qsizetype r = runs.size() - 1; r >= 0; --r) {
            const int start = runs.at(r);
            auto later = laterRun.find(runLength.at(start));
            if (later != laterRun.end()) {
                runClose[start] = *later;
                *later = start;
            } else {
                laterRun.insert(runLength.at(start), start);
            }
        }
        nextParen[s.size()] = -1;
        for (qsizetype j = s.size() - 1; j >= 0; --j)
            nextParen[j] = s.at(j) == u')' ? int(j) : nextParen[j + 1];
        return true;
    }

    // "[text](url)" starting at `open`, wholly before `end` (the end of the
    // line, or of the link text it lies in).
    std::optional<Frame> linkAt(qsizetype open, qsizetype end) const
    {
        const qsizetype close = closing.at(open);
        if (close < 0 || close + 1 >= end || s.at(close + 1) != u'(')
            return std::nullopt;
        const qsizetype paren = nextParen.at(close + 2);
        if (paren < 0 || paren >= end)
            return std::nullopt;
        Frame link;
        link.kind = Frame::Kind::link;
        link.start = open + 1;
        link.end = close;
        link.resume = paren + 1;
        link.url = trimmed(s.mid(close + 2, paren - close - 2));
        link.openable = MarkdownText::isOpenableLink(link.url);
        return link;
    }

    const QString &s;
    QString out;
    QList<Frame> stack;
    QList<int> closing;
    QList<int> runLength;
    QList<int> runClose;
    QList<int> nextParen;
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
