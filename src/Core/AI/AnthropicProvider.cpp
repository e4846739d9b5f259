/*
 * Turns an LLMRequest into the JSON body of one Messages call, posts it, and maps the HTTP reply
 * back to an LLMResponse. send builds the body through body and blockObject, writes it with
 * WireFormat, adds the key and content headers, and hands it to HttpExchange::postJson. The
 * continuation turns overload and non-2xx statuses into AIError values and passes a 2xx body to
 * parse. parse reads content through contentBlocks, token counts from usage, and the stop reason
 * through stopReason. Between calls the provider holds only its key, model override, base URL,
 * time-out and network manager.
 */
#include "AI/AnthropicProvider.h"

#include "AI/AIError.h"
#include "AI/HttpExchange.h"
#include "AI/WireFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace Nimbral {

namespace {

// The marker object placed under cache_control; body puts it on cacheable system blocks and on the
// last tool.
QJsonObject ephemeralCacheMarker()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("ephemeral")}};
}

QJsonObject blockObject(const ContentBlock &block)
{
    // Exactly one of the three accessors is non-null, so a block that is neither text nor a tool
    // use is taken as a tool result.
    if (const QString *text = block.asText())
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *text}};
    if (const ToolUse *use = block.asToolUse()) {
        return {{QStringLiteral("type"), QStringLiteral("tool_use")},
                {QStringLiteral("id"), use->id},
                {QStringLiteral("name"), use->name},
                {QStringLiteral("input"), use->input.toQJsonValue()}};
    }
    const ToolResult *result = block.asToolResult();
    return {{QStringLiteral("type"), QStringLiteral("tool_result")},
            {QStringLiteral("tool_use_id"), result->toolUseID},
            {QStringLiteral("content"), result->content},
            {QStringLiteral("is_error"), result->isError}};
}

QJsonObject toolChoiceObject(const ToolChoice &choice)
{
    // The service spells the required choice "any"; a named tool leaves the switch and reaches the
    // form that also carries the name.
    switch (choice.kind()) {
    case ToolChoice::Kind::automatic: return {{QStringLiteral("type"), QStringLiteral("auto")}};
    case ToolChoice::Kind::required: return {{QStringLiteral("type"), QStringLiteral("any")}};
    case ToolChoice::Kind::tool: break;
    }
    return {{QStringLiteral("type"), QStringLiteral("tool")}, {QStringLiteral("name"), choice.name()}};
}

// The blocks of a reply's "content"; an array with any element that is not
// an object gives none at all.
QList<ContentBlock> contentBlocks(const QJsonValue &content)
{
    QList<ContentBlock> blocks;
    if (!content.isArray())
        return blocks;
    const QJsonArray elements = content.toArray();
    // This check runs in its own pass before any block is built, so one non-object element empties
    // the whole result rather than cutting it short.
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return {};
    }
    for (const QJsonValue &element : elements) {
        const QJsonObject object = element.toObject();
        const QJsonValue type = object.value(QLatin1String("type"));
        // Blocks of other types, and text blocks whose text is not a string, are skipped without
        // error.
        if (type == QLatin1String("text")) {
            const QJsonValue text = object.value(QLatin1String("text"));
            if (text.isString())
                blocks.append(ContentBlock::text(text.toString()));
        } else if (type == QLatin1String("tool_use")) {
            const QJsonValue id = object.value(QLatin1String("id"));
            const QJsonValue name = object.value(QLatin1String("name"));
            // A tool use without an input member gets an empty object, so callers always see an
            // input.
            const JSONValue input = object.contains(QLatin1String("input"))
                                        ? JSONValue::fromQJsonValue(object.value(QLatin1String("input")))
                                        : JSONValue(JSONValue::Object());
            // A missing or non-string id is replaced by a fresh call id, so a later tool result
            // can still refer to the call; a missing name becomes empty text.
            blocks.append(ContentBlock::toolUse(id.isString() ? id.toString() : WireFormat::newCallID(),
                                                name.isString() ? name.toString() : QString(), input));
        }
    }
    return blocks;
}

} // namespace

QUrl AnthropicProvider::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.anthropic.com"));
}

AnthropicProvider::AnthropicProvider(const QString &apiKey, const QString &model, const QString &baseURL)
    : m_apiKey(apiKey), m_model(model), m_timeoutMs(HttpExchange::defaultTimeoutMs),
      m_network(HttpExchange::makeNetworkManager())
{
    const QUrl parsed(baseURL, QUrl::StrictMode);
    m_baseURL = (baseURL.isEmpty() || !parsed.isValid()) ? defaultBaseURL() : parsed;
}

QUrl AnthropicProvider::endpoint() const
{
    QUrl url = m_baseURL;
    // Trailing slashes are stripped so the path never gets a doubled slash: a base path "/proxy//"
    // gives "/proxy/v1/messages", and the default base with its empty path gives "/v1/messages".
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/messages"));
    return url;
}

QJsonObject AnthropicProvider::body(const LLMRequest &request) const
{
    QJsonArray messages;
    for (const LLMMessage &message : request.messages) {
        QJsonArray content;
        for (const ContentBlock &block : message.content)
            content.append(blockObject(block));
        messages.append(QJsonObject{{QStringLiteral("role"), toString(message.role)},
                                    {QStringLiteral("content"), content}});
    }

    // A non-empty model given to the constructor overrides the request's model.
    QJsonObject body{{QStringLiteral("model"), m_model.isEmpty() ? request.model : m_model},
                     {QStringLiteral("max_tokens"), request.maxTokens},
                     {QStringLiteral("messages"), messages}};

    // The system key is left out entirely when there are no system blocks.
    if (!request.system.isEmpty()) {
        QJsonArray system;
        for (const SystemBlock &block : request.system) {
            QJsonObject object{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), block.text}};
            if (block.cacheable)
                object.insert(QStringLiteral("cache_control"), ephemeralCacheMarker());
            system.append(object);
        }
        body.insert(QStringLiteral("system"), system);
    }

    if (!request.tools.isEmpty()) {
        QJsonArray tools;
        for (qsizetype i = 0; i < request.tools.size(); ++i) {
            const ToolSpec &tool = request.tools[i];
            QJsonObject object{{QStringLiteral("name"), tool.name},
                               {QStringLiteral("description"), tool.description},
                               {QStringLiteral("input_schema"), tool.inputSchema.toQJsonValue()}};
            // One breakpoint after the last tool caches the whole list.
            if (i == request.tools.size() - 1)
                object.insert(QStringLiteral("cache_control"), ephemeralCacheMarker());
            tools.append(object);
        }
        body.insert(QStringLiteral("tools"), tools);
    }

    // tool_choice and temperature are sent only when the request sets them, so otherwise the
    // service uses its own defaults.
    if (request.toolChoice)
        body.insert(QStringLiteral("tool_choice"), toolChoiceObject(*request.toolChoice));
    if (request.temperature)
        body.insert(QStringLiteral("temperature"), *request.temperature);
    return body;
}

QFuture<LLMResponse> AnthropicProvider::send(const LLMRequest &request, const CancelToken &cancel)
{
    // writeBody yields nothing when the body cannot be written; that failure comes back as an
    // already failed future, so callers receive every error through the future.
    const std::optional<QByteArray> bytes = WireFormat::writeBody(body(request));
    if (!bytes)
        return HttpExchange::failedFuture<LLMResponse>(std::make_exception_ptr(JSONWriteError()));

    QNetworkRequest wire(endpoint());
    wire.setRawHeader("x-api-key", m_apiKey.toUtf8());
    wire.setRawHeader("anthropic-version", "2023-06-01");
    wire.setRawHeader("content-type", "application/json");

    // This copy lets the continuation capture the key by value, so it reads no member of the
    // provider.
    const QString apiKey = m_apiKey;
    return HttpExchange::postJson(m_network, wire, *bytes, cancel, m_timeoutMs, apiKey)
        .then([apiKey](const HttpReply &reply) {
            // This test comes before the range test, so these two statuses become an overloaded
            // error rather than a plain HTTP error.
            if (reply.status == 429 || reply.status == 529)
                throw AIError::overloaded();
            // The service's error text is kept but passed through sanitizedMessage, which blanks
            // the key and bounds the length.
            if (reply.status < 200 || reply.status > 299)
                throw AIError::http(reply.status,
                                    HttpExchange::sanitizedMessage(HttpExchange::errorMessage(reply.body), apiKey));
            return parse(reply.body);
        });
}

LLMResponse AnthropicProvider::parse(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Only a body that is not a JSON object throws. Missing or malformed content, usage or
    // stop_reason members give empty blocks, whatever integerMember returns, and an "unknown"
    // stop.
    if (!document.isObject())
        throw AIError::decoding(QStringLiteral("response not an object"));
    const QJsonObject root = document.object();

    LLMResponse response;
    response.content = contentBlocks(root.value(QLatin1String("content")));
    const QJsonValue usage = root.value(QLatin1String("usage"));
    response.inputTokens = WireFormat::integerMember(usage, QStringLiteral("input_tokens"));
    response.outputTokens = WireFormat::integerMember(usage, QStringLiteral("output_tokens"));
    const QJsonValue stop = root.value(QLatin1String("stop_reason"));
    response.stopReason = stopReason(stop.isString() ? std::optional<QString>(stop.toString()) : std::nullopt);
    return response;
}

StopReason AnthropicProvider::stopReason(const std::optional<QString> &text)
{
    // An absent reason maps to other("unknown"); any unrecognised text is kept as it is inside
    // other.
    if (!text)
        return StopReason::other(QStringLiteral("unknown"));
    if (*text == QLatin1String("end_turn") || *text == QLatin1String("stop_sequence"))
        return StopReason::endTurn();
    if (*text == QLatin1String("tool_use"))
        return StopReason::toolUse();
    if (*text == QLatin1String("max_tokens"))
        return StopReason::maxTokens();
    return StopReason::other(*text);
}

} // namespace Nimbral
