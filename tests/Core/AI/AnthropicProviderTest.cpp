/*
 * Tests the provider that turns an LLMRequest into a JSON POST and turns the reply back into an
 * LLMResponse. Most tests point it at a LoopbackHttpServer, which replays queued canned replies
 * and records each request it receives. send() returns a future that awaitSend waits on, giving a
 * SendOutcome that holds either a response or an AIError. body() and the static parse() are also
 * exercised directly, with no network. Tests that send create their own server and provider, and
 * MapsFailuresToAIErrors creates one per case, so queued replies and recorded requests never carry
 * over.
 */
#include "AI/AnthropicProvider.h"

#include "AITestSupport.h"
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// A fixed key, used to check that it goes out in the x-api-key header and never shows up in an
// error description.
const QString kKey = QStringLiteral("test-anthropic-key-0001");

// Builds a three-message conversation: a user text, an assistant text plus a tool use with an
// empty input object, and the matching tool result. It also sets two system parts, one tool,
// automatic tool choice and a token limit; SendsTheMessagesRequestOnTheWire spells out the exact
// JSON this must become.
LLMRequest conversationRequest()
{
    LLMRequest request;
    request.model = QStringLiteral("request-model");
    // The flag in each system part controls cache_control: "first" is false and "second" is true,
    // so only the second part carries the ephemeral marker in the body.
    request.system = {{QStringLiteral("first"), false}, {QStringLiteral("second"), true}};
    request.messages = {
        {LLMRole::user, {ContentBlock::text(QStringLiteral("hello"))}},
        {LLMRole::assistant,
         {ContentBlock::text(QStringLiteral("checking")),
          ContentBlock::toolUse(QStringLiteral("call_1"), QStringLiteral("get_system_metrics"), JSONValue::object({}))}},
        {LLMRole::user, {ContentBlock::toolResult(QStringLiteral("call_1"), QStringLiteral("{\"cpu\":3}"), false)}},
    };
    request.tools = {{QStringLiteral("get_system_metrics"), QStringLiteral("Metrics."),
                      JSONValue::object({{"type", "object"}, {"properties", JSONValue::object({})}})}};
    request.toolChoice = ToolChoice::automatic();
    request.maxTokens = 1536;
    return request;
}

} // namespace

TEST(AnthropicProvider, SendsTheMessagesRequestOnTheWire)
{
    LoopbackHttpServer server;
    // The reply has one text block, an end_turn reason and usage counts of 12 and 5, which the
    // last four checks read back.
    server.enqueue({200, R"({"content":[{"type":"text","text":"hi"}],"stop_reason":"end_turn",
                          "usage":{"input_tokens":12,"output_tokens":5}})"});
    // The provider model is empty, so the model sent is the request's "request-model".
    AnthropicProvider provider(kKey, QString(), server.baseURL());

    const SendOutcome outcome = awaitSend(provider.send(conversationRequest()));
    ASSERT_TRUE(outcome.response.has_value());
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &wire = server.requests().first();
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.target, "/v1/messages");
    // The header is compared as bytes, so the key must go out as unchanged UTF-8. Authorisation
    // travels only in x-api-key, never as an Authorization header.
    EXPECT_TRUE(wire.header("x-api-key") == kKey.toUtf8());
    EXPECT_EQ(wire.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(wire.header("content-type"), "application/json");
    EXPECT_FALSE(wire.hasHeader("Authorization"));

    const QJsonObject expected = jsonObject(R"({
        "model": "request-model",
        "max_tokens": 1536,
        "system": [{"type": "text", "text": "first"},
                   {"type": "text", "text": "second", "cache_control": {"type": "ephemeral"}}],
        "messages": [
            {"role": "user", "content": [{"type": "text", "text": "hello"}]},
            {"role": "assistant", "content": [
                {"type": "text", "text": "checking"},
                {"type": "tool_use", "id": "call_1", "name": "get_system_metrics", "input": {}}]},
            {"role": "user", "content": [
                {"type": "tool_result", "tool_use_id": "call_1", "content": "{\"cpu\":3}", "is_error": false}]}],
        "tools": [{"name": "get_system_metrics", "description": "Metrics.",
                   "input_schema": {"type": "object", "properties": {}},
                   "cache_control": {"type": "ephemeral"}}],
        "tool_choice": {"type": "auto"}
    })");
    // Comparing whole objects means any extra or missing member fails. The single tool gets
    // cache_control because it is the last tool in the list.
    EXPECT_EQ(wire.jsonBody().toObject(), expected);

    EXPECT_EQ(outcome.response->text(), QStringLiteral("hi"));
    EXPECT_EQ(outcome.response->stopReason, StopReason::endTurn());
    EXPECT_EQ(outcome.response->inputTokens, 12);
    EXPECT_EQ(outcome.response->outputTokens, 5);
}

TEST(AnthropicProvider, JoinsThePathAfterTheBasePath)
{
    struct Case {
        QString base;
        QString endpoint;
    };
    // A base path keeps its prefix and gets /v1/messages appended once, with or without a trailing
    // slash. An empty base, or one that does not parse as a URL (a space in the host), falls back
    // to the default endpoint.
    const Case cases[] = {
        {QStringLiteral("https://proxy.example/prefix"), QStringLiteral("https://proxy.example/prefix/v1/messages")},
        {QStringLiteral("https://proxy.example/prefix/"), QStringLiteral("https://proxy.example/prefix/v1/messages")},
        {QStringLiteral("https://proxy.example"), QStringLiteral("https://proxy.example/v1/messages")},
        {QString(), QStringLiteral("https://api.anthropic.com/v1/messages")},
        {QStringLiteral("http://bad host/"), QStringLiteral("https://api.anthropic.com/v1/messages")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnthropicProvider(kKey, QString(), c.base).endpoint().toString(), c.endpoint) << c.base.toStdString();

    // On the wire, the request must arrive at /relay/v1/messages, so the prefix reaches the target
    // path. Nothing is queued here and the outcome is not checked; only the recorded request
    // matters.
    LoopbackHttpServer server;
    AnthropicProvider proxied(kKey, QString(), server.baseURL() + QStringLiteral("/relay/"));
    awaitSend(proxied.send(conversationRequest()));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/relay/v1/messages");
}

TEST(AnthropicProvider, BodyFollowsTheRequest)
{
    LLMRequest base;
    base.maxTokens = 100;

    // Model: the provider's own wins when set.
    struct ModelCase {
        QString providerModel, requestModel, sent;
    };
    // Traced cases: provider "mine" with request "" sends "mine"; provider "" with request
    // "theirs" sends "theirs"; both empty gives an empty string; when both are set, the provider's
    // model wins.
    for (const ModelCase &c : {ModelCase{"mine", "", "mine"}, ModelCase{"", "theirs", "theirs"},
                               ModelCase{"", "", ""}, ModelCase{"mine", "theirs", "mine"}}) {
        LLMRequest request = base;
        request.model = c.requestModel;
        EXPECT_EQ(AnthropicProvider(kKey, c.providerModel, {}).body(request).value("model").toString(), c.sent);
    }

    AnthropicProvider provider(kKey, QStringLiteral("m"), {});
    // With no system, tools, tool choice or temperature set, the body holds only model, max_tokens
    // and an empty messages array. Unset optional parts are left out entirely.
    const QJsonObject minimal = provider.body(base);
    EXPECT_EQ(minimal, jsonObject(R"({"model":"m","max_tokens":100,"messages":[]})"));

    // Only the last of several tools carries the cache marker.
    LLMRequest tools = base;
    // With three tools a, b and c, only index 2 carries cache_control, so the marker sits on the
    // last tool whatever the length of the list.
    for (const char *name : {"a", "b", "c"})
        tools.tools.append({QString::fromLatin1(name), QStringLiteral("d"), JSONValue::object({})});
    const QJsonArray toolObjects = provider.body(tools).value("tools").toArray();
    ASSERT_EQ(toolObjects.size(), 3);
    EXPECT_FALSE(toolObjects[0].toObject().contains("cache_control"));
    EXPECT_FALSE(toolObjects[1].toObject().contains("cache_control"));
    EXPECT_EQ(toolObjects[2].toObject().value("cache_control").toObject(), jsonObject(R"({"type":"ephemeral"})"));

    // Tool choice is sent whenever set, also without tools.
    struct ChoiceCase {
        ToolChoice choice;
        const char *json;
    };
    // Mapping: automatic becomes "auto", required becomes "any", and a named tool becomes type
    // "tool" with its name. The base request has no tools, and no tools member appears.
    for (const ChoiceCase &c : {ChoiceCase{ToolChoice::automatic(), R"({"type":"auto"})"},
                                ChoiceCase{ToolChoice::required(), R"({"type":"any"})"},
                                ChoiceCase{ToolChoice::tool("report_findings"), R"({"type":"tool","name":"report_findings"})"}}) {
        LLMRequest request = base;
        request.toolChoice = c.choice;
        const QJsonObject body = provider.body(request);
        EXPECT_EQ(body.value("tool_choice").toObject(), jsonObject(c.json)) << c.json;
        EXPECT_FALSE(body.contains("tools"));
    }

    // A temperature of 0.0 must still be sent as a number: zero counts as set, not as absent.
    LLMRequest temperature = base;
    temperature.temperature = 0.0;
    EXPECT_TRUE(provider.body(temperature).value("temperature").isDouble());
    EXPECT_EQ(provider.body(temperature).value("temperature").toDouble(), 0.0);

    // A message without blocks still has a content array; an error result
    // says so.
    LLMRequest messages = base;
    // An empty block list still yields "content": [], and a tool result created with the error
    // flag true keeps is_error true.
    messages.messages = {{LLMRole::user, {}},
                         {LLMRole::user, {ContentBlock::toolResult("t", "failed", true)}}};
    const QJsonArray wireMessages = provider.body(messages).value("messages").toArray();
    EXPECT_EQ(wireMessages[0].toObject(), jsonObject(R"({"role":"user","content":[]})"));
    EXPECT_EQ(wireMessages[1].toObject().value("content").toArray()[0].toObject().value("is_error"), QJsonValue(true));
}

TEST(AnthropicProvider, ReadsRepliesLeniently)
{
    struct Case {
        const char *what;
        const char *body;
        QList<ContentBlock> content;
        StopReason stop;
        qint64 in, out;
    };
    // Each case runs parse on raw bytes. A missing or wrongly typed member falls back to no
    // content, StopReason other("unknown") and zero token counts. One non-object among the content
    // items drops the whole list, whereas objects with an unknown type, no type or non-string text
    // are skipped one at a time.
    const Case cases[] = {
        {"text and tool use", R"({"content":[{"type":"text","text":"a"},
             {"type":"tool_use","id":"tu_1","name":"list_top_processes","input":{"n":2}}],
             "stop_reason":"tool_use","usage":{"input_tokens":3,"output_tokens":4}})",
         {ContentBlock::text("a"), ContentBlock::toolUse("tu_1", "list_top_processes", JSONValue::object({{"n", 2}}))},
         StopReason::toolUse(), 3, 4},
        {"empty object", "{}", {}, StopReason::other("unknown"), 0, 0},
        {"a number among the blocks drops them all", R"({"content":[{"type":"text","text":"a"},7]})", {},
         StopReason::other("unknown"), 0, 0},
        {"content not an array", R"({"content":"text"})", {}, StopReason::other("unknown"), 0, 0},
        {"unknown and untyped blocks skipped", R"({"content":[{"type":"image"},{"text":"x"},{"type":"text","text":"b"},
             {"type":"text","text":5}]})",
         {ContentBlock::text("b")}, StopReason::other("unknown"), 0, 0},
        {"tool use without input", R"({"content":[{"type":"tool_use","id":"i","name":"n"}]})",
         {ContentBlock::toolUse("i", "n", JSONValue::object({}))}, StopReason::other("unknown"), 0, 0},
        {"stop sequence", R"({"stop_reason":"stop_sequence"})", {}, StopReason::endTurn(), 0, 0},
        {"max tokens", R"({"stop_reason":"max_tokens"})", {}, StopReason::maxTokens(), 0, 0},
        {"other reason", R"({"stop_reason":"refusal"})", {}, StopReason::other("refusal"), 0, 0},
        {"null reason", R"({"stop_reason":null})", {}, StopReason::other("unknown"), 0, 0},
        {"counts not integers", R"({"usage":{"input_tokens":1.5,"output_tokens":"9"}})", {},
         StopReason::other("unknown"), 0, 0},
        {"whole-valued double count", R"({"usage":{"input_tokens":7.0}})", {}, StopReason::other("unknown"), 7, 0},
    };
    // More rules from the table: a tool use without input gets an empty object, and stop_sequence
    // counts as endTurn. An unrecognised reason is kept as other with its text, but null becomes
    // other("unknown"). Counts must be whole, so 1.5 and "9" give 0 while 7.0 gives 7.
    for (const Case &c : cases) {
        const LLMResponse response = AnthropicProvider::parse(QByteArray(c.body));
        EXPECT_EQ(response.content, c.content) << c.what;
        EXPECT_EQ(response.stopReason, c.stop) << c.what;
        EXPECT_EQ(response.inputTokens, c.in) << c.what;
        EXPECT_EQ(response.outputTokens, c.out) << c.what;
    }

    // A tool use without id and name gets a fresh upper-case UUID and no name.
    const LLMResponse fresh = AnthropicProvider::parse(R"({"content":[{"type":"tool_use","input":{}}]})");
    ASSERT_EQ(fresh.toolUses().size(), 1);
    const ToolUse use = fresh.toolUses().first();
    // 36 characters is the hyphenated UUID text with no braces.
    EXPECT_EQ(use.id.size(), 36);
    EXPECT_EQ(use.id, use.id.toUpper());
    EXPECT_FALSE(QUuid::fromString(use.id).isNull());
    EXPECT_TRUE(use.name.isEmpty());
}

TEST(AnthropicProvider, MapsFailuresToAIErrors)
{
    struct Case {
        const char *what;
        CannedReply reply;
        AIError expected;
    };
    // 401 and 403 take error.message as the message, while 429 and 529 become overloaded whatever
    // the body. Other statuses use error.message when error is an object; otherwise they use the
    // whole body as text, or an empty string when the body is not UTF-8. A 200 whose body is not a
    // JSON object is a decoding error, and a 307 is reported as is.
    const Case cases[] = {
        {"unauthorised", {401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"},
         AIError::http(401, "invalid x-api-key")},
        {"forbidden", {403, R"({"error":{"message":"no access"}})"}, AIError::http(403, "no access")},
        {"rate limited", {429, "slow down"}, AIError::overloaded()},
        {"overloaded", {529, R"({"error":{"message":"Overloaded"}})"}, AIError::overloaded()},
        {"server error with message", {500, R"({"error":{"message":"M"}})"}, AIError::http(500, "M")},
        {"plain-text body", {400, "bad request", {{"Content-Type", "text/plain"}}}, AIError::http(400, "bad request")},
        {"empty body", {503, ""}, AIError::http(503, "")},
        {"error member not an object", {500, R"({"error":"boom"})"}, AIError::http(500, R"({"error":"boom"})")},
        {"body not UTF-8", {502, "\xff\xfe"}, AIError::http(502, "")},
        {"reply not an object", {200, "[1,2]"}, AIError::decoding("response not an object")},
        {"reply not JSON", {200, "<html>"}, AIError::decoding("response not an object")},
        {"redirect is not followed", {307, "", {{"Location", "http://127.0.0.1:1/elsewhere"}}}, AIError::http(307, "")},
    };
    // Exactly one recorded request per case shows there was no retry and that the 307 redirect was
    // not followed.
    for (const Case &c : cases) {
        LoopbackHttpServer server;
        server.enqueue(c.reply);
        AnthropicProvider provider(kKey, QStringLiteral("m"), server.baseURL());
        const SendOutcome outcome = awaitSend(provider.send(conversationRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_EQ(*outcome.error, c.expected) << c.what << ": " << outcome.error->errorDescription().toStdString();
        EXPECT_EQ(server.requests().size(), 1) << c.what;
    }
}

TEST(AnthropicProvider, KeyNeverAppearsInAnErrorText)
{
    LoopbackHttpServer server;
    // The server echoes the key inside its error message, so the provider has to keep it out of
    // what it reports.
    server.enqueue({401, QByteArray(R"({"error":{"message":"key )") + kKey.toUtf8() + R"( is not valid"}})"});
    AnthropicProvider provider(kKey, QStringLiteral("m"), server.baseURL());
    const SendOutcome outcome = awaitSend(provider.send(conversationRequest()));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->kind(), AIError::Kind::http);
    // The key must not appear in the description, yet the message keeps the rest of the server's
    // text.
    EXPECT_FALSE(outcome.error->errorDescription().contains(kKey));
    EXPECT_TRUE(outcome.error->message().contains(QStringLiteral("is not valid")));
}
