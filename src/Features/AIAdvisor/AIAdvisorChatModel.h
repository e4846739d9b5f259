#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The advisor's chat transcript as shown, oldest first. Rows are only ever
// appended, or all dropped at once.
class AIAdvisorChatModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the advisor's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class ChatRole { user, assistant };
    Q_ENUM(ChatRole)

    struct ChatMessage {
        QUuid id;
        ChatRole role = ChatRole::assistant;
        QString text;
    };

    enum Role { IdRole = Qt::UserRole + 1, RoleRole, TextRole, IsUserRole };

    explicit AIAdvisorChatModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_messages.size()); }
    const QList<ChatMessage> &messages() const { return m_messages; }

    // The advisor's messages from row `first` on, but for row `except`, as
    // one text: what a reader is told of them.
    Q_INVOKABLE QString assistantText(int first, int except = -1) const;

    // Adds a message with a new id.
    void append(ChatRole role, const QString &text);
    void clear();

signals:
    void countChanged();

private:
    QList<ChatMessage> m_messages;
};

} // namespace Nimbral
