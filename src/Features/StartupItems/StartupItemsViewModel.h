#pragma once

#include "Apps/StartupItemsModel.h"
#include "KeptRun.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

struct StartupOutcome;

// The cards of the startup-items screen: one row per launch item, with the
// line under its label and a mark when its removal left the file in place.
class StartupItemRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the startup items view model")

public:
    enum Role { ItemIdRole = Qt::UserRole + 1, LabelRole, DetailRole, UrlRole, FailedRole };

    explicit StartupItemRows(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    const QList<StartupItem> &items() const { return m_rows; }
    int failedCount() const { return int(m_failed.size()); }
    const QSet<QUuid> &failed() const { return m_failed; }
    bool isFailed(const QUuid &id) const { return m_failed.contains(id); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the model's new list: rows that went are taken out one by one
    // (the list keeps its place), anything else replaces the whole list.
    void take(const QList<StartupItem> &next);
    // Marks or clears a row's failed removal; false when nothing changed.
    bool setFailed(const QUuid &id, bool failed);

    // The program, or the file's name when the item names none.
    static QString detailLine(const StartupItem &item);

private:
    QList<StartupItem> m_rows;
    QSet<QUuid> m_failed;
};

// The state behind the startup-items screen: the launch-item model and its
// rows. A removal that left the file in place keeps its row, marked. A
// removal outlives the view model: the next screen shows it and its outcome.
// Main thread only.
class StartupItemsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool didScan READ didScan NOTIFY didScanChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY failedCountChanged)
    Q_PROPERTY(Nimbral::StartupItemRows *rows READ rows CONSTANT)
    // What the last removal took away and where it went; empty before one.
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY doneLineChanged)

public:
    explicit StartupItemsViewModel(QObject *parent = nullptr);
    // Without a kept run the view model keeps its removals to itself.
    StartupItemsViewModel(QObject *parent, KeptRun *kept);

    bool didScan() const { return m_model->didScan(); }
    int count() const { return int(m_rows->items().size()); }
    int failedCount() const { return m_rows->failedCount(); }
    StartupItemRows *rows() const { return m_rows; }
    StartupItemsModel *model() const { return m_model; }
    QString doneLine() const { return m_doneLine; }

    Q_INVOKABLE void scan();
    // Removes the row's item; an unknown id (a row a rescan replaced) does nothing.
    Q_INVOKABLE void remove(const QString &itemId);
    // The user chose another section: this screen is on its way out, and a
    // removal that ends now, or whose outcome it showed only a moment, is
    // shown by the next startup-items screen too.
    Q_INVOKABLE void sectionLeft();

signals:
    void didScanChanged();
    void countChanged();
    void failedCountChanged();
    void doneLineChanged();

private:
    // The removals under way, as the kept run has them; their outcome once
    // they all ended.
    void followRemoval();
    void showRemovalOutcome();
    void show(const StartupOutcome &outcome);
    void setFailed(const QUuid &id);

    StartupItemsModel *m_model;
    StartupItemRows *m_rows;
    QString m_doneLine;

    // The removals, which outlive this view model; whether this one shows them.
    KeptRun *m_kept;
    bool m_followsRemoval = false;
    bool m_left = false;
};

} // namespace Nimbral
