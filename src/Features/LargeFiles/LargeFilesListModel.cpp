/*
 * Serves the list of large files to QML as one row per item, with roles for the name, folder,
 * size, tick and an icon picked from the file's extension. setItems swaps in a whole new list with
 * a model reset, toggle flips one tick and reports only that row's SelectedRole, and remove takes
 * rows out in contiguous runs so views can follow. folderText shortens each file's parent folder
 * against the home folder captured at construction.
 */
#include "LargeFilesListModel.h"

#include "Support/Localizer.h"

#include <QDir>
#include <QFileInfo>

namespace Nimbral {

namespace {

struct IconRule {
    QStringList extensions;
    const char *name;
    const char *tone;
};

const QList<IconRule> &iconRules()
{
    // Built once on first use and searched in order; the first rule whose list holds the extension
    // wins.
    static const QList<IconRule> rules = {
        {{"mov", "mp4", "m4v", "avi", "mkv", "webm", "wmv"}, "film", "accent2"},
        {{"jpg", "jpeg", "png", "gif", "heic", "tiff", "bmp", "raw", "webp"}, "photo", "accent"},
        {{"mp3", "wav", "aac", "flac", "m4a", "aiff", "ogg"}, "music.note", "success"},
        {{"pdf"}, "doc.richtext", "secondary"},
        {{"zip", "tar", "gz", "rar", "7z", "dmg", "pkg", "iso"}, "archivebox", "warning"},
        {{"app"}, "app", "secondary"},
        {{"doc", "docx", "pages"}, "doc.text", "secondary"},
        {{"xls", "xlsx", "numbers", "csv"}, "tablecells", "secondary"},
        {{"ppt", "pptx", "key"}, "rectangle.on.rectangle", "secondary"},
    };
    return rules;
}

const IconRule *ruleFor(const QString &fileName)
{
    // The suffix after the last dot, lowercased: "Clip.MOV" gives "mov" (film, accent2) and
    // "backup.tar.gz" gives "gz" (archivebox). No suffix means no rule, so the callers fall back
    // to "doc" and "secondary".
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension.isEmpty())
        return nullptr;
    for (const IconRule &rule : iconRules()) {
        if (rule.extensions.contains(extension))
            return &rule;
    }
    return nullptr;
}

} // namespace

// The home folder is read once here; a later change of it does not reach folderText's comparison.
LargeFilesListModel::LargeFilesListModel(QObject *parent) : QAbstractListModel(parent), m_home(QDir::homePath()) {}

int LargeFilesListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LargeFilesListModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CleanableItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole:
        // The id goes out without braces; QUuid::fromString reads it back when QML hands it to
        // toggle.
        return item.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole:
        return item.name;
    case UrlRole:
        return item.url.url();
    case FolderTextRole:
        return folderText(item.url, m_home);
    case SizeRole:
        return item.size;
    case SizeTextRole:
        return formatFreedBytes(item);
    case SelectedRole:
        return item.isSelected;
    case IconNameRole:
        return iconName(item.name);
    case IconToneRole:
        return iconTone(item.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> LargeFilesListModel::roleNames() const
{
    return {{IdRole, "itemId"},          {NameRole, "name"},         {UrlRole, "url"},
            {FolderTextRole, "folderText"}, {SizeRole, "size"},       {SelectedRole, "isSelected"},
            {IconNameRole, "iconName"},  {IconToneRole, "iconTone"},   {SizeTextRole, "sizeText"}};
}

void LargeFilesListModel::setItems(QList<CleanableItem> items)
{
    // Compared before the move empties the argument; modelReset fires every time, countChanged
    // only when the number of rows differs.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

bool LargeFilesListModel::toggle(const QUuid &id)
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items[row].id == id) {
            m_items[row].isSelected = !m_items[row].isSelected;
            const QModelIndex changed = index(int(row));
            // Only the tick role is reported, so views redraw just the checkbox.
            emit dataChanged(changed, changed, {SelectedRole});
            return true;
        }
    }
    return false;
}

void LargeFilesListModel::remove(const QSet<QUuid> &ids)
{
    bool removed = false;
    // From the end, one contiguous run at a time.
    for (qsizetype row = m_items.size() - 1; row >= 0;) {
        if (!ids.contains(m_items[row].id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && ids.contains(m_items[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_items.remove(first, row - first + 1);
        endRemoveRows();
        removed = true;
        row = first - 1;
    }
    // One countChanged however many runs went; none when no id matched.
    if (removed)
        emit countChanged();
}

QString LargeFilesListModel::iconName(const QString &fileName)
{
    const IconRule *rule = ruleFor(fileName);
    return QString::fromLatin1(rule ? rule->name : "doc");
}

QString LargeFilesListModel::iconTone(const QString &fileName)
{
    const IconRule *rule = ruleFor(fileName);
    return QString::fromLatin1(rule ? rule->tone : "secondary");
}

QString LargeFilesListModel::folderText(const QUrl &url, const QString &home)
{
    QString folder = QFileInfo(url.toLocalFile()).path();
    // Home "/home/u" with a file in "/home/u/Movies" gives "~/Movies"; a file directly in
    // "/home/u" gives "Home".
    if (folder == home)
        return QStringLiteral("Home");
    // A sibling such as "/home/user2" is not below "/home/user".
    if (folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

} // namespace Nimbral
