#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The full-disk-access probe as the QML singleton `FullDiskAccess`.
class FullDiskAccessBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FullDiskAccess)
    QML_SINGLETON
    Q_PROPERTY(bool isGranted READ isGranted CONSTANT)

public:
    explicit FullDiskAccessBridge(QObject *parent = nullptr);

    bool isGranted() const;
    Q_INVOKABLE void openSettings() const;
};

} // namespace Nimbral
