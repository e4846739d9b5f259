/*
 * Checks NimbralCloudProvider against LoopbackHttpServer, with the credential read through a
 * KeychainStore backed by an in-memory secret backend. CloudFixture pairs one backend with one
 * server, and each call to provider() builds a fresh provider over both, so values put into the
 * backend later are still seen. The tests pin the wire form: a POST to "/api/cloud-ai" with a
 * bearer credential and a flattened chat body that carries no model and no tools. They also show
 * the refusals made before any traffic, the credential being read at each send without blocking,
 * and how replies and HTTP failures map to responses and AIError values.
 */
#include "AI/NimbralCloudProvider.h"

#include "AITestSupport.h"
#include "InMemorySecretBackend.h"
#include "LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Tests expect the Authorization header to be exactly "Bearer " followed by this value.
const QString kCredential = QStringLiteral("test-cloud-credential-0004");

struct CloudFixture {
    std::shared_ptr<InMemorySecretBackend> backend = std::make_shared<InMemorySecretBackend>();
    LoopbackHttpServer server;

    // Without the credential the backend is empty, and sends are expected to fail with noAPIKey
    // before touching the server.
    CloudFixture(bool withCredential = true)
    {
        if (withCredential)
            backend->items.insert({NimbralCloudProvider::credentialService(), QStringLiteral("apiKey")},
                                  kCredential.toUtf8());
    }
    // The base may be empty or malformed; the tests use that to reach notConfigured.
    NimbralCloudProvider provider(const QString &base) const
    {
        return NimbralCloudProvider(base, KeychainStore(QStringLiteral("apiKey"), backend));
    }
    // The server base plus "/api" makes the expected request target "/api/cloud-ai".
    NimbralCloudProvider provider() const { return provider(server.baseURL() + QStringLiteral("/api")); }
};

// Built to show how the cloud body flattens a conversation. The two system parts join with a blank
// line ("A\n\nB"), the user texts join with a newline ("one\ntwo"), and messages holding only a
// tool use or a tool result become empty content. The model "ignored" never reaches the wire.
LLMRequest mixedRequest()
{
    LLMRequest request;
    request.model = QStringLiteral("ignored");
    request.system = {{QStringLiteral("A"), true}, {QStringLiteral("B"), false}};
    request.messages = {
        {LLMRole::user, {ContentBlock::text("one"), ContentBlock::text("two")}},
        {LLMRole::assistant, {ContentBlock::toolUse("x", "t", JSONValue::object({}))}},
        {LLMRole::user, {ContentBlock::toolResult("x", "result", false)}},
    };
    request.maxTokens = 2048;
    return request;
}

} // namespace

TEST(NimbralCloudProvider, SendsChatWithoutToolsOrModel)
{
    CloudFixture fixture;
    // The reply says finish_reason "length", yet the expected stop reason below is endTurn.
    fixture.server.enqueue({200, R"({"choices":[{"message":{"content":"fine"},"finish_reason":"length"}],
                                   "usage":{"prompt_tokens":8,"completion_tokens":1}})"});
    NimbralCloudProvider provider = fixture.provider();
    // The cloud provider reports no tool support, which matches the tool-free body checked below.
    EXPECT_FALSE(provider.supportsTools());

    LLMRequest request = mixedRequest();
    const SendOutcome outcome = awaitSend(provider.send(request));
    ASSERT_TRUE(outcome.response.has_value());
    ASSERT_EQ(fixture.server.requests().size(), 1);
    const RecordedRequest &wire = fixture.server.requests().first();
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.target, "/api/cloud-ai");
    EXPECT_TRUE(wire.header("Authorization") == "Bearer " + kCredential.toUtf8());
    EXPECT_EQ(wire.header("Content-Type"), "application/json");
    // The expected body has only task, max_tokens and messages; there are no model, tools or
    // temperature keys when those are unset.
    EXPECT_EQ(wire.jsonBody().toObject(), jsonObject(R"({"task":"chat","max_tokens":2048,"messages":[
        {"role":"system","content":"A\n\nB"},
        {"role":"user","content":"one\ntwo"},
        {"role":"assistant","content":""},
        {"role":"user","content":""}]})"));

    // Always one text block and the end of the turn, whatever the service says.
    EXPECT_EQ(outcome.response->content, QList<ContentBlock>{ContentBlock::text("fine")});
    EXPECT_EQ(outcome.response->stopReason, StopReason::endTurn());
    EXPECT_EQ(outcome.response->inputTokens, 8);
    EXPECT_EQ(outcome.response->outputTokens, 1);

    // Tools and a tool choice change nothing on the wire.
    request.tools = {{"t", "d", JSONValue::object({})}};
    request.toolChoice = ToolChoice::required();
    // body() is static, so comparing it with and without tools and a tool choice shows both are
    // dropped.
    EXPECT_EQ(NimbralCloudProvider::body(request), NimbralCloudProvider::body(mixedRequest()));
    request.temperature = 0.0;
    // A temperature of 0.0 is still sent, not treated as unset.
    EXPECT_EQ(NimbralCloudProvider::body(request).value("temperature"), QJsonValue(0.0));
}

TEST(NimbralCloudProvider, RefusesBeforeAnyTrafficWhenNotSetUp)
{
    {
        CloudFixture fixture(false);
        const SendOutcome outcome = awaitSend(fixture.provider().send(mixedRequest()));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(*outcome.error, AIError::noAPIKey());
        // The empty request list proves the refusal happens before any connection is made.
        EXPECT_TRUE(fixture.server.requests().isEmpty());
    }
    {
        CloudFixture fixture;
        // QHash insert replaces the fixture's credential with an empty one, which counts the same
        // as none.
        fixture.backend->items.insert({NimbralCloudProvider::credentialService(), QStringLiteral("apiKey")}, "");
        const SendOutcome outcome = awaitSend(fixture.provider().send(mixedRequest()));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(*outcome.error, AIError::noAPIKey());
    }
    // An empty base and one with a space in the host both count as not configured.
    for (const QString &base : {QString(), QStringLiteral("http://bad host")}) {
        CloudFixture fixture;
        const SendOutcome outcome = awaitSend(fixture.provider(base).send(mixedRequest()));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(*outcome.error, AIError::notConfigured());
    }
}

TEST(NimbralCloudProvider, ReadsTheCredentialAtEverySend)
{
    CloudFixture fixture(false);
    NimbralCloudProvider provider = fixture.provider();
    // The provider is built before the credential exists; the later insert makes the same object
    // succeed, so the credential is not captured at construction. Only the second send reaches the
    // server.
    EXPECT_EQ(awaitSend(provider.send(mixedRequest())).error, AIError::noAPIKey());
    fixture.backend->items.insert({NimbralCloudProvider::credentialService(), QStringLiteral("apiKey")},
                                  kCredential.toUtf8());
    EXPECT_TRUE(awaitSend(provider.send(mixedRequest())).response.has_value());
    EXPECT_EQ(fixture.server.requests().size(), 1);
}

TEST(NimbralCloudProvider, SendsWhenTheKeyringAnswersWithoutWaitingForIt)
{
    CloudFixture fixture;
    // With reads held, the backend keeps credential lookups unanswered until answerHeldReads() is
    // called.
    fixture.backend->holdReads = true;
    fixture.server.enqueue({200, R"({"choices":[{"message":{"content":"fine"}}]})"});
    QFuture<LLMResponse> sent;
    {
        // The provider may go before the keyring answers.
        NimbralCloudProvider provider = fixture.provider();
        // The future is kept while the provider goes out of scope; it is still expected to
        // complete below.
        sent = provider.send(mixedRequest());
    }
    // The test expects the reads count still at 0 and the future unfinished here, so send()
    // returned before the credential arrived.
    EXPECT_EQ(fixture.backend->reads, 0) << "the send waited for the keyring";
    EXPECT_FALSE(sent.isFinished());
    // Releasing the held read lets the request go out; only then does the server see it.
    fixture.backend->answerHeldReads();
    const SendOutcome outcome = awaitSend(sent);
    ASSERT_TRUE(outcome.response.has_value());
    EXPECT_EQ(outcome.response->text(), QStringLiteral("fine"));
    EXPECT_EQ(fixture.server.requests().size(), 1);
}

TEST(NimbralCloudProvider, ReadsRepliesAndMapsFailures)
{
    struct Case {
        const char *what;
        CannedReply reply;
        std::optional<QString> text;
        std::optional<AIError> error;
    };
    // Any 200 JSON object gives a single text block, with empty text when content is missing or
    // not a string. A 200 array or non-JSON body is a decoding error. Other statuses keep the
    // whole body as the message, JSON included. 429 maps to overloaded, while 529 stays a plain
    // HTTP error.
    const Case cases[] = {
        {"empty object", {200, "{}"}, QString(), std::nullopt},
        {"content not text", {200, R"({"choices":[{"message":{"content":5}}]})"}, QString(), std::nullopt},
        {"array reply", {200, "[]"}, std::nullopt, AIError::decoding("cloud-ai response")},
        {"not JSON", {200, "oops"}, std::nullopt, AIError::decoding("cloud-ai response")},
        {"plain-text failure", {502, "Bad Gateway"}, std::nullopt, AIError::http(502, "Bad Gateway")},
        {"JSON failure keeps the whole body", {500, R"({"error":{"message":"M"}})"}, std::nullopt,
         AIError::http(500, R"({"error":{"message":"M"}})")},
        {"rate limited", {429, ""}, std::nullopt, AIError::overloaded()},
        {"529 is an HTTP error", {529, ""}, std::nullopt, AIError::http(529, "")},
    };
    for (const Case &c : cases) {
        CloudFixture fixture;
        fixture.server.enqueue(c.reply);
        const SendOutcome outcome = awaitSend(fixture.provider().send(mixedRequest()));
        if (c.error) {
            ASSERT_TRUE(outcome.error.has_value()) << c.what;
            EXPECT_EQ(*outcome.error, *c.error) << c.what;
        } else {
            ASSERT_TRUE(outcome.response.has_value()) << c.what;
            EXPECT_EQ(outcome.response->content, QList<ContentBlock>{ContentBlock::text(*c.text)}) << c.what;
            EXPECT_EQ(outcome.response->stopReason, StopReason::endTurn()) << c.what;
            // With no usage in the reply, the token counts stay 0.
            EXPECT_EQ(outcome.response->inputTokens, 0) << c.what;
        }
    }
}

TEST(NimbralCloudProvider, BuildWithoutAnAPIBaseIsNotConfigured)
{
    // The default build sets no product base.
    if (!NimbralCloudProvider::productAPIBase().isEmpty())
        GTEST_SKIP() << "this build sets a product API base";
    CloudFixture fixture;
    // Even with a working credential, an empty product base gives notConfigured rather than an
    // attempt to send.
    NimbralCloudProvider provider(NimbralCloudProvider::productAPIBase(),
                                  KeychainStore(QStringLiteral("apiKey"), fixture.backend));
    EXPECT_EQ(awaitSend(provider.send(mixedRequest())).error, AIError::notConfigured());
}
