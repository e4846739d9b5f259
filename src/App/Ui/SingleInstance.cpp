#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace Nimbral {

namespace {

// Long enough for a busy running instance to answer; a hung one must not keep
// the new launch waiting for ever.
constexpr int handOverTimeoutMs = 10'000;

} // namespace

SingleInstance::SingleInstance(const QString &applicationId, QObject *parent) : QObject(parent), m_id(applicationId) {}

SingleInstance::~SingleInstance()
{
    if (m_bus) {
        m_bus->unregisterService(m_id);
        m_bus->unregisterObject(objectPath(m_id));
    }
}

QString SingleInstance::objectPath(const QString &applicationId)
{
    QString path = QLatin1Char('/') + applicationId;
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return path;
}

SingleInstance::Role SingleInstance::start(const std::optional<AppSection> &section, const QDBusConnection &bus,
                                           const QVariantMap &platformData)
{
    if (!bus.isConnected() || !bus.interface())
        return Role::alone;
    QDBusConnection connection = bus;
    // The object answers before the name is public, so a launch that finds
    // the name always finds someone to talk to.
    if (!connection.registerObject(objectPath(m_id), this, QDBusConnection::ExportScriptableSlots))
        return Role::alone;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = connection.interface()->registerService(
        m_id, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_bus = connection;
        return Role::primary;
    }
    connection.unregisterObject(objectPath(m_id));
    if (!claimed.isValid())
        return Role::alone;

    QDBusMessage call = QDBusMessage::createMethodCall(m_id, objectPath(m_id),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       section ? QStringLiteral("ActivateAction")
                                                               : QStringLiteral("Activate"));
    if (section)
        call << sectionAction() << QVariantList{QVariant::fromValue(QDBusVariant(toString(*section)))};
    call << platformData;
    const QDBusMessage reply = connection.call(call, QDBus::Block, handOverTimeoutMs);
    // A running instance that does not answer is no reason to show nothing.
    return reply.type() == QDBusMessage::ReplyMessage ? Role::secondary : Role::alone;
}

void SingleInstance::Activate(const QVariantMap &platformData) { emit activationRequested(std::nullopt, platformData); }

void SingleInstance::Open(const QStringList &, const QVariantMap &platformData)
{
    emit activationRequested(std::nullopt, platformData);
}

void SingleInstance::ActivateAction(const QString &action, const QVariantList &parameter,
                                    const QVariantMap &platformData)
{
    std::optional<AppSection> section;
    if (action == sectionAction() && parameter.size() == 1) {
        QVariant value = parameter.constFirst();
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        // Only a known section id counts; anything else just shows the window.
        if (value.metaType() == QMetaType::fromType<QString>())
            section = appSectionFromString(value.toString());
    }
    emit activationRequested(section, platformData);
}

} // namespace Nimbral
