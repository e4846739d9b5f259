/*
 * Speaks the chat-completions wire format with tool support. send checks the endpoint, builds and
 * writes the body, and posts it on the provider's own network manager; after the status check,
 * parse() turns the first choice into text and tool-use blocks. On the way out, encode() splits
 * each neutral message into role messages. On the way back, toolCallBlocks and argumentsValue
 * rebuild tool calls, falling back to defaults rather than failing.
 */
#include "AI/OpenAICompatibleProvider.h"

#include "AI/AIError.h"
#include "AI/HttpExchange.h"
#include "AI/WireFormat.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStringList>

namespace Nimbral {

namespace {

QJsonValue toolChoiceValue(const ToolChoice &choice)
{
    // Automatic and required become plain strings; a named tool leaves the switch and becomes an
    // object naming that function.
    switch (choice.kind()) {
    case ToolChoice::Kind::automatic: return QStringLiteral("auto");
    case ToolChoice::Kind::required: return QStringLiteral("required");
    case ToolChoice::Kind::tool: break;
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), choice.name()}}}};
}

// Arguments come back as JSON text; anything unreadable is the empty object.
JSONValue argumentsValue(const QJsonValue &function)
{
    // A missing or non-object function, or a non-string arguments member, falls back to the text
    // {}, which parses to the empty object.
    QString text = QStringLiteral("{}");
    if (function.isObject()) {
        const QJsonValue arguments = function.toObject().value(QLatin1String("arguments"));
        if (arguments.isString())
            text = arguments.toString();
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that parses to an object or array keeps that value. A bare scalar or broken text such
    // as {"a": gives the empty object.
    if (document.isObject())
        return JSONValue::fromQJsonValue(document.object());
    if (document.isArray())
        return JSONValue::fromQJsonValue(document.array());
    return JSONValue(JSONValue::Object());
}

QList<ContentBlock> toolCallBlocks(const QJsonValue &toolCalls)
{
    QList<ContentBlock> blocks;
    if (!toolCalls.isArray())
        return blocks;
    const QJsonArray calls = toolCalls.toArray();
    // All elements are checked before any block is built, so one call that is not an object
    // discards every call in the reply.
    for (const QJsonValue &call : calls) {
        if (!call.isObject())
            return {};
    }
    for (const QJsonValue &call : calls) {
        const QJsonObject object = call.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue function = object.value(QLatin1String("function"));
        const QJsonValue name = function.isObject() ? function.toObject().value(QLatin1String("name")) : QJsonValue();
        // A call without a string id gets a freshly made one, and one without a string name gets
        // an empty name.
        blocks.append(ContentBlock::toolUse(id.isString() ? id.toString() : WireFormat::newCallID(),
                                            name.isString() ? name.toString() : QString(),
                                            argumentsValue(function)));
    }
    return blocks;
}

} // namespace

OpenAICompatibleProvider::OpenAICompatibleProvider(const QString &apiKey, const QString &model,
                                                   const QString &baseURL)
    : m_apiKey(apiKey), m_model(model), m_baseURL(baseURL), m_timeoutMs(HttpExchange::defaultTimeoutMs),
      m_network(HttpExchange::makeNetworkManager())
{
    // Only one trailing slash is removed, so a base ending in /v1/ gives /v1/chat/completions. An
    // invalid result in strict mode later makes send fail as not configured.
    if (m_baseURL.endsWith(QLatin1Char('/')))
        m_baseURL.chop(1);
}

std::optional<QUrl> OpenAICompatibleProvider::endpoint() const
{
    const QString text = m_baseURL + QStringLiteral("/chat/completions");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QJsonArray OpenAICompatibleProvider::encode(const LLMMessage &message)
{
    QStringList texts;
    QJsonArray calls;
    QJsonArray toolMessages;
    // Texts, tool calls and tool results are gathered in block order; other block kinds are
    // ignored.
    for (const ContentBlock &block : message.content) {
        if (const QString *text = block.asText()) {
            texts.append(*text);
        } else if (const ToolUse *use = block.asToolUse()) {
            // Arguments travel as JSON text, so an input object with key n and string value x goes
            // out as the string {"n":"x"}.
            calls.append(QJsonObject{
                {QStringLiteral("id"), use->id},
                {QStringLiteral("type"), QStringLiteral("function")},
                {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), use->name},
                                                         {QStringLiteral("arguments"), use->input.compactText()}}}});
        } else if (const ToolResult *result = block.asToolResult()) {
            toolMessages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                            {QStringLiteral("tool_call_id"), result->toolUseID},
                                            {QStringLiteral("content"), result->content}});
        }
    }
    const QString text = texts.join(QLatin1Char('\n'));

    // An assistant message always yields exactly one wire message with its joined text, plus
    // tool_calls when it made any. Tool results inside it are dropped.
    if (message.role == LLMRole::assistant) {
        QJsonObject wire{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
        if (!calls.isEmpty())
            wire.insert(QStringLiteral("tool_calls"), calls);
        return QJsonArray{wire};
    }

    // A user message puts one tool message per result first, then the user text. Two results and
    // no text give two tool messages only; no results and no text still give one empty user
    // message.
    QJsonArray wire = toolMessages;
    // Tool results answer the previous assistant turn; an empty user
    // message after them would only confuse the service.
    if (!(text.isEmpty() && !toolMessages.isEmpty()))
        wire.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}});
    return wire;
}

QJsonObject OpenAICompatibleProvider::body(const LLMRequest &request) const
{
    QJsonArray messages;
    const QString system = WireFormat::joinedSystemText(request.system);
    if (!system.isEmpty())
        messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), system}});
    for (const LLMMessage &message : request.messages) {
        for (const QJsonValue &wire : encode(message))
            messages.append(wire);
    }

    // The provider's own model wins when set; otherwise the request's model is sent, even if
    // empty.
    QJsonObject body{{QStringLiteral("model"), m_model.isEmpty() ? request.model : m_model},
                     {QStringLiteral("max_tokens"), request.maxTokens},
                     {QStringLiteral("messages"), messages}};
    if (!request.tools.isEmpty()) {
        QJsonArray tools;
        for (const ToolSpec &tool : request.tools) {
            tools.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("function")},
                {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), tool.name},
                                                         {QStringLiteral("description"), tool.description},
                                                         {QStringLiteral("parameters"), tool.inputSchema.toQJsonValue()}}}});
        }
        body.insert(QStringLiteral("tools"), tools);
    }
    // Tool choice is independent of the tool list and is sent whenever it is set.
    if (request.toolChoice)
        body.insert(QStringLiteral("tool_choice"), toolChoiceValue(*request.toolChoice));
    if (request.temperature)
        body.insert(QStringLiteral("temperature"), *request.temperature);
    return body;
}

QFuture<LLMResponse> OpenAICompatibleProvider::send(const LLMRequest &request, const CancelToken &cancel)
{
    const std::optional<QUrl> url = endpoint();
    // The URL is checked first and the body written next, so a bad base or an unwritable body
    // fails with no network traffic.
    if (!url)
        return HttpExchange::failedFuture<LLMResponse>(std::make_exception_ptr(AIError::notConfigured()));
    const std::optional<QByteArray> bytes = WireFormat::writeBody(body(request));
    if (!bytes)
        return HttpExchange::failedFuture<LLMResponse>(std::make_exception_ptr(JSONWriteError()));

    QNetworkRequest wire(*url);
    // An empty key sends no Authorization header at all.
    if (!m_apiKey.isEmpty())
        wire.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());
    wire.setRawHeader("Content-Type", "application/json");

    // The continuation holds its own copy of the key and does not refer to the provider. The key
    // is passed to sanitizedMessage with the service's error message.
    const QString apiKey = m_apiKey;
    return HttpExchange::postJson(m_network, wire, *bytes, cancel, m_timeoutMs, apiKey)
        .then([apiKey](const HttpReply &reply) {
            if (reply.status == 429)
                throw AIError::overloaded();
            if (reply.status < 200 || reply.status > 299)
                throw AIError::http(reply.status,
                                    HttpExchange::sanitizedMessage(HttpExchange::errorMessage(reply.body), apiKey));
            return parse(reply.body);
        });
}

LLMResponse OpenAICompatibleProvider::parse(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not an object, has no first choice, or whose choice has no message object
    // ends in the same decoding error.
    const std::optional<QJsonObject> choice =
        document.isObject() ? WireFormat::firstChoice(document.object()) : std::nullopt;
    const QJsonObject first = choice.value_or(QJsonObject());
    const QJsonValue message = first.value(QLatin1String("message"));
    if (!message.isObject())
        throw AIError::decoding(QStringLiteral("missing choices/message"));

    LLMResponse response;
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    // Null or empty content adds no text block; when text is present it comes before the tool-use
    // blocks.
    if (content.isString() && !content.toString().isEmpty())
        response.content.append(ContentBlock::text(content.toString()));
    response.content += toolCallBlocks(message.toObject().value(QLatin1String("tool_calls")));

    const QJsonValue usage = document.object().value(QLatin1String("usage"));
    response.inputTokens = WireFormat::integerMember(usage, QStringLiteral("prompt_tokens"));
    response.outputTokens = WireFormat::integerMember(usage, QStringLiteral("completion_tokens"));
    const QJsonValue finish = first.value(QLatin1String("finish_reason"));
    response.stopReason = stopReason(finish.isString() ? std::optional<QString>(finish.toString()) : std::nullopt);
    return response;
}

StopReason OpenAICompatibleProvider::stopReason(const std::optional<QString> &finishReason)
{
    // An absent reason gives other with unknown. stop, tool_calls and length map to end of turn,
    // tool use and max tokens. Any other text, such as content_filter, is kept verbatim as other.
    if (!finishReason)
        return StopReason::other(QStringLiteral("unknown"));
    if (*finishReason == QLatin1String("stop"))
        return StopReason::endTurn();
    if (*finishReason == QLatin1String("tool_calls"))
        return StopReason::toolUse();
    if (*finishReason == QLatin1String("length"))
        return StopReason::maxTokens();
    return StopReason::other(*finishReason);
}

} // namespace Nimbral
