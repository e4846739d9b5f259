#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// Shows a file or folder in the desktop's file manager, as the QML singleton
// `FileManager`: the freedesktop FileManager1 interface selects the item in
// its folder; when no file manager answers, the parent folder is opened.
class FileManagerBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FileManager)
    QML_SINGLETON

public:
    explicit FileManagerBridge(QObject *parent = nullptr);

    Q_INVOKABLE void reveal(const QUrl &url) const;

    // The folder opened when the D-Bus call fails: the item's parent.
    static QUrl fallbackFolder(const QUrl &url);
};

} // namespace Nimbral
