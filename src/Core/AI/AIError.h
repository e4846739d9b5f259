#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

namespace Nimbral {

// The one error the AI engine hands to other parts of the program, raised
// through a provider's future or thrown by the provider factory.
class AIError : public std::exception {
public:
    enum class Kind { http, decoding, network, noAPIKey, overloaded, cancelled, notConfigured, toolUseUnsupported, timedOut };

    // The service answered with a status outside 200-299 (not overload).
    static AIError http(int status, const QString &message) { return AIError(Kind::http, status, message); }
    // The reply was unreadable; the text says what was wrong.
    static AIError decoding(const QString &what) { return AIError(Kind::decoding, 0, what); }
    // No usable HTTP reply; the transport's description or "no response".
    static AIError network(const QString &description) { return AIError(Kind::network, 0, description); }
    static AIError noAPIKey() { return AIError(Kind::noAPIKey, 0, {}); }
    static AIError overloaded() { return AIError(Kind::overloaded, 0, {}); }
    static AIError cancelled() { return AIError(Kind::cancelled, 0, {}); }
    static AIError notConfigured() { return AIError(Kind::notConfigured, 0, {}); }
    static AIError toolUseUnsupported() { return AIError(Kind::toolUseUnsupported, 0, {}); }
    // The service did not answer within the transfer time limit.
    static AIError timedOut() { return AIError(Kind::timedOut, 0, {}); }

    Kind kind() const { return m_kind; }
    // The HTTP status of `http`, 0 otherwise.
    int status() const { return m_status; }
    // The payload text of `http`, `decoding` and `network`; empty otherwise.
    QString message() const { return m_message; }

    // Developer-facing and not localised, e.g. "HTTP 429: slow down".
    QString errorDescription() const;
    // The localised text the advisor screen shows, from the shared localiser.
    QString userMessage() const;
    // The same through any key lookup (a missing key gives the key itself).
    QString userMessage(const std::function<QString(const QString &key)> &lookup) const;

    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const AIError &a, const AIError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message;
    }

private:
    AIError(Kind kind, int status, QString message);

    Kind m_kind;
    int m_status;
    QString m_message;
    QByteArray m_what;
};

} // namespace Nimbral
