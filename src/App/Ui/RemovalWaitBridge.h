#pragma once

#include "Support/WorkerPools.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace Nimbral {

// A removal of this process waiting because the app's state folder cannot
// be used, whatever road it came by, as the QML singleton `RemovalWait`:
// which folder and what is wrong with it, and the user's way out.
class RemovalWaitBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RemovalWait)
    QML_SINGLETON
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    static RemovalWaitBridge &instance();
    static RemovalWaitBridge *create(QQmlEngine *, QJSEngine *);

    bool waiting() const { return m_why.has_value(); }
    // The user cancelled the wait: said until put away or another wait begins.
    bool cancelled() const { return m_cancelled; }
    QString text() const;
    // Ends the removal the strip is about, before it touched anything; a
    // removal queued behind it goes on (and may wait in its turn).
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    RemovalWaitBridge();
    void set(std::optional<WorkerPools::Removal> why, quint64 wait);

    std::optional<WorkerPools::Removal> m_why;
    // The wait shown: the one a Cancel ends.
    quint64 m_wait = 0;
    bool m_cancelled = false;
};

} // namespace Nimbral
