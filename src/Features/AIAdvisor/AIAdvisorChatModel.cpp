/*
 * A flat list model of the advisor's chat that QML reads through four roles. append adds one row
 * at the end inside insert signals, and clear drops all rows with a model reset; both then emit
 * countChanged so the count property follows. assistantText joins what the advisor said into one
 * text.
 */
#include "AIAdvisorChatModel.h"

#include <QStringList>

#include <algorithm>

namespace Nimbral {

AIAdvisorChatModel::AIAdvisorChatModel(QObject *parent) : QAbstractListModel(parent) {}

int AIAdvisorChatModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant AIAdvisorChatModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole: return message.id.toString(QUuid::WithoutBraces);
    case RoleRole: return message.role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
    case TextRole: return message.text;
    case IsUserRole: return message.role == ChatRole::user;
    }
    return {};
}

QHash<int, QByteArray> AIAdvisorChatModel::roleNames() const
{
    return {{IdRole, "messageId"}, {RoleRole, "role"}, {TextRole, "text"}, {IsUserRole, "isUser"}};
}

QString AIAdvisorChatModel::assistantText(int first, int except) const
{
    QStringList said;
    // A negative `first` counts from row 0; blank messages are skipped and the rest trimmed. For
    // rows user "hi", assistant " A ", assistant "", assistant "B", first 0 and except 3 give "A".
    for (qsizetype row = std::max(first, 0); row < m_messages.size(); ++row) {
        if (row != except && m_messages.at(row).role == ChatRole::assistant && !m_messages.at(row).text.trimmed().isEmpty())
            said.append(m_messages.at(row).text.trimmed());
    }
    return said.join(QLatin1Char('\n'));
}

void AIAdvisorChatModel::append(ChatRole role, const QString &text)
{
    const int row = int(m_messages.size());
    // The row is added inside begin and end so views see exactly one new row at the end;
    // countChanged follows only once the row is in.
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(ChatMessage{QUuid::createUuid(), role, text});
    endInsertRows();
    emit countChanged();
}

void AIAdvisorChatModel::clear()
{
    // An empty list gives no reset and no countChanged.
    if (m_messages.isEmpty())
        return;
    beginResetModel();
    m_messages.clear();
    endResetModel();
    emit countChanged();
}

} // namespace Nimbral
