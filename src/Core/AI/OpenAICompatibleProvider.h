#pragma once

#include "AI/LLMProvider.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace Nimbral {

// Chat completions with function tools: OpenAI, Gemini's compatible
// endpoint and local servers. One POST to <base>/chat/completions per send.
class OpenAICompatibleProvider final : public LLMProvider {
public:
    // An empty key sends no Authorization header. One trailing slash of the
    // base is dropped.
    OpenAICompatibleProvider(const QString &apiKey, const QString &model, const QString &baseURL);

    bool supportsTools() const override { return true; }
    QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel = CancelToken()) override;

    QString model() const { return m_model; }
    QString baseURL() const { return m_baseURL; }
    bool hasAPIKey() const { return !m_apiKey.isEmpty(); }
    // Absent when the endpoint text is not a valid URL.
    std::optional<QUrl> endpoint() const;
    // Inactivity time-out of each request (60 seconds unless changed).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    QJsonObject body(const LLMRequest &request) const;
    // The wire messages of one conversation message.
    static QJsonArray encode(const LLMMessage &message);
    // The response of a 2xx body; throws AIError::decoding when there is no
    // usable "choices"/"message".
    static LLMResponse parse(const QByteArray &body);
    static StopReason stopReason(const std::optional<QString> &finishReason);

private:
    QString m_apiKey;
    QString m_model;
    QString m_baseURL;
    int m_timeoutMs;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace Nimbral
