#pragma once

#include "Models/CleanableItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace Nimbral {

// The items of a staged clean-up, as the confirmation sheet lists them:
// name, where it lies (home written as "~"), its size, and whether it is
// deleted for good (it already lies in the Trash, so it cannot go there);
// a row reads its size, place and fate as a screen reader's description.
class AIAdvisorProposalModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the advisor's view model")

public:
    enum Role { NameRole = Qt::UserRole + 1, LocationRole, SizeTextRole, PermanentRole, SpokenRole };

    explicit AIAdvisorProposalModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QList<CleanableItem> &items);

    // Is this item deleted for good rather than moved to the Trash?
    static bool isPermanent(const CleanableItem &item);
    int permanentCount() const { return int(std::count(m_permanent.cbegin(), m_permanent.cend(), true)); }
    qint64 permanentBytes() const;
    qint64 trashBytes() const;
    // The first `most` names of the items deleted for good (or of those
    // moved to the Trash), in list order, and how many more there are.
    QStringList names(bool permanent, int most, qint64 *more) const;

    // A path with the home folder written as "~".
    static QString displayLocation(const QUrl &url);

private:
    // What the items deleted for good (or moved to the Trash) hold, together.
    qint64 bytesOf(bool permanent) const;

    QList<CleanableItem> m_items;
    QList<bool> m_permanent;
};

} // namespace Nimbral
