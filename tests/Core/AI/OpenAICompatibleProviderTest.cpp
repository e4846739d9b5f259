/*
 * Tests OpenAICompatibleProvider on the wire through LoopbackHttpServer and through its static
 * helpers body(), encode() and parse(). agentTurnRequest is a typical agent turn: system parts, a
 * question, an assistant text with a tool call, and the tool's result. The tests cover the
 * chat-completions request sent to the server, how the endpoint is built from the base URL, how
 * each message kind is encoded, how replies are read, including malformed ones, and how HTTP
 * failures map to AIError. Each test uses its own server, so queued replies and recorded requests
 * never cross between cases.
 */
#include "AI/OpenAICompatibleProvider.h"

#include "AITestSupport.h"
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// The expected Authorization header is "Bearer " followed by this key.
const QString kKey = QStringLiteral("test-openai-key-0003");

// The assistant turn mixes text with a tool call and the next user turn answers that call by id
// "call_9", which exercises the tool_calls and role "tool" encodings together.
LLMRequest agentTurnRequest()
{
    LLMRequest request;
    request.system = {{QStringLiteral("rules"), true}, {QStringLiteral("locale"), false}};
    request.messages = {
        {LLMRole::user, {ContentBlock::text(QStringLiteral("why slow?"))}},
        {LLMRole::assistant,
         {ContentBlock::text(QStringLiteral("let me look")),
          ContentBlock::toolUse(QStringLiteral("call_9"), QStringLiteral("navigate_to_section"),
                                JSONValue::object({{"section", "performance"}}))}},
        {LLMRole::user, {ContentBlock::toolResult(QStringLiteral("call_9"), QStringLiteral("{\"ok\":true}"), false)}},
    };
    // The input schema object should reappear unchanged as the tool's "parameters" in the body.
    request.tools = {{QStringLiteral("navigate_to_section"), QStringLiteral("Go."),
                      JSONValue::object({{"type", "object"},
                                         {"properties", JSONValue::object({{"section", JSONValue::object({{"type", "string"}})}})},
                                         {"required", JSONValue::array({"section"})}})}};
    // automatic() is expected on the wire as the string "auto".
    request.toolChoice = ToolChoice::automatic();
    request.maxTokens = 1536;
    return request;
}

} // namespace

TEST(OpenAICompatibleProvider, SendsTheChatCompletionsRequestOnTheWire)
{
    LoopbackHttpServer server;
    server.enqueue({200, R"({"choices":[{"message":{"role":"assistant","content":"done"},"finish_reason":"stop"}],
                          "usage":{"prompt_tokens":30,"completion_tokens":2}})"});
    // The base ends in a slash; the single slash is dropped, so the target is
    // "/v1/chat/completions".
    OpenAICompatibleProvider provider(kKey, QStringLiteral("gpt-test"), server.baseURL() + QStringLiteral("/v1/"));

    const SendOutcome outcome = awaitSend(provider.send(agentTurnRequest()));
    ASSERT_TRUE(outcome.response.has_value());
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &wire = server.requests().first();
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.target, "/v1/chat/completions");
    EXPECT_TRUE(wire.header("Authorization") == "Bearer " + kKey.toUtf8());
    EXPECT_EQ(wire.header("Content-Type"), "application/json");
    // Only bearer authorisation is sent; there is no x-api-key header.
    EXPECT_FALSE(wire.hasHeader("x-api-key"));

    // The system parts join with "\n\n". The tool use becomes a tool_calls entry whose arguments
    // are a JSON string, not an object, and the tool result becomes a role "tool" message carrying
    // tool_call_id.
    const QJsonObject expected = jsonObject(R"({
        "model": "gpt-test",
        "max_tokens": 1536,
        "messages": [
            {"role": "system", "content": "rules\n\nlocale"},
            {"role": "user", "content": "why slow?"},
            {"role": "assistant", "content": "let me look", "tool_calls": [
                {"id": "call_9", "type": "function",
                 "function": {"name": "navigate_to_section", "arguments": "{\"section\":\"performance\"}"}}]},
            {"role": "tool", "tool_call_id": "call_9", "content": "{\"ok\":true}"}],
        "tools": [{"type": "function", "function": {"name": "navigate_to_section", "description": "Go.",
                   "parameters": {"type": "object", "properties": {"section": {"type": "string"}},
                                  "required": ["section"]}}}],
        "tool_choice": "auto"
    })");
    EXPECT_EQ(wire.jsonBody().toObject(), expected);
    EXPECT_EQ(outcome.response->text(), QStringLiteral("done"));
    // finish_reason "stop" maps to endTurn.
    EXPECT_EQ(outcome.response->stopReason, StopReason::endTurn());
    EXPECT_EQ(outcome.response->inputTokens, 30);
    EXPECT_EQ(outcome.response->outputTokens, 2);
}

TEST(OpenAICompatibleProvider, EmptyKeySendsNoAuthorisation)
{
    LoopbackHttpServer server;
    // With an empty key no Authorization header is sent at all. The server's default reply is used
    // and the outcome is not checked; only the request matters here.
    OpenAICompatibleProvider provider(QString(), QStringLiteral("llama3.1"), server.baseURL() + QStringLiteral("/v1"));
    awaitSend(provider.send(agentTurnRequest()));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().hasHeader("Authorization"));
}

TEST(OpenAICompatibleProvider, EndpointDropsOneTrailingSlash)
{
    struct Case {
        QString base;
        std::optional<QString> endpoint;
    };
    // "/v1" gets "/chat/completions" appended. "/v1/" loses its one slash first. "/v1//" loses
    // only one, leaving "//chat". A host with a space and an unclosed IPv6 bracket give no
    // endpoint.
    const Case cases[] = {
        {QStringLiteral("http://localhost:11434/v1"), QStringLiteral("http://localhost:11434/v1/chat/completions")},
        {QStringLiteral("http://localhost:11434/v1/"), QStringLiteral("http://localhost:11434/v1/chat/completions")},
        {QStringLiteral("http://localhost:11434/v1//"), QStringLiteral("http://localhost:11434/v1//chat/completions")},
        {QStringLiteral("http://bad host/v1"), std::nullopt},
        {QStringLiteral("http://[::1/v1"), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> endpoint = OpenAICompatibleProvider(kKey, {}, c.base).endpoint();
        EXPECT_EQ(endpoint.has_value(), c.endpoint.has_value()) << c.base.toStdString();
        if (endpoint && c.endpoint) {
            EXPECT_EQ(endpoint->toString(), *c.endpoint) << c.base.toStdString();
        }
    }

    // A base with no valid endpoint makes send() fail with notConfigured.
    OpenAICompatibleProvider invalid(kKey, {}, QStringLiteral("http://bad host"));
    const SendOutcome outcome = awaitSend(invalid.send(agentTurnRequest()));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(*outcome.error, AIError::notConfigured());
}

TEST(OpenAICompatibleProvider, BodyFollowsTheRequest)
{
    LLMRequest base;
    base.maxTokens = 50;

    struct ModelCase {
        QString providerModel, requestModel, sent;
    };
    // A non-empty provider model is sent (case one); an empty one defers to the request's model
    // (case two); with neither, the value reads back as empty.
    for (const ModelCase &c : {ModelCase{"mine", "", "mine"}, ModelCase{"", "theirs", "theirs"}, ModelCase{"", "", ""}}) {
        LLMRequest request = base;
        request.model = c.requestModel;
        EXPECT_EQ(OpenAICompatibleProvider(kKey, c.providerModel, {}).body(request).value("model").toString(), c.sent);
    }

    OpenAICompatibleProvider provider(kKey, QStringLiteral("m"), {});
    // Unset tools, tool choice and temperature add no keys; the minimal body holds only model,
    // max_tokens and messages.
    EXPECT_EQ(provider.body(base), jsonObject(R"({"model":"m","max_tokens":50,"messages":[]})"));

    // System texts that join to nothing give no system message.
    LLMRequest emptySystem = base;
    // One system part with empty text joins to "", which yields no system message at all.
    emptySystem.system = {{QString(), true}};
    EXPECT_TRUE(provider.body(emptySystem).value("messages").toArray().isEmpty());

    struct ChoiceCase {
        ToolChoice choice;
        QJsonValue wire;
    };
    // automatic and required map to strings, while a named tool maps to a function object.
    // tool_choice is sent even though "tools" is absent when the request lists none.
    for (const ChoiceCase &c : {ChoiceCase{ToolChoice::automatic(), QStringLiteral("auto")},
                                ChoiceCase{ToolChoice::required(), QStringLiteral("required")},
                                ChoiceCase{ToolChoice::tool("report_findings"),
                                           jsonObject(R"({"type":"function","function":{"name":"report_findings"}})")}}) {
        LLMRequest request = base;
        request.toolChoice = c.choice;
        const QJsonObject body = provider.body(request);
        EXPECT_EQ(body.value("tool_choice"), c.wire);
        EXPECT_FALSE(body.contains("tools"));
    }

    LLMRequest temperature = base;
    temperature.temperature = 0.0;
    // A temperature of 0.0 is sent, not omitted.
    EXPECT_EQ(provider.body(temperature).value("temperature"), QJsonValue(0.0));
}

TEST(OpenAICompatibleProvider, EncodesEachConversationMessage)
{
    // The arguments object is given as zeta then alpha. The expected arguments text has alpha
    // first and the slash written as "\/", matching the serialiser's sorted keys and escaping.
    const ContentBlock useA = ContentBlock::toolUse("a", "t", JSONValue::object({{"zeta", 1}, {"alpha", "/x"}}));
    struct Case {
        const char *what;
        LLMMessage message;
        const char *wire;
    };
    // Message texts join with "\n", and a message with no blocks still sends content "". The
    // assistant side drops tool results and the user side drops tool uses. Each user tool result
    // becomes its own role "tool" message placed before any user text, and r2's error flag leaves
    // no mark on the wire. A string input is serialised as the JSON string "\"raw\"".
    const Case cases[] = {
        {"user text", {LLMRole::user, {ContentBlock::text("hi")}}, R"([{"role":"user","content":"hi"}])"},
        {"user without blocks", {LLMRole::user, {}}, R"([{"role":"user","content":""}])"},
        {"assistant texts and a call", {LLMRole::assistant, {ContentBlock::text("one"), useA, ContentBlock::text("two")}},
         R"([{"role":"assistant","content":"one\ntwo","tool_calls":[{"id":"a","type":"function",
             "function":{"name":"t","arguments":"{\"alpha\":\"\\/x\",\"zeta\":1}"}}]}])"},
        {"assistant without text", {LLMRole::assistant, {useA}},
         R"([{"role":"assistant","content":"","tool_calls":[{"id":"a","type":"function",
             "function":{"name":"t","arguments":"{\"alpha\":\"\\/x\",\"zeta\":1}"}}]}])"},
        {"assistant drops tool results", {LLMRole::assistant, {ContentBlock::text("x"), ContentBlock::toolResult("a", "r", false)}},
         R"([{"role":"assistant","content":"x"}])"},
        {"three results, no text",
         {LLMRole::user, {ContentBlock::toolResult("1", "r1", false), ContentBlock::toolResult("2", "r2", true),
                          ContentBlock::toolResult("3", "r3", false)}},
         R"([{"role":"tool","tool_call_id":"1","content":"r1"},{"role":"tool","tool_call_id":"2","content":"r2"},
             {"role":"tool","tool_call_id":"3","content":"r3"}])"},
        {"results with text follow the tools",
         {LLMRole::user, {ContentBlock::text("and?"), ContentBlock::toolResult("1", "r1", false)}},
         R"([{"role":"tool","tool_call_id":"1","content":"r1"},{"role":"user","content":"and?"}])"},
        {"user drops tool uses", {LLMRole::user, {useA, ContentBlock::text("q")}}, R"([{"role":"user","content":"q"}])"},
        {"string input as arguments", {LLMRole::assistant, {ContentBlock::toolUse("s", "t", JSONValue("raw"))}},
         R"([{"role":"assistant","content":"","tool_calls":[{"id":"s","type":"function",
             "function":{"name":"t","arguments":"\"raw\""}}]}])"},
    };
    // encode() returns an array because one message can expand into several wire messages, as the
    // three-results case shows.
    for (const Case &c : cases)
        EXPECT_EQ(OpenAICompatibleProvider::encode(c.message), jsonArray(c.wire)) << c.what;
}

TEST(OpenAICompatibleProvider, ReadsRepliesLeniently)
{
    struct Case {
        const char *what;
        const char *body;
        QList<ContentBlock> content;
        StopReason stop;
        qint64 in, out;
    };
    // Arguments are parsed from their string. Unparseable, object-valued or scalar arguments
    // become an empty object, and a missing function gives an empty name. One non-object entry in
    // tool_calls drops every call, even the valid {"id":"c"}, leaving only the text. Empty content
    // gives no block. The stop reason comes only from finish_reason: missing means
    // other("unknown") even with tool calls, and "length" maps to maxTokens. A string token count
    // reads as 0.
    const Case cases[] = {
        {"null content and two calls",
         R"({"choices":[{"message":{"content":null,"tool_calls":[
             {"id":"c1","type":"function","function":{"name":"a","arguments":"{\"x\":[1,true]}"}},
             {"id":"c2","type":"function","function":{"name":"b","arguments":"[]"}}]},
             "finish_reason":"tool_calls"}]})",
         {ContentBlock::toolUse("c1", "a", JSONValue::object({{"x", JSONValue::array({1, true})}})),
          ContentBlock::toolUse("c2", "b", JSONValue::array({}))},
         StopReason::toolUse(), 0, 0},
        {"arguments not JSON",
         R"({"choices":[{"message":{"tool_calls":[{"id":"c","function":{"name":"a","arguments":"{oops"}}]}}]})",
         {ContentBlock::toolUse("c", "a", JSONValue::object({}))}, StopReason::other("unknown"), 0, 0},
        {"arguments sent as an object",
         R"({"choices":[{"message":{"tool_calls":[{"id":"c","function":{"name":"a","arguments":{"x":1}}}]}}]})",
         {ContentBlock::toolUse("c", "a", JSONValue::object({}))}, StopReason::other("unknown"), 0, 0},
        {"arguments a JSON scalar", R"({"choices":[{"message":{"tool_calls":[{"id":"c","function":{"name":"a","arguments":"5"}}]}}]})",
         {ContentBlock::toolUse("c", "a", JSONValue::object({}))}, StopReason::other("unknown"), 0, 0},
        {"no function", R"({"choices":[{"message":{"tool_calls":[{"id":"c"}]}}]})",
         {ContentBlock::toolUse("c", "", JSONValue::object({}))}, StopReason::other("unknown"), 0, 0},
        {"tool calls with a non-object", R"({"choices":[{"message":{"content":"t","tool_calls":[{"id":"c"},3]}}]})",
         {ContentBlock::text("t")}, StopReason::other("unknown"), 0, 0},
        {"empty content gives no block", R"({"choices":[{"message":{"content":""},"finish_reason":"length"}]})", {},
         StopReason::maxTokens(), 0, 0},
        {"other finish reason", R"({"choices":[{"message":{"content":"x"},"finish_reason":"content_filter"}],
             "usage":{"prompt_tokens":4,"completion_tokens":"5"}})",
         {ContentBlock::text("x")}, StopReason::other("content_filter"), 4, 0},
    };
    for (const Case &c : cases) {
        const LLMResponse response = OpenAICompatibleProvider::parse(QByteArray(c.body));
        EXPECT_EQ(response.content, c.content) << c.what;
        EXPECT_EQ(response.stopReason, c.stop) << c.what;
        EXPECT_EQ(response.inputTokens, c.in) << c.what;
        EXPECT_EQ(response.outputTokens, c.out) << c.what;
    }

    // A tool call without an id gets a generated UUID, 36 characters long without braces.
    const LLMResponse noID = OpenAICompatibleProvider::parse(
        R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"a","arguments":"{}"}}]}}]})");
    ASSERT_EQ(noID.toolUses().size(), 1);
    EXPECT_EQ(noID.toolUses().first().id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(noID.toolUses().first().id).isNull());

    // Each of these throws the same decoding error: a top-level array, no choices, empty choices,
    // a message that is not an object, a second choice that is not an object even when the first
    // is fine, and text that is not JSON.
    for (const char *unusable : {"[1]", "{}", R"({"choices":[]})", R"({"choices":[{"message":"x"}]})",
                                 R"({"choices":[{"message":{}}, 1]})", "not json"}) {
        try {
            OpenAICompatibleProvider::parse(QByteArray(unusable));
            ADD_FAILURE() << unusable << " was read";
        } catch (const AIError &error) {
            EXPECT_EQ(error, AIError::decoding("missing choices/message")) << unusable;
        }
    }
}

TEST(OpenAICompatibleProvider, MapsFailuresToAIErrors)
{
    struct Case {
        const char *what;
        CannedReply reply;
        AIError expected;
    };
    // Unlike the cloud provider, a JSON error body is reduced to error.message, while a plain-text
    // body is kept as it is. 429 means overloaded, 529 does not, and a 200 array fails decoding
    // with the parse error.
    const Case cases[] = {
        {"unauthorised", {401, R"({"error":{"message":"Incorrect API key provided"}})"},
         AIError::http(401, "Incorrect API key provided")},
        {"forbidden", {403, "nope"}, AIError::http(403, "nope")},
        {"rate limited", {429, R"({"error":{"message":"quota"}})"}, AIError::overloaded()},
        {"529 is no overload here", {529, "busy"}, AIError::http(529, "busy")},
        {"server error with message", {500, R"({"error":{"message":"M"}})"}, AIError::http(500, "M")},
        {"plain-text body", {500, "upstream failed", {{"Content-Type", "text/plain"}}}, AIError::http(500, "upstream failed")},
        {"reply is an array", {200, "[]"}, AIError::decoding("missing choices/message")},
    };
    for (const Case &c : cases) {
        // A new server per case keeps each queued reply and recorded request separate.
        LoopbackHttpServer server;
        server.enqueue(c.reply);
        OpenAICompatibleProvider provider(kKey, QStringLiteral("m"), server.baseURL() + QStringLiteral("/v1"));
        const SendOutcome outcome = awaitSend(provider.send(agentTurnRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_EQ(*outcome.error, c.expected) << c.what;
    }
}

TEST(OpenAICompatibleProvider, LongServiceErrorsAreBounded)
{
    LoopbackHttpServer server;
    // A 200,000-byte error body is expected to come back with its message capped at 1001
    // characters while the status stays 502.
    server.enqueue({502, QByteArray(200'000, 'x')});
    // The base has no "/v1", so the request goes to "/chat/completions"; the server answers any
    // path.
    OpenAICompatibleProvider provider(kKey, QStringLiteral("m"), server.baseURL());
    const SendOutcome outcome = awaitSend(provider.send(agentTurnRequest()));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->status(), 502);
    EXPECT_LE(outcome.error->message().size(), 1001);
}
