#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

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

    // Owns the portal's name and object on `bus`; false when that failed.
    bool registerOn(QDBusConnection bus);

    // The next answer: 0 chosen (with `uris`), 1 cancelled, 2 ended otherwise.
    void answer(uint response, const QStringList &uris = {})
    {
        m_response = response;
        m_uris = uris;
    }

    const QList<Request> &requests() const { return m_requests; }

public slots:
    QDBusObjectPath OpenFile(const QString &parentWindow, const QString &title, const QVariantMap &options,
                             const QDBusMessage &message);

private:
    QDBusConnection m_bus{QString()};
    QList<Request> m_requests;
    uint m_response = 1;
    QStringList m_uris;
};

} // namespace Nimbral::Test
