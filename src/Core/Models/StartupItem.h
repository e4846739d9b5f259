#pragma once

#include "Models/FoundObject.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace Nimbral {

// One launch item of the user: a launch-agent property list or an autostart
// entry. The id is fresh for every scan, so identities do not survive a rescan.
struct StartupItem {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString program MEMBER program)

public:
    QUuid id;
    QUrl url;       // the file that declares the item
    QString label;
    QString program; // may be empty
    FoundObject found{}; // the file as the scan found it

    friend bool operator==(const StartupItem &, const StartupItem &) = default;
};

} // namespace Nimbral

Q_DECLARE_METATYPE(Nimbral::StartupItem)
