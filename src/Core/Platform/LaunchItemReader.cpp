#include "Platform/LaunchItemReader.h"

#include "Platform/SmallFile.h"
#include "Platform/UserLocations.h"
#include "Support/FS.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <plist/plist.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

// Launch items are a few hundred bytes; anything far larger is not one, and a
// property-list buffer must fit the parser's 32-bit length.
constexpr qint64 maxLaunchItemBytes = 16 * 1024 * 1024;

std::optional<QByteArray> readSmallRegularFile(const QString &path)
{
    return SmallFile::read(path, maxLaunchItemBytes);
}

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<QString> plistString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char *raw = nullptr;
    plist_get_string_val(node, &raw);
    const QString text = raw ? QString::fromUtf8(raw) : QString();
    std::free(raw);
    return text;
}

// A list counts only when every element is text.
std::optional<QStringList> plistStringList(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_ARRAY)
        return std::nullopt;
    QStringList list;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<QString> element = plistString(plist_array_get_item(node, i));
        if (!element)
            return std::nullopt;
        list.append(*element);
    }
    return list;
}

// The desktop-entry escapes of string values: \s \n \t \r \\. Any other
// backslash stays for the Exec quoting rules to read.
QString unescapeDesktopString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(i + 1);
        switch (next.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default: out.append(c).append(next); break;
        }
        ++i;
    }
    return out;
}

constexpr const char *kEntryGroup = "Desktop Entry";

struct KeyFileDeleter {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

QString takeText(gchar *raw)
{
    const QString text = QString::fromUtf8(raw);
    g_free(raw);
    return text.trimmed();
}

std::optional<QString> keyString(GKeyFile *file, const char *key)
{
    gchar *raw = g_key_file_get_string(file, kEntryGroup, key, nullptr);
    if (!raw)
        return std::nullopt;
    return takeText(raw);
}

// Name[ll_CC@mod], Name[ll_CC], Name[ll@mod], Name[ll], as the desktop-entry
// rules match a locale; nothing when only the plain key is there.
std::optional<QString> keyLocaleString(GKeyFile *file, const char *key, const char *locale)
{
    gchar *language = g_key_file_get_locale_for_key(file, kEntryGroup, key, locale);
    if (!language)
        return std::nullopt;
    g_free(language);
    gchar *raw = g_key_file_get_locale_string(file, kEntryGroup, key, locale, nullptr);
    if (!raw)
        return std::nullopt;
    return takeText(raw);
}

std::optional<bool> keyBoolean(GKeyFile *file, const char *key)
{
    GError *error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, kEntryGroup, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

QStringList keyStringList(GKeyFile *file, const char *key)
{
    QStringList list;
    gsize length = 0;
    gchar **raw = g_key_file_get_string_list(file, kEntryGroup, key, &length, nullptr);
    for (gsize i = 0; raw && i < length; ++i) {
        const QString item = QString::fromUtf8(raw[i]).trimmed();
        if (!item.isEmpty())
            list.append(item);
    }
    g_strfreev(raw);
    return list;
}

// A key as the format writes it ("Name", "X-KDE-Thing", "Name[es_MX]").
bool isKeyName(QByteArrayView key)
{
    const qsizetype bracket = key.indexOf('[');
    const QByteArrayView name = bracket < 0 ? key : key.first(bracket);
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
              || c == '.'))
            return false;
    }
    if (bracket < 0)
        return true;
    const QByteArrayView locale = key.sliced(bracket);
    return locale.size() > 2 && locale.endsWith(']') && locale.sliced(1).indexOf('[') < 0
        && locale.sliced(1, locale.size() - 2).indexOf(']') < 0;
}

// The comments, groups and key lines of a file, without the lines the
// format has no place for (and keys before the first group).
QByteArray readableLines(const QByteArray &data)
{
    QByteArray out;
    bool inGroup = false;
    for (const QByteArray &raw : data.split('\n')) {
        QByteArrayView line(raw);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = line.trimmed();
        bool keep = trimmed.isEmpty() || trimmed.startsWith('#');
        if (!keep && trimmed.startsWith('[') && trimmed.endsWith(']')) {
            const QByteArrayView name = trimmed.sliced(1, trimmed.size() - 2);
            keep = !name.isEmpty() && name.indexOf('[') < 0 && name.indexOf(']') < 0;
            inGroup = inGroup || keep;
        } else if (!keep && inGroup) {
            const qsizetype equals = trimmed.indexOf('=');
            keep = equals > 0 && isKeyName(trimmed.first(equals).trimmed());
        }
        if (keep)
            out.append(line.data(), line.size()).append('\n');
    }
    return out;
}

// The Exec line with its string escapes undone. A line GLib refuses for an
// escape the format does not know (a bare \" where it wants \\") still
// names a program: it is read as written, the unknown escape left to the
// quoting rules.
QString execLine(GKeyFile *file)
{
    gchar *raw = g_key_file_get_string(file, kEntryGroup, "Exec", nullptr);
    if (raw)
        return takeText(raw);
    gchar *value = g_key_file_get_value(file, kEntryGroup, "Exec", nullptr);
    return unescapeDesktopString(takeText(value));
}

// Quoted empty arguments ("" or '') come out as empty texts.
QStringList tokenizeExec(const QString &exec)
{
    QStringList tokens;
    QString current;
    bool inToken = false;
    enum class Quote { none, doubleQuote, singleQuote } quote = Quote::none;

    auto finish = [&] {
        if (inToken)
            tokens.append(current);
        current = {};
        inToken = false;
    };

    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        switch (quote) {
        case Quote::doubleQuote:
            if (c == u'"') {
                quote = Quote::none;
            } else if (c == u'\\' && i + 1 < exec.size()
                       && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                current.append(exec.at(++i));
            } else {
                current.append(c);
            }
            break;
        case Quote::singleQuote:
            if (c == u'\'')
                quote = Quote::none;
            else
                current.append(c);
            break;
        case Quote::none:
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                finish();
            } else if (c == u'"' || c == u'\'') {
                quote = c == u'"' ? Quote::doubleQuote : Quote::singleQuote;
                inToken = true;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                inToken = true;
                current.append(exec.at(++i));
            } else {
                inToken = true;
                current.append(c);
            }
            break;
        }
    }
    finish();
    return tokens;
}

} // namespace

std::optional<LaunchItemDefinition> LaunchItemReader::read(const QString &path, const QString &locale)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == u"plist")
        return readPropertyList(path);
    if (suffix == u"desktop")
        return readDesktopEntry(path, locale);
    return std::nullopt;
}

std::optional<LaunchItemDefinition> LaunchItemReader::readPropertyList(const QString &path)
{
    const std::optional<QByteArray> data = readSmallRegularFile(path);
    if (!data || data->isEmpty())
        return std::nullopt;

    plist_t raw = nullptr;
    plist_from_memory(data->constData(), static_cast<uint32_t>(data->size()), &raw);
    const PlistPtr root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return std::nullopt;

    LaunchItemDefinition definition;
    definition.label = plistString(plist_dict_get_item(raw, "Label"));
    definition.program = plistString(plist_dict_get_item(raw, "Program"));
    definition.arguments = plistStringList(plist_dict_get_item(raw, "ProgramArguments"));
    return definition;
}

std::optional<LaunchItemDefinition> LaunchItemReader::readDesktopEntry(const QString &path, const QString &locale)
{
    const std::optional<QByteArray> data = readSmallRegularFile(path);
    if (!data)
        return std::nullopt;

    // Every translation is kept: the locale asked for need not be the process's.
    const auto load = [](const QByteArray &text) {
        KeyFilePtr file(g_key_file_new());
        if (!g_key_file_load_from_data(file.get(), text.constData(), gsize(text.size()), G_KEY_FILE_KEEP_TRANSLATIONS,
                                       nullptr))
            file.reset();
        return file;
    };
    KeyFilePtr file = load(*data);
    // GLib refuses a whole file for one line it cannot read; systemd's
    // autostart generator passes such lines over and starts the entry, so
    // the rest must still be seen.
    if (!file)
        file = load(readableLines(*data));
    if (!file || !g_key_file_has_group(file.get(), kEntryGroup))
        return std::nullopt;

    LaunchItemDefinition definition;
    const QByteArray localeName = locale.toUtf8();
    if (const std::optional<QString> name = keyString(file.get(), "Name")) {
        const std::optional<QString> localized
            = locale.isEmpty() ? std::nullopt : keyLocaleString(file.get(), "Name", localeName.constData());
        definition.label = localized && !localized->isEmpty() ? localized : name;
    }
    if (g_key_file_has_key(file.get(), kEntryGroup, "Exec", nullptr)) {
        definition.arguments = splitExec(execLine(file.get()), keyString(file.get(), "Name").value_or(QString()),
                                         keyString(file.get(), "Icon").value_or(QString()), path);
        // Refused, not cut: a shortened command line would be someone else's.
        definition.malformed = !definition.arguments.has_value();
    }
    definition.disabled = keyBoolean(file.get(), "Hidden") == std::optional<bool>(true)
        || keyBoolean(file.get(), "X-GNOME-Autostart-enabled") == std::optional<bool>(false);
    definition.onlyShowIn = keyStringList(file.get(), "OnlyShowIn");
    definition.notShowIn = keyStringList(file.get(), "NotShowIn");
    definition.tryExec = keyString(file.get(), "TryExec");
    return definition;
}

QStringList LaunchItemReader::currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool LaunchItemReader::startsAtLogin(const LaunchItemDefinition &definition, const QStringList &desktops)
{
    if (definition.disabled)
        return false;
    const auto shownIn = [&desktops](const QStringList &list) {
        return std::any_of(desktops.cbegin(), desktops.cend(), [&list](const QString &d) { return list.contains(d); });
    };
    if (!definition.onlyShowIn.isEmpty() && !shownIn(definition.onlyShowIn))
        return false;
    if (shownIn(definition.notShowIn))
        return false;
    // Absolute: that file, executable; a bare name: looked up on PATH. An
    // empty value names nothing to check.
    if (definition.tryExec && !definition.tryExec->isEmpty()
        && QStandardPaths::findExecutable(*definition.tryExec).isEmpty())
        return false;
    return true;
}

std::optional<QStringList> LaunchItemReader::splitExec(const QString &exec, const QString &name,
                                                       const QString &icon, const QString &entryPath)
{
    // Each %c copies the whole name: a small file could otherwise ask for
    // gigabytes. Nothing real comes near the kernel's own per-argument limit.
    qsizetype budget = maxExecChars;
    const auto spend = [&budget](qsizetype size) {
        budget -= size;
        return budget >= 0;
    };
    QStringList arguments;
    for (const QString &token : tokenizeExec(exec)) {
        if (token == u"%i") {
            if (!icon.isEmpty()) {
                if (!spend(icon.size() + 6))
                    return std::nullopt;
                arguments << QStringLiteral("--icon") << icon;
            }
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < token.size(); ++i) {
            const QChar c = token.at(i);
            if (c != u'%' || i + 1 == token.size()) {
                if (!spend(1))
                    return std::nullopt;
                expanded.append(c);
                continue;
            }
            const QChar code = token.at(++i);
            const qsizetype growth = code == u'c' ? name.size() : code == u'k' ? entryPath.size() : 2;
            if (!spend(growth))
                return std::nullopt;
            switch (code.unicode()) {
            case '%': expanded.append(u'%'); break;
            case 'c': expanded.append(name); break;
            case 'k': expanded.append(entryPath); break;
            // No files or URLs at login; the deprecated codes expand to nothing too.
            case 'f': case 'F': case 'u': case 'U': case 'i':
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
                break;
            default: expanded.append(c).append(code); break;
            }
        }
        // An argument made only of field codes disappears; a quoted empty one stays.
        if (!expanded.isEmpty() || token.isEmpty())
            arguments.append(expanded);
    }
    return arguments;
}

QStringList LaunchItemReader::itemFiles()
{
    QStringList files;
    for (const UserLocations::Location &folder : UserLocations::shared().launchAgentFolders()) {
        const QString wanted = folder.id == u"xdg:autostart" ? QStringLiteral("desktop") : QStringLiteral("plist");
        for (const QUrl &child : FS::children(QUrl::fromLocalFile(folder.path), false)) {
            const QString path = child.toLocalFile();
            if (QFileInfo(path).suffix() == wanted)
                files.append(path);
        }
    }
    return files;
}

bool LaunchItemReader::isLoginItem(const QString &path, const QStringList &desktops)
{
    if (!path.endsWith(QLatin1String(".desktop")))
        return true;
    const std::optional<LaunchItemDefinition> definition = readDesktopEntry(path);
    return !definition || startsAtLogin(*definition, desktops);
}

QStringList LaunchItemReader::loginItemFiles()
{
    const QStringList desktops = currentDesktops();
    QStringList files = itemFiles();
    files.removeIf([&desktops](const QString &path) { return !isLoginItem(path, desktops); });
    return files;
}

} // namespace Nimbral
