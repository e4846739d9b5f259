#pragma once

#include <QString>

namespace Nimbral {

// Why the model stopped. `other` carries the service's own text ("unknown"
// when it gave none).
class StopReason {
public:
    enum class Kind { endTurn, toolUse, maxTokens, other };

    static StopReason endTurn() { return StopReason(Kind::endTurn, {}); }
    static StopReason toolUse() { return StopReason(Kind::toolUse, {}); }
    static StopReason maxTokens() { return StopReason(Kind::maxTokens, {}); }
    static StopReason other(const QString &text) { return StopReason(Kind::other, text); }

    Kind kind() const { return m_kind; }
    // The service's text for `other`, empty otherwise.
    QString text() const { return m_text; }

    friend bool operator==(const StopReason &, const StopReason &) = default;

private:
    StopReason(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

} // namespace Nimbral
