#include "AI/AIError.h"

namespace Nimbral {

AIError::AIError(Kind kind, int status, QString message)
    : m_kind(kind), m_status(status), m_message(std::move(message))
{
    m_what = errorDescription().toUtf8();
}

QString AIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::http: return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_message;
    case Kind::decoding: return QStringLiteral("decoding: ") + m_message;
    case Kind::network: return QStringLiteral("network: ") + m_message;
    case Kind::noAPIKey: return QStringLiteral("noAPIKey");
    case Kind::overloaded: return QStringLiteral("overloaded");
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::notConfigured: return QStringLiteral("notConfigured");
    case Kind::toolUseUnsupported: return QStringLiteral("toolUseUnsupported");
    }
    return {};
}

QString AIError::userMessage() const
{
    // Filled in once the localiser is available.
    return errorDescription();
}

} // namespace Nimbral
