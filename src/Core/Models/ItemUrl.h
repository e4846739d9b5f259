#pragma once

#include <QExplicitlySharedDataPointer>
#include <QHashFunctions>
#include <QSharedData>
#include <QString>
#include <QUrl>

class QDebug;

namespace Nimbral {

// Where an item lies, read as a URL. A scan listing one folder holds its
// entries as names under a folder record they all share, and the URL is made
// only when asked: a Trash may list millions, and a URL of its own costs each
// entry several strings. Anything else holds its URL as given.
class ItemUrl {
public:
    // The folder (its path ending in "/") the entries of one listing lie in.
    struct Folder : QSharedData {
        explicit Folder(QString prefix) : prefix(std::move(prefix)) {}
        const QString prefix;
    };
    using FolderRef = QExplicitlySharedDataPointer<const Folder>;

    ItemUrl() = default;
    ItemUrl(const QUrl &url) : m_url(url) {}          // NOLINT: stands in for a QUrl
    ItemUrl(QUrl &&url) : m_url(std::move(url)) {}     // NOLINT
    // The entry `name` of `folder`; a name holding a "/" is not one entry.
    ItemUrl(FolderRef folder, QString name);

    static FolderRef folder(const QString &path);

    QUrl url() const;
    operator QUrl() const { return url(); } // NOLINT: read wherever a QUrl is
    // The local path, without making a URL (empty for any other URL).
    QString localPath() const;

    bool isEmpty() const { return !m_folder && m_url.isEmpty(); }
    bool isValid() const { return m_folder || m_url.isValid(); }
    bool isLocalFile() const { return m_folder || m_url.isLocalFile(); }
    QString toLocalFile() const { return m_folder ? localPath() : m_url.toLocalFile(); }
    QString fileName() const { return m_folder ? m_name : m_url.fileName(); }
    QString path() const { return url().path(); }
    QString scheme() const { return m_folder ? QStringLiteral("file") : m_url.scheme(); }
    QString toString(QUrl::FormattingOptions options = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return url().toString(options);
    }
    QString toDisplayString(QUrl::FormattingOptions options = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return url().toDisplayString(options);
    }
    QUrl adjusted(QUrl::FormattingOptions options) const { return url().adjusted(options); }

    friend bool operator==(const ItemUrl &a, const ItemUrl &b);
    friend bool operator==(const ItemUrl &a, const QUrl &b) { return a.url() == b; }
    friend bool operator==(const QUrl &a, const ItemUrl &b) { return a == b.url(); }

private:
    QUrl m_url;
    FolderRef m_folder;
    QString m_name;
};

inline size_t qHash(const ItemUrl &url, size_t seed = 0) noexcept { return qHash(url.url(), seed); }

QDebug operator<<(QDebug debug, const ItemUrl &url);

// As for a QUrl: the local path, empty for anything else.
QString localPathOf(const ItemUrl &url);

} // namespace Nimbral
