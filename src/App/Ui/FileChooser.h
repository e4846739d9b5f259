#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QDBusServiceWatcher;
class QFileDialog;
class QQuickWindow;

namespace Nimbral {

// A file or folder chooser: the desktop's own, through the desktop portal,
// when one answers on the session bus; otherwise Qt's widget dialog, which
// hands back exactly the entry it shows as selected. It opens where
// `currentFolder` says, titled by what it is for, in the palette of the
// theme in effect, and gives the keyboard back to the control that opened it.
class FileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Folders instead of files.
    Q_PROPERTY(bool folders MEMBER m_folders NOTIFY settingsChanged)
    // Several files from one opening.
    Q_PROPERTY(bool multiple MEMBER m_multiple NOTIFY settingsChanged)
    // What it is for, as its window's title ("Add Files to Shred").
    Q_PROPERTY(QString title MEMBER m_title NOTIFY settingsChanged)
    Q_PROPERTY(QString acceptLabel MEMBER m_acceptLabel NOTIFY settingsChanged)
    Q_PROPERTY(QUrl currentFolder MEMBER m_currentFolder NOTIFY settingsChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    // Whether the last opening took the keyboard from the app's window (a
    // dialog of its own, a desktop chooser's window), or answered while the
    // keys stayed where they were (a portal answering without a window).
    Q_PROPERTY(bool tookKeys READ tookKeys NOTIFY isOpenChanged)

public:
    explicit FileChooser(QObject *parent = nullptr);
    ~FileChooser() override;

    bool isOpen() const { return m_open; }
    bool tookKeys() const { return m_tookKeys; }

    // Opens the chooser; does nothing while it is already open. The keyboard
    // goes back to `opener` when it closes: the control that opened it, which
    // need not have the keyboard (a screen reader presses it where it is);
    // without one, to what had the keyboard.
    Q_INVOKABLE void open(QQuickItem *opener = nullptr);

    // The bus on which the portal is looked for (the session bus unless set).
    static void setPortalBus(const QDBusConnection &bus);
    static QDBusConnection portalBus();

    // A chosen place as the local file URL to hand on; empty when it is no
    // place on this machine: another scheme, no absolute path, or a name no
    // file can have (a NUL byte, at which the path would silently end).
    static QUrl localPlace(const QUrl &url);

signals:
    // What was chosen, as local file URLs, in the chooser's order.
    void accepted(const QList<QUrl> &urls);
    void rejected();
    void settingsChanged();
    void isOpenChanged();

private slots:
    void portalResponse(uint response, const QVariantMap &results);

private:
    QQuickWindow *window() const;
    void openPortal();
    void openWidgets();
    void listenTo(const QString &requestPath);
    void stopListening();
    void dropRequest();
    void finish(bool chosen, const QList<QUrl> &urls);

    bool m_folders = false;
    bool m_multiple = false;
    QString m_title;
    QString m_acceptLabel;
    QUrl m_currentFolder;
    bool m_open = false;
    bool m_tookKeys = false;
    QMetaObject::Connection m_focusWatch;
    QString m_requestPath;
    QPointer<QFileDialog> m_dialog;
    QPointer<QDBusServiceWatcher> m_portalWatcher;
    QPointer<QQuickItem> m_opener;
    QPointer<QQuickWindow> m_window;
};

} // namespace Nimbral
