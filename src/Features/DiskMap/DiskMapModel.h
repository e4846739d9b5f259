#pragma once

#include "Models/DiskNode.h"
#include "Scanning/DiskMapSizing.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace Nimbral {

// The disk map: how the space of one folder divides among its direct
// children, largest first. Each child folder is sized on its own worker of
// the scan pool; a newer scan stops the older one's workers and drops
// whatever they still report. Reads only. Main thread only.
class DiskMapModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(QUrl root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(QString rootPath READ rootPath NOTIFY rootChanged)
    Q_PROPERTY(QString rootName READ rootName NOTIFY rootChanged)
    Q_PROPERTY(bool isAtHome READ isAtHome NOTIFY rootChanged)
    // Why the chooser's last answer was not taken; empty when it was.
    Q_PROPERTY(QString chooserNote READ chooserNote NOTIFY chooserNoteChanged)
    Q_PROPERTY(bool didScan READ didScan NOTIFY didScanChanged)
    Q_PROPERTY(int nodeCount READ nodeCount NOTIFY nodesChanged)
    // Bytes reach QML as numbers (exact up to 2^53 bytes).
    Q_PROPERTY(double total READ totalNumber NOTIFY nodesChanged)
    // The first 40 nodes and the first 12, as maps of name, url, size,
    // sizeText, isDirectory, share (of the total) and index.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY nodesChanged)
    // After the twelve, one more segment for all the other children
    // together, marked `other` (index -1), when there are any.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY nodesChanged)
    // The children past the first 40, which have no row, and their bytes.
    Q_PROPERTY(int leftOutCount READ leftOutCount NOTIFY nodesChanged)
    Q_PROPERTY(double leftOutBytes READ leftOutBytesNumber NOTIFY nodesChanged)

public:
    static constexpr int rowLimit = 40;
    static constexpr int segmentLimit = 12;

    using Lister = std::function<QList<DiskMapSizing::Child>(const QString &folder)>;
    using FolderSizer = std::function<DiskMapSizing::Tally(const QString &path, const std::atomic<bool> &stop)>;

    struct Services {
        QString home;           // the first folder mapped
        Lister list;            // a folder's direct children
        FolderSizer sizeFolder; // what one child folder holds, on its own file system
        QThreadPool *pool = nullptr;
    };
    static Services defaultServices();

    explicit DiskMapModel(QObject *parent = nullptr);
    DiskMapModel(Services services, QObject *parent = nullptr);
    ~DiskMapModel() override;

    bool isScanning() const { return m_isScanning; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    QUrl root() const { return m_root; }
    void setRoot(const QUrl &folder);
    QString rootPath() const;
    QString rootName() const;
    bool isAtHome() const { return rootPath() == m_services.home; }
    QString chooserNote() const { return m_chooserNote; }
    // The chooser's answer becomes the folder mapped, unless it is no longer
    // there: then the folder stays and the note says why. True when taken.
    Q_INVOKABLE bool chooseRoot(const QUrl &folder);
    bool didScan() const { return m_didScan; }
    const QList<DiskNode> &nodes() const { return m_nodes; }
    int nodeCount() const { return int(m_nodes.size()); }
    qint64 total() const;
    double totalNumber() const { return double(total()); }
    QVariantList rows() const { return m_rows; }
    QVariantList segments() const { return m_segments; }
    int leftOutCount() const { return std::max(nodeCount() - rowLimit, 0); }
    qint64 leftOutBytes() const;
    double leftOutBytesNumber() const { return double(leftOutBytes()); }

    // Maps the folder `root` names now.
    Q_INVOKABLE void scan();
    // The parent of `root` ("/" stays "/"), then a scan.
    Q_INVOKABLE void goUp();
    // Into the folder of the node at `index`, then a scan; anything else is ignored.
    Q_INVOKABLE void enter(int index);

    // The folder above `path`; "/" for "/" itself.
    static QString parentPath(const QString &path);

signals:
    void isScanningChanged();
    void progressChanged();
    void rootChanged();
    void chooserNoteChanged();
    void didScanChanged();
    void nodesChanged();

private:
    struct Run;
    void listed(const std::shared_ptr<Run> &run, QList<DiskMapSizing::Child> children);
    void sized(const std::shared_ptr<Run> &run, int position, DiskMapSizing::Tally tally);
    void finish(const std::shared_ptr<Run> &run);
    void setScanning(bool value);
    void setDidScan(bool value);
    void setProgress(double progress, const QString &status);
    void publish(QList<DiskNode> nodes);
    void stopRun();
    void setChooserNote(const QString &note);

    Services m_services;
    QUrl m_root;
    QString m_chooserNote;
    bool m_isScanning = false;
    double m_progress = 0;
    QString m_statusText;
    bool m_didScan = false;
    QList<DiskNode> m_nodes;
    QVariantList m_rows;
    QVariantList m_segments;
    std::shared_ptr<Run> m_run;
};

} // namespace Nimbral
