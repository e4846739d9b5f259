#pragma once

#include "Models/AppSection.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace Nimbral {

// One app per user session: the first process owns the application id on the
// session bus and answers the freedesktop application interface; a later
// launch hands its launch section to it and ends. Without a session bus every
// process runs on its own.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Role {
        primary,   // this process owns the id and listens
        secondary, // the running process took over; this one should end
        alone,     // no session bus (or no answer): run without the id
    };

    explicit SingleInstance(const QString &applicationId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the id, or asks its owner to show itself on `section`, handing
    // on this launch's `platformData` (its startup id and activation token).
    Role start(const std::optional<AppSection> &section, const QDBusConnection &bus = QDBusConnection::sessionBus(),
               const QVariantMap &platformData = {});

    // "/com/nimbral/Nimbral" for "com.nimbral.Nimbral".
    static QString objectPath(const QString &applicationId);
    // The action that opens a section; its one parameter is the section's id.
    static QString sectionAction() { return QStringLiteral("section"); }

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &action, const QVariantList &parameter,
                                     const QVariantMap &platformData);

signals:
    // Another launch asked for the window, on that section when one is given,
    // with the platform data it handed on.
    void activationRequested(std::optional<Nimbral::AppSection> section, const QVariantMap &platformData);

private:
    QString m_id;
    std::optional<QDBusConnection> m_bus;
};

} // namespace Nimbral
