#pragma once

#include "KeptRun.h"
#include "Scanning/SecureEraser.h"
#include "Support/FS.h"
#include "Support/TextFormatter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Nimbral {

class ShredderFileList;

// The shredder's picked files and folders, the shred's progress and its
// outcome. An item counts as shredded only when the eraser overwrote and
// removed all of it; every other item stays listed with the reason, on every
// shredder screen, until the user removes it. A shred outlives the model: a
// new one shows it and its outcome.
class ShredderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::ShredderFileList *fileList READ fileList CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY filesChanged)
    // The listed items a shred would take: every row but those kept only to
    // tell how their shred ended.
    Q_PROPERTY(int pickCount READ pickCount NOTIFY filesChanged)
    // Where the pickers open: the home folder, then the folder of the last pick.
    Q_PROPERTY(QUrl pickerFolder READ pickerFolder NOTIFY pickerFolderChanged)
    // Byte counts reach QML as numbers.
    Q_PROPERTY(double totalSize READ totalSizeValue NOTIFY filesChanged)
    Q_PROPERTY(bool isShredding READ isShredding NOTIFY shreddingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(double lastShredded READ lastShreddedValue NOTIFY outcomeChanged)
    Q_PROPERTY(bool didShred READ didShred NOTIFY outcomeChanged)
    Q_PROPERTY(int lastFailedCount READ lastFailedCount NOTIFY outcomeChanged)
    Q_PROPERTY(int lastItemCount READ lastItemCount NOTIFY outcomeChanged)
    // The last shred's files by outcome, over every picked item.
    Q_PROPERTY(int lastShreddedFiles READ lastShreddedFiles NOTIFY outcomeChanged)
    Q_PROPERTY(int lastOverwrittenFiles READ lastOverwrittenFiles NOTIFY outcomeChanged)
    Q_PROPERTY(int lastUntouchedFiles READ lastUntouchedFiles NOTIFY outcomeChanged)
    // The last shred's outcome in words: how many items were not erased, and
    // its files by outcome.
    Q_PROPERTY(QString lastFailedText READ lastFailedText NOTIFY outcomeChanged)
    Q_PROPERTY(QString lastFilesText READ lastFilesText NOTIFY outcomeChanged)
    // What the last add put on the list and did with picks that overlap
    // listed items; empty when nothing.
    Q_PROPERTY(QString addNote READ addNote NOTIFY addNoteChanged)
    // What a shred would destroy, for its confirmation: the first names and how many more.
    Q_PROPERTY(QStringList shredNames READ shredNames NOTIFY filesChanged)
    Q_PROPERTY(QString shredMore READ shredMore NOTIFY filesChanged)
    // Files earlier shreds left under a private name that the last look (at
    // the app's start or by a shred) could not put right; empty when none.
    Q_PROPERTY(QString leftBeforeNote READ leftBeforeNote NOTIFY leftBeforeChanged)

public:
    // Why an item is still listed after a shred.
    enum class Failure {
        none,
        kept,        // untouched: still there as it was
        overwritten, // overwritten, but still there
        partly,      // a folder whose files met different ends
        missing,     // already gone when the shred started
        written,     // removed, but written to by another program meanwhile
    };

    struct Item {
        QUuid id;
        QUrl url;
        QString title;
        QString detail;
        // What its shred frees: a file of several names never goes.
        qint64 size = 0;
        // It holds files of several names alone: a shred takes nothing of it.
        bool keptByOtherNames = false;
        bool isFolder = false;
        Failure failure = Failure::none;
        // What the eraser reported for it in the last shred.
        SecureEraser::ItemReport report;
        // What was picked, held from the moment of the pick.
        SecureEraser::Pick pick;
        // A folder's files when it was picked.
        qint64 files = 0;
        // Gone (removed by the shred, or before it): listed only to tell how
        // its shred ended, until the user removes the row. No shred takes it.
        bool told = false;
    };

    using Gate = std::function<bool(const QUrl &)>;
    using Eraser = std::function<SecureEraser::Result(const QList<QUrl> &, const SecureEraser::Gate &,
                                                      const SecureEraser::Progress &)>;
    // An eraser given the picks as they were held when picked.
    using PickEraser = std::function<SecureEraser::Result(const QList<SecureEraser::Pick> &,
                                                          const SecureEraser::Gate &, const SecureEraser::Progress &)>;

    // The user-content rule and the secure eraser.
    explicit ShredderModel(QObject *parent = nullptr);
    // Without a kept run the model keeps its shred to itself.
    ShredderModel(Gate gate, Eraser eraser, KeptRun *kept = nullptr, QObject *parent = nullptr);
    ShredderModel(Gate gate, PickEraser eraser, KeptRun *kept = nullptr, QObject *parent = nullptr);
    ~ShredderModel() override;

    int count() const;
    int pickCount() const;
    const QList<Item> &files() const;
    ShredderFileList *fileList() const { return m_list; }
    QUrl pickerFolder() const { return m_pickerFolder; }
    // What the picks take; rows kept to tell an outcome take nothing.
    qint64 totalSize() const;
    bool isShredding() const { return m_isShredding; }
    double progress() const { return m_progress; }
    // While a shred waits for another removal, what it waits for.
    QString statusText() const;
    qint64 lastShredded() const { return m_lastShredded; }
    double lastShreddedValue() const { return double(m_lastShredded); }
    double totalSizeValue() const { return double(totalSize()); }
    bool didShred() const { return m_didShred; }
    int lastFailedCount() const { return m_lastFailedCount; }
    int lastItemCount() const { return m_lastItemCount; }
    int lastShreddedFiles() const { return m_lastFiles[0]; }
    int lastOverwrittenFiles() const { return m_lastFiles[1]; }
    int lastUntouchedFiles() const { return m_lastFiles[2]; }
    QString lastFailedText() const;
    QString lastFilesText() const;
    // "3 shredded", "1 overwritten but not removed", "1 untouched": each
    // count in its own number, for the texts that list them.
    // "<key>" filled with the files of a shred by how they came out; with
    // files removed but not fully erased, "<key>Partly", which names them too.
    static QString filesLine(const QString &key, qint64 shredded, qint64 overwritten, qint64 untouched,
                             qint64 partlyErased);
    QString addNote() const { return m_addNote; }
    QString leftBeforeNote() const;
    QStringList shredNames() const;
    QString shredMore() const;

    // Appends the picks the gate allows and that are not listed yet, sized
    // now. The list never holds an item and something inside it: a pick
    // inside a listed folder is left out, a folder around listed items
    // takes their place.
    Q_INVOKABLE void addUrls(const QList<QUrl> &urls);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void clear();
    // Shreds every listed pick; does nothing without one or while a shred is
    // under way. Rows kept to tell an earlier outcome stay as they are.
    Q_INVOKABLE void shred();
    // The user chose another section: this screen is on its way out, and a
    // shred that ends now, or whose outcome it showed only a moment, is
    // shown by the next shredder screen too.
    Q_INVOKABLE void sectionLeft()
    {
        m_left = true;
        m_kept->leftBy(this);
    }

    // At the app's start: finishes, on a worker, what a shred ended mid-step
    // left under a private name (the user-content rule decides where). What
    // it could not put right every shredder screen shows, until a shred looks again.
    static QFuture<QList<SecureEraser::LeftAside>> finishInterrupted();

signals:
    void filesChanged();
    void pickerFolderChanged();
    void shreddingChanged();
    void progressChanged();
    void outcomeChanged();
    void addNoteChanged();
    void leftBeforeChanged();

private:
    struct Outcome {
        SecureEraser::Result result;
        QList<QUrl> missingBefore;
        // What the items still listed take now, measured after the shred.
        QHash<QUrl, FS::Footprint> sizesAfter;
        // Those items as held now: a file overwritten but kept is still the
        // object picked, though its time and size changed.
        QHash<QUrl, SecureEraser::Pick> picksAfter;
        // Cancelled while it waited for its turn: nothing was touched.
        bool cancelled = false;
    };
    // The shred under way, as the kept run has it; its outcome once it ended.
    void followShred();
    void showShredOutcome();
    void finish(const QList<Item> &shredded, const Outcome &outcome);
    void setAddNote(const QString &note);
    // What the last shred left untouched stays kept while it is listed.
    void keepLeftOver();
    // The last shred's summary goes: it no longer speaks of every pick listed.
    void forgetOutcome();

    Gate m_gate;
    PickEraser m_eraser;
    ShredderFileList *m_list;
    QUrl m_pickerFolder;
    bool m_isShredding = false;
    double m_progress = 0;
    // The name the shred took on last; empty until its first report.
    QString m_statusName;
    QString m_waitingKey;
    qint64 m_lastShredded = 0;
    bool m_didShred = false;
    int m_lastFailedCount = 0;
    int m_lastItemCount = 0;
    // Shredded, overwritten but not removed, untouched, removed but not fully erased.
    int m_lastFiles[4] = {};
    // The shred, which outlives this model.
    KeptRun *m_kept;
    // Whether this model shows that shred.
    bool m_followsShred = false;
    bool m_left = false;
    QString m_addNote;
    // Why the last shred did not start, in words; empty when it did.
    int m_recordError = 0;
    QString m_recordPath;
};

// What the last look at files earlier shreds left aside could not put
// right, for every shredder screen of the process; main thread only.
class InterruptedShreds : public QObject {
    Q_OBJECT

public:
    static InterruptedShreds &shared();
    const QList<SecureEraser::LeftAside> &left() const { return m_left; }
    void set(const QList<SecureEraser::LeftAside> &left);

signals:
    void changed();

private:
    QList<SecureEraser::LeftAside> m_left;
};

} // namespace Nimbral

namespace Nimbral {

// The rows of the shredder's list; only its model changes them.
class ShredderFileList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shredder model")

public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, SizeRole, FailureTextRole, IsFolderRole, SizeTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ShredderModel::Item> &items() const { return m_items; }
    void append(const QList<ShredderModel::Item> &items);
    void removeAt(int row);
    void reset(const QList<ShredderModel::Item> &items);
    // What the row says about an item after a shred, in the current language.
    static QString failureText(const ShredderModel::Item &item);

private:
    QList<ShredderModel::Item> m_items;
};

} // namespace Nimbral
