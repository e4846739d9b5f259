/*
 * Builds and compares item locations that are either a full QUrl or a name under a shared folder
 * record, making the URL only when it is read.
 */
#include "Models/ItemUrl.h"

#include <QDebug>

namespace Nimbral {

ItemUrl::ItemUrl(FolderRef folder, QString name)
{
    // A null folder leaves the item empty. A name that is empty or holds "/" is stored as a full
    // URL, folder prefix included, rather than as one entry.
    if (folder && !name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        m_folder = std::move(folder);
        m_name = std::move(name);
    } else if (folder) {
        m_url = QUrl::fromLocalFile(folder->prefix + name);
    }
}

ItemUrl::FolderRef ItemUrl::folder(const QString &path)
{
    QString prefix = path;
    // The prefix always ends in "/", so a path and a name join directly: "/tmp" and "a" give
    // "/tmp/a".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return FolderRef(new Folder(std::move(prefix)));
}

QUrl ItemUrl::url() const
{
    return m_folder ? QUrl::fromLocalFile(localPath()) : m_url;
}

QString ItemUrl::localPath() const
{
    if (!m_folder)
        return m_url.isLocalFile() ? m_url.toLocalFile() : QString();
    QString path;
    path.reserve(m_folder->prefix.size() + m_name.size());
    return path.append(m_folder->prefix).append(m_name);
}

bool operator==(const ItemUrl &a, const ItemUrl &b)
{
    // Entries sharing one folder record compare by name alone, without building URLs. Any other
    // pair compares the URLs each gives.
    if (a.m_folder && a.m_folder == b.m_folder)
        return a.m_name == b.m_name;
    if (!a.m_folder && !b.m_folder)
        return a.m_url == b.m_url;
    return a.url() == b.url();
}

QDebug operator<<(QDebug debug, const ItemUrl &url)
{
    return debug << url.url();
}

QString localPathOf(const ItemUrl &url)
{
    return url.localPath();
}

} // namespace Nimbral
