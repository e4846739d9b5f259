/*
 * Builds the two texts of an AI error. errorDescription is plain English and is also cached at
 * construction as the what() bytes. userMessage maps each kind to a localisation key and fills
 * payloads through TextFormatter.
 */
#include "AI/AIError.h"

#include "Support/Localizer.h"
#include "Support/TextFormatter.h"

namespace Nimbral {

AIError::AIError(Kind kind, int status, QString message)
    : m_kind(kind), m_status(status), m_message(std::move(message))
{
    // what() returns a pointer into m_what, so the text is built once here and stays valid as long
    // as the error object lives.
    m_what = errorDescription().toUtf8();
}

QString AIError::errorDescription() const
{
    switch (m_kind) {
    // Only http, decoding and network carry a payload, so only they add m_message; the other kinds
    // give their bare kind name.
    case Kind::http: return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_message;
    case Kind::decoding: return QStringLiteral("decoding: ") + m_message;
    case Kind::network: return QStringLiteral("network: ") + m_message;
    case Kind::noAPIKey: return QStringLiteral("noAPIKey");
    case Kind::overloaded: return QStringLiteral("overloaded");
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::notConfigured: return QStringLiteral("notConfigured");
    case Kind::toolUseUnsupported: return QStringLiteral("toolUseUnsupported");
    case Kind::timedOut: return QStringLiteral("timedOut");
    }
    // Reached only for a value outside the enum, which gives an empty text.
    return {};
}

QString AIError::userMessage() const
{
    const Localizer &localizer = Localizer::shared();
    // The lambda holds the shared localiser by reference; it is used only during this call.
    return userMessage([&localizer](const QString &key) { return localizer.L(key); });
}

QString AIError::userMessage(const std::function<QString(const QString &key)> &lookup) const
{
    switch (m_kind) {
    case Kind::http:
        // Authentication is told by the status alone, whatever the message.
        if (m_status == 401 || m_status == 403)
            return lookup(QStringLiteral("ai.error.auth"));
        // The generic text gets one argument with status and message joined by a space, e.g. "429
        // slow down".
        return TextFormatter::format(lookup(QStringLiteral("ai.error.generic")),
                                     QList<FormatArg>{QString::number(m_status) + QLatin1Char(' ') + m_message});
    case Kind::decoding: return lookup(QStringLiteral("ai.error.parse"));
    case Kind::network: return TextFormatter::format(lookup(QStringLiteral("ai.error.network")), QList<FormatArg>{m_message});
    case Kind::noAPIKey:
    // A missing key and a missing configuration show the same text to the user.
    case Kind::notConfigured: return lookup(QStringLiteral("ai.error.noKey"));
    case Kind::overloaded: return lookup(QStringLiteral("ai.error.overloaded"));
    case Kind::cancelled: return lookup(QStringLiteral("ai.error.cancelled"));
    case Kind::toolUseUnsupported: return lookup(QStringLiteral("ai.error.noTools"));
    case Kind::timedOut: return lookup(QStringLiteral("ai.error.timeout"));
    }
    return {};
}

} // namespace Nimbral
