#include "FileChooser.h"

#include "ScreenReader.h"
#include "Theme.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>

namespace Nimbral {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// libdbus's "never time out": a portal that is slow to start, or to show its
// chooser, is still showing one; giving up on it would open a second.
constexpr int kNoTimeout = 0x7fffffff;

QString &portalBusName()
{
    static QString name;
    return name;
}

// The folder a chooser opens in: the one asked for when it is a folder on
// this machine, else home.
QString startFolder(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
}

// What Qt's dialog shows as chosen. For a folder, a name typed in its name
// field is the choice: on the way to "../Zulu" the dialog also highlights
// what ".." named, unseen, and answers with that folder first. A typed name
// is read from the folder shown, as the dialog reads it.
QList<QUrl> shownChoice(QFileDialog *dialog, bool folders)
{
    const auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString typed = field ? field->text() : QString();
    if (folders && !typed.isEmpty() && !typed.contains(QLatin1Char('"'))) {
        QString path = QDir(dialog->directory().absolutePath()).absoluteFilePath(typed);
        if (!QFileInfo::exists(path) && (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))))
            path = QDir::homePath() + typed.mid(1);
        path = QDir::cleanPath(path);
        if (QFileInfo(path).isDir())
            return {QUrl::fromLocalFile(path)};
    }
    return dialog->selectedUrls();
}

} // namespace

FileChooser::FileChooser(QObject *parent) : QObject(parent) {}

FileChooser::~FileChooser()
{
    // A chooser still open belongs to a screen that is gone: close it unseen.
    if (!m_requestPath.isEmpty()) {
        QDBusConnection bus = portalBus();
        bus.call(QDBusMessage::createMethodCall(portalService, m_requestPath, requestInterface, QStringLiteral("Close")),
                 QDBus::NoBlock);
    }
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

void FileChooser::setPortalBus(const QDBusConnection &bus) { portalBusName() = bus.name(); }

QUrl FileChooser::localPlace(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return {};
    return url;
}

QDBusConnection FileChooser::portalBus()
{
    return portalBusName().isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(portalBusName());
}

QQuickWindow *FileChooser::window() const
{
    for (QObject *object = parent(); object; object = object->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            return item->window();
        if (auto *quickWindow = qobject_cast<QQuickWindow *>(object))
            return quickWindow;
    }
    return nullptr;
}

void FileChooser::open(QQuickItem *opener)
{
    if (m_open)
        return;
    m_window = window();
    m_opener = opener ? opener : m_window ? m_window->activeFocusItem() : nullptr;
    m_open = true;
    // Any other window (or none of this app) taking the keys while it is
    // open means the keys come back to the opener with a focus change.
    m_tookKeys = false;
    QObject::disconnect(m_focusWatch);
    m_focusWatch = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (m_open && focused != m_window)
            m_tookKeys = true;
    });
    emit isOpenChanged();
    openPortal();
}

void FileChooser::openPortal()
{
    QDBusConnection bus = portalBus();
    if (!bus.isConnected()) {
        openWidgets();
        return;
    }
    // The portal that takes the request may leave the bus (end, crash, be
    // replaced) before it answers: then no answer comes, and Qt's dialog is
    // the one chooser left. Watched before the call is made.
    m_portalWatcher = new QDBusServiceWatcher(portalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) {
                // From no owner to one is the portal being started for us.
                if (oldOwner.isEmpty() || !m_open || m_requestPath.isEmpty())
                    return;
                stopListening();
                openWidgets();
            });
    // The request's path is known before the call, so its answer cannot
    // slip by before we listen for it.
    const QString token = QStringLiteral("nimbral%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenTo(QStringLiteral("%1/request/%2/%3").arg(portalPath, sender, token));

    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("multiple"), m_multiple},
                        {QStringLiteral("directory"), m_folders}};
    if (!m_acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), m_acceptLabel);
    QByteArray folder = QFile::encodeName(startFolder(m_currentFolder));
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
    QString parentWindow;
    if (m_window && QGuiApplication::platformName() == QLatin1String("xcb"))
        parentWindow = QStringLiteral("x11:") + QString::number(m_window->winId(), 16);

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    call << parentWindow << m_title << options;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kNoTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked = m_requestPath](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                // Answered already, or a newer request of ours.
                if (!m_open || m_requestPath != asked)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *done;
                if (reply.isError()) {
                    // No chooser is shown: no portal here (none owns the
                    // name, none can be started, or it left the bus without
                    // replying) or one without a file chooser.
                    stopListening();
                    openWidgets();
                    return;
                }
                if (reply.value().path() != asked)
                    listenTo(reply.value().path());
            });
}

void FileChooser::listenTo(const QString &requestPath)
{
    dropRequest();
    m_requestPath = requestPath;
    portalBus().connect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                        SLOT(portalResponse(uint, QVariantMap)));
}

void FileChooser::stopListening()
{
    if (m_portalWatcher) {
        m_portalWatcher->disconnect(this);
        m_portalWatcher->deleteLater();
        m_portalWatcher = nullptr;
    }
    dropRequest();
}

void FileChooser::dropRequest()
{
    if (m_requestPath.isEmpty())
        return;
    portalBus().disconnect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                           SLOT(portalResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void FileChooser::portalResponse(uint response, const QVariantMap &results)
{
    if (!m_open || m_requestPath.isEmpty())
        return;
    QList<QUrl> urls;
    if (response == 0) {
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        for (const QString &uri : uris) {
            // Only places on this machine: every caller works on local paths.
            if (const QUrl url = localPlace(QUrl(uri)); !url.isEmpty())
                urls.append(url);
        }
    }
    finish(!urls.isEmpty(), urls);
}

void FileChooser::openWidgets()
{
    // Qt's own dialog, not the platform's: the non-native one hands back
    // exactly the entry it shows as selected.
    auto *dialog = new QFileDialog;
    m_dialog = dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!m_title.isEmpty())
        dialog->setWindowTitle(m_title);
    dialog->setFileMode(m_folders ? QFileDialog::Directory
                                  : (m_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    dialog->setOption(QFileDialog::ShowDirsOnly, m_folders);
    if (!m_acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, m_acceptLabel);
    dialog->setDirectory(startFolder(m_currentFolder));
    dialog->setPalette(Theme::controlPalette(Theme::current()));
    dialog->setWindowModality(Qt::ApplicationModal);
    if (m_window) {
        dialog->winId();
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(m_window);
    }
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        const bool chosen = result == QDialog::Accepted;
        QList<QUrl> urls;
        for (const QUrl &selected : chosen ? shownChoice(dialog, m_folders) : QList<QUrl>{}) {
            if (const QUrl url = localPlace(selected); !url.isEmpty())
                urls.append(url);
        }
        dialog->deleteLater();
        finish(chosen && !urls.isEmpty(), urls);
    });
    dialog->show();
}

void FileChooser::finish(bool chosen, const QList<QUrl> &urls)
{
    stopListening();
    QObject::disconnect(m_focusWatch);
    if (m_window && !m_window->isActive())
        m_tookKeys = true;
    m_open = false;
    emit isOpenChanged();
    // While the chooser opened, its window had no control with the keys for
    // a moment, and the screen handed them on as if its control had gone:
    // nothing appeared, so that is dropped before the answer is taken in,
    // which may hand on what it did.
    if (m_opener)
        ScreenReader::letGo(m_opener);
    if (chosen)
        emit accepted(urls);
    else
        emit rejected();
    // The keyboard goes back to the control that opened the chooser.
    QTimer::singleShot(0, this, [window = m_window, opener = m_opener] {
        if (window)
            window->requestActivate();
        if (opener && opener->isVisible() && opener->isEnabled())
            opener->forceActiveFocus(Qt::TabFocusReason);
    });
}

} // namespace Nimbral
