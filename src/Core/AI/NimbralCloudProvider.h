#pragma once

#include "AI/KeychainStore.h"
#include "AI/LLMProvider.h"

#include <QJsonObject>

namespace Nimbral {

// The product's own cloud endpoint: plain chat, no tools, no model choice.
// Its credential is read from the key store at every send.
class NimbralCloudProvider final : public LLMProvider {
public:
    // The product's API base, fixed when the program is built; empty unless
    // the build sets it, and then the cloud choice is not configured.
    static QString productAPIBase();
    // The key-store service holding the cloud service's credential.
    static QString credentialService();

    NimbralCloudProvider();
    NimbralCloudProvider(const QString &apiBase, const KeychainStore &keychain);

    bool supportsTools() const override { return false; }
    QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel = CancelToken()) override;

    // Absent when the base is empty or the endpoint is not a valid URL.
    std::optional<QUrl> endpoint() const;
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Model, tools and tool choice are not sent.
    static QJsonObject body(const LLMRequest &request);
    static LLMResponse parse(const QByteArray &body);

private:
    QString m_apiBase;
    KeychainStore m_keychain;
    int m_timeoutMs;
};

} // namespace Nimbral
