/*
 * Sends plain chat requests to the product's cloud endpoint and turns the reply into an
 * LLMResponse. send checks endpoint(), then waits on the key store for the credential, builds and
 * writes the body, posts it on the shared network manager and maps the HTTP status before parse()
 * reads the reply. The caller's future comes from a shared QPromise that each callback captures,
 * so it outlives send() and is finished by whichever branch runs.
 */
#include "AI/NimbralCloudProvider.h"

#include "AI/AIError.h"
#include "AI/HttpExchange.h"
#include "AI/WireFormat.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QStringList>

#ifndef NIMBRAL_CLOUD_API_BASE
// When the build gives no base, this empty default makes endpoint() absent, so every send fails as
// not configured.
#define NIMBRAL_CLOUD_API_BASE ""
#endif

namespace Nimbral {

QString NimbralCloudProvider::productAPIBase()
{
    return QStringLiteral(NIMBRAL_CLOUD_API_BASE);
}

QString NimbralCloudProvider::credentialService()
{
    return QStringLiteral("com.nimbral.cloud");
}

NimbralCloudProvider::NimbralCloudProvider() : NimbralCloudProvider(productAPIBase(), KeychainStore()) {}

NimbralCloudProvider::NimbralCloudProvider(const QString &apiBase, const KeychainStore &keychain)
    : m_apiBase(apiBase), m_keychain(keychain), m_timeoutMs(HttpExchange::defaultTimeoutMs)
{
}

std::optional<QUrl> NimbralCloudProvider::endpoint() const
{
    if (m_apiBase.isEmpty())
        return std::nullopt;
    // The path is appended as text without trimming, so a base ending in a slash yields a double
    // slash before cloud-ai. Strict mode marks malformed text invalid instead of correcting it.
    const QUrl url(m_apiBase + QStringLiteral("/cloud-ai"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QJsonObject NimbralCloudProvider::body(const LLMRequest &request)
{
    QJsonArray messages;
    const QString system = WireFormat::joinedSystemText(request.system);
    if (!system.isEmpty())
        messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), system}});
    for (const LLMMessage &message : request.messages) {
        // Only text blocks survive, joined with newlines, and tool-use and tool-result blocks are
        // dropped. A message without text is still sent with empty content, and blocks text "a",
        // tool use, text "b" become "a\nb".
        QStringList texts;
        for (const ContentBlock &block : message.content) {
            if (const QString *text = block.asText())
                texts.append(*text);
        }
        messages.append(QJsonObject{{QStringLiteral("role"), toString(message.role)},
                                    {QStringLiteral("content"), texts.join(QLatin1Char('\n'))}});
    }
    QJsonObject body{{QStringLiteral("task"), QStringLiteral("chat")},
                     {QStringLiteral("messages"), messages},
                     {QStringLiteral("max_tokens"), request.maxTokens}};
    if (request.temperature)
        body.insert(QStringLiteral("temperature"), *request.temperature);
    return body;
}

QFuture<LLMResponse> NimbralCloudProvider::send(const LLMRequest &request, const CancelToken &cancel)
{
    const std::optional<QUrl> url = endpoint();
    if (!url)
        return HttpExchange::failedFuture<LLMResponse>(std::make_exception_ptr(AIError::notConfigured()));
    // start() puts the returned future in the running state before any callback can finish it.
    auto promise = std::make_shared<QPromise<LLMResponse>>();
    promise->start();
    QFuture<LLMResponse> answer = promise->future();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    // The credential is read anew for every send, without waiting on the
    // caller's thread.
    m_keychain.apiKeyLater(
        credentialService(), QCoreApplication::instance(),
        [promise, fail, request, url = *url, cancel, timeoutMs = m_timeoutMs](const std::optional<QString> &stored) {
            const QString credential = stored.value_or(QString());
            // An absent item and an empty stored string both end as noAPIKey, with no body built.
            if (credential.isEmpty())
                return fail(std::make_exception_ptr(AIError::noAPIKey()));
            // The body is written only once a credential exists; an unwritable body fails the
            // future and nothing is posted.
            const std::optional<QByteArray> bytes = WireFormat::writeBody(body(request));
            if (!bytes)
                return fail(std::make_exception_ptr(JSONWriteError()));

            QNetworkRequest wire(url);
            wire.setRawHeader("Content-Type", "application/json");
            wire.setRawHeader("Authorization", "Bearer " + credential.toUtf8());
            HttpExchange::postJson(HttpExchange::sharedNetworkManager(), wire, *bytes, cancel, timeoutMs, credential)
                .then([credential](const HttpReply &reply) {
                    // Status 429 becomes overloaded. Any other status outside 200 to 299 becomes
                    // an http error whose message is the reply body decoded as UTF-8 (empty when
                    // it is not), passed through sanitizedMessage with the credential.
                    if (reply.status == 429)
                        throw AIError::overloaded();
                    if (reply.status < 200 || reply.status > 299)
                        throw AIError::http(reply.status,
                                            HttpExchange::sanitizedMessage(
                                                WireFormat::decodeUtf8(reply.body).value_or(QString()), credential));
                    return parse(reply.body);
                })
                .then([promise, fail](QFuture<LLMResponse> sent) {
                    try {
                        // This continuation takes the whole future, so it also runs after a
                        // failure. An error stored in it surfaces as an exception here, and the
                        // catch hands it to fail.
                        sent.waitForFinished();
                        if (sent.isCanceled() || sent.resultCount() == 0) {
                            // A cancelled exchange, or one that produced no result, cancels the
                            // caller's future rather than failing it.
                            promise->future().cancel();
                            promise->finish();
                            return;
                        }
                        promise->addResult(sent.result());
                        promise->finish();
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
        });
    return answer;
}

LLMResponse NimbralCloudProvider::parse(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Only a reply that is not a JSON object is an error; a missing choice, message or content
    // below just leaves the text empty.
    if (!document.isObject())
        throw AIError::decoding(QStringLiteral("cloud-ai response"));
    const QJsonObject root = document.object();

    QString text;
    if (const std::optional<QJsonObject> choice = WireFormat::firstChoice(root)) {
        const QJsonValue message = choice->value(QLatin1String("message"));
        if (message.isObject()) {
            const QJsonValue content = message.toObject().value(QLatin1String("content"));
            if (content.isString())
                text = content.toString();
        }
    }

    LLMResponse response;
    // No finish reason is read, so the stop reason is always end of turn and the content always
    // one text block, possibly empty.
    response.stopReason = StopReason::endTurn();
    response.content = {ContentBlock::text(text)};
    const QJsonValue usage = root.value(QLatin1String("usage"));
    response.inputTokens = WireFormat::integerMember(usage, QStringLiteral("prompt_tokens"));
    response.outputTokens = WireFormat::integerMember(usage, QStringLiteral("completion_tokens"));
    return response;
}

} // namespace Nimbral
