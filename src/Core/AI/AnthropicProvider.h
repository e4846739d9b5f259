#pragma once

#include "AI/LLMProvider.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace Nimbral {

// The Anthropic Messages interface: one POST to <base>/v1/messages per send,
// with prompt-cache markers on cacheable system blocks and on the tool list.
class AnthropicProvider final : public LLMProvider {
public:
    // The service's public base, used when the given base is not a URL.
    static QUrl defaultBaseURL();

    // `model`, when not empty, is sent instead of the request's model.
    AnthropicProvider(const QString &apiKey, const QString &model, const QString &baseURL);

    bool supportsTools() const override { return true; }
    QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel = CancelToken()) override;

    QString model() const { return m_model; }
    QUrl baseURL() const { return m_baseURL; }
    bool hasAPIKey() const { return !m_apiKey.isEmpty(); }
    QUrl endpoint() const;
    // Inactivity time-out of each request (60 seconds unless changed).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // The wire body of a request (what `send` posts).
    QJsonObject body(const LLMRequest &request) const;
    // The response of a 2xx body; throws AIError::decoding when the body is
    // not a JSON object.
    static LLMResponse parse(const QByteArray &body);
    // "end_turn"/"stop_sequence", "tool_use", "max_tokens", other, absent.
    static StopReason stopReason(const std::optional<QString> &text);

private:
    QString m_apiKey;
    QString m_model;
    QUrl m_baseURL;
    int m_timeoutMs;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace Nimbral
