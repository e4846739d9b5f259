#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace Nimbral::Test {

// A stand-in desktop portal's file chooser: it records each request and
// answers it, as the real one does, with a Response signal on the request's
// object after the call has returned. Register it on a private bus.
class FakeFileChooserPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    struct Request {
        QString parentWindow;
        QString title;
        QVariantMap options;
        QString handle;
    };

    // How it answers the next requests.
    enum class Pace {
        AtOnce,
        // Nothing, not even the call's reply, until release(): a portal slow
        // to start or to show its chooser.
        Held,
        // The call's reply, then nothing: its chooser stays open.
        Open,
    };

    // Owns the portal's name and object on `bus`; false when that failed.
    bool registerOn(QDBusConnection bus);

    // The next answer: 0 chosen (with `uris`), 1 cancelled, 2 ended otherwise.
    void answer(uint response, const QStringList &uris = {})
    {
        m_response = response;
        m_uris = uris;
    }
    void setPace(Pace pace) { m_pace = pace; }

    // Replies to the held requests and answers them.
    void release();
    // Leaves the bus with its requests unanswered, as a portal that ends does.
    void leave();

    const QList<Request> &requests() const { return m_requests; }
    qsizetype held() const { return m_held.size(); }

public slots:
    QDBusObjectPath OpenFile(const QString &parentWindow, const QString &title, const QVariantMap &options,
                             const QDBusMessage &message);

private:
    void respond(const QString &handle, uint response, const QStringList &uris);

    QDBusConnection m_bus{QString()};
    QList<Request> m_requests;
    QList<std::pair<QDBusMessage, QString>> m_held; // a call and its request's handle
    Pace m_pace = Pace::AtOnce;
    uint m_response = 1;
    QStringList m_uris;
};

} // namespace Nimbral::Test
