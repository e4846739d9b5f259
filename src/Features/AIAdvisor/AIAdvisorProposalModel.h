#pragma once

#include "Models/CleanableItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The items of a staged clean-up, as the confirmation sheet lists them:
// name, where it lies (home written as "~") and its size.
class AIAdvisorProposalModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the advisor's view model")

public:
    enum Role { NameRole = Qt::UserRole + 1, LocationRole, SizeTextRole };

    explicit AIAdvisorProposalModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QList<CleanableItem> &items);

    // A path with the home folder written as "~".
    static QString displayLocation(const QUrl &url);

private:
    QList<CleanableItem> m_items;
};

} // namespace Nimbral
