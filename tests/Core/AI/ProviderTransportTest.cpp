// Transport behaviour shared by the three providers: refused connections,
// time-outs, our own cancel, oversized replies and redirects.
#include "AI/AnthropicProvider.h"
#include "AI/HttpExchange.h"
#include "AI/NimbralCloudProvider.h"
#include "AI/OpenAICompatibleProvider.h"

#include "AITestSupport.h"
#include "InMemorySecretBackend.h"
#include "LoopbackHttpServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// One key is shared by every provider kind, so any test can look for it leaking into error text.
const QString kKey = QStringLiteral("test-transport-key-0002");

// Each test loops over this table so that all three providers face the same transport case.
struct ProviderKind {
    const char *name;
    std::function<std::unique_ptr<LLMProvider>(const QString &base, int timeoutMs)> make;
};

std::unique_ptr<LLMProvider> makeAnthropic(const QString &base, int timeoutMs)
{
    // The model name is arbitrary because every server reply is canned.
    auto provider = std::make_unique<AnthropicProvider>(kKey, QStringLiteral("m"), base);
    provider->setTimeout(timeoutMs);
    return provider;
}

std::unique_ptr<LLMProvider> makeOpenAI(const QString &base, int timeoutMs)
{
    auto provider = std::make_unique<OpenAICompatibleProvider>(kKey, QStringLiteral("m"), base);
    provider->setTimeout(timeoutMs);
    return provider;
}

std::unique_ptr<LLMProvider> makeCloud(const QString &base, int timeoutMs)
{
    // Each cloud provider gets its own backend holding the credential under credentialService with
    // account "apiKey".
    auto backend = std::make_shared<InMemorySecretBackend>();
    backend->items.insert({NimbralCloudProvider::credentialService(), QStringLiteral("apiKey")}, kKey.toUtf8());
    auto provider = std::make_unique<NimbralCloudProvider>(base, KeychainStore(QStringLiteral("apiKey"), backend));
    provider->setTimeout(timeoutMs);
    return provider;
}

const ProviderKind kProviders[] = {
    {"anthropic", makeAnthropic},
    {"openai-compatible", makeOpenAI},
    {"cloud", makeCloud},
};

// A single user turn with a small token limit, enough for every provider to write a request.
LLMRequest simpleRequest()
{
    LLMRequest request;
    request.messages = {{LLMRole::user, {ContentBlock::text(QStringLiteral("hi"))}}};
    request.maxTokens = 16;
    return request;
}

// OpenAI-compatible and cloud bases carry their own path prefix.
QString baseFor(const ProviderKind &kind, const QString &root)
{
    return QString::fromLatin1(kind.name) == QLatin1String("anthropic") ? root : root + QStringLiteral("/v1");
}

} // namespace

TEST(ProviderTransport, RefusedConnectionIsANetworkError)
{
    // Nothing listens on this port, so each provider's connection should be refused.
    const QString root = QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort());
    for (const ProviderKind &kind : kProviders) {
        auto provider = kind.make(baseFor(kind, root), HttpExchange::defaultTimeoutMs);
        const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(outcome.error->kind(), AIError::Kind::network) << kind.name;
        EXPECT_FALSE(outcome.error->message().isEmpty()) << kind.name;
        // The error message must be non-empty yet never contain the key.
        EXPECT_FALSE(outcome.error->message().contains(kKey)) << kind.name;
    }
}

TEST(ProviderTransport, TimeOutIsItsOwnErrorNotACancel)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        CannedReply silent;
        // The server accepts the request but never answers, so only the 300 ms timeout can end the
        // exchange.
        silent.hang = true;
        server.enqueue(silent);
        auto provider = kind.make(baseFor(kind, server.baseURL()), 300);
        const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        // The expected kind is timedOut, which is kept separate from cancelled.
        EXPECT_EQ(outcome.error->kind(), AIError::Kind::timedOut) << kind.name;
    }
}

TEST(ProviderTransport, OurOwnCancelAbortsTheExchange)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        CannedReply silent;
        silent.hang = true;
        server.enqueue(silent);
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        CancelToken cancel;
        QFuture<LLMResponse> future = provider->send(simpleRequest(), cancel);
        // Cancel once the request has reached the server.
        QTimer poll;
        // Polls every 5 ms and cancels only after the server has recorded the request, so the
        // cancel hits an exchange in flight.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!server.requests().isEmpty())
                cancel.cancel();
        });
        poll.start(5);
        const SendOutcome outcome = awaitSend(future);
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(*outcome.error, AIError::cancelled()) << kind.name;
    }
}

TEST(ProviderTransport, AlreadyCancelledTokenSendsNothing)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        CancelToken cancel;
        // The token is cancelled before send, so the result must be cancelled and the server must
        // record nothing.
        cancel.cancel();
        const SendOutcome outcome = awaitSend(provider->send(simpleRequest(), cancel));
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(*outcome.error, AIError::cancelled()) << kind.name;
        EXPECT_TRUE(server.requests().isEmpty()) << kind.name;
    }
}

TEST(ProviderTransport, OversizedReplyIsRefused)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        // The body is 1024 bytes of spaces beyond maxReplyBytes, sent uncompressed.
        server.enqueue({200, QByteArray(HttpExchange::maxReplyBytes + 1024, ' ')});
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(*outcome.error, AIError::decoding("response too large")) << kind.name;
    }
}

namespace {

// A zlib stream, as the "deflate" content coding carries it.
QByteArray deflated(const QByteArray &data)
{
    // qCompress puts a 4-byte length ahead of the zlib stream; dropping it leaves the bare stream.
    // Level 1 keeps compression fast.
    return qCompress(data, 1).mid(4); // qCompress prefixes the length
}

// The provider's minimal successful answer.
QByteArray answerBody(const ProviderKind &kind, const QByteArray &text)
{
    // This is Anthropic's content-and-stop_reason shape.
    if (QString::fromLatin1(kind.name) == QLatin1String("anthropic"))
        return R"({"content":[{"type":"text","text":")" + text + R"("}],"stop_reason":"end_turn"})";
    // One body carries both the choices array and a top-level answer field, so it serves both
    // non-Anthropic kinds.
    return R"({"choices":[{"message":{"role":"assistant","content":")" + text
        + R"("},"finish_reason":"stop"}],"answer":")" + text + R"("})";
}

} // namespace

TEST(ProviderTransport, CompressedRepliesAreCheckedAfterDecompression)
{
    // Digits compress only a few times over, so the transport's own
    // compression-bomb guard stays out of the way and ours has to act.
    QByteArray digits(HttpExchange::maxReplyBytes + 64 * 1024, '0');
    // A fixed-seed linear congruential generator gives the same pseudo-random digits on every run;
    // each digit is the state shifted right by 16, modulo 10.
    quint32 seed = 12345;
    for (char &c : digits) {
        seed = seed * 1103515245u + 12345u;
        c = char('0' + (seed >> 16) % 10);
    }
    const QByteArray bigDeflated = deflated(digits);
    // The compressed body must itself stay under the cap, so that only the size check after
    // decompression can refuse it.
    ASSERT_LT(bigDeflated.size(), HttpExchange::maxReplyBytes);

    // These are the four outcomes a case can expect: the decoded text, a network error, any error
    // at all, or the "response too large" decoding error.
    enum class Expect { text, network, failure, tooLarge };
    struct Case {
        const char *name;
        std::function<QByteArray(const ProviderKind &)> body;
        Expect expect;
    };
    const QList<Case> cases{
        {"whole compressed body", [](const ProviderKind &k) { return deflated(answerBody(k, "fine")); }, Expect::text},
        {"corrupt compressed body", [](const ProviderKind &) { return QByteArray("\x78\x9c not deflate at all"); },
         Expect::network},
        // The transport sees a whole reply here; what it holds is no answer.
        {"compressed body cut short",
         [](const ProviderKind &k) {
             // The answer is 4000 'x' characters and only half of its compressed stream is sent,
             // so the decoded prefix cannot be a complete answer; any error is accepted.
             const QByteArray whole = deflated(answerBody(k, QByteArray(4000, 'x')));
             return whole.left(whole.size() / 2);
         },
         Expect::failure},
        {"small on the wire, over the cap decompressed", [&](const ProviderKind &) { return bigDeflated; },
         Expect::tooLarge},
    };
    for (const Case &c : cases) {
        for (const ProviderKind &kind : kProviders) {
            LoopbackHttpServer server;
            // The deflate Content-Encoding header is what makes the transport inflate the body.
            server.enqueue({200, c.body(kind), {{"Content-Type", "application/json"}, {"Content-Encoding", "deflate"}}});
            auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
            const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
            switch (c.expect) {
            case Expect::text:
                ASSERT_TRUE(outcome.response.has_value()) << c.name << ", " << kind.name;
                EXPECT_EQ(outcome.response->text(), QStringLiteral("fine")) << c.name << ", " << kind.name;
                break;
            case Expect::network:
                ASSERT_TRUE(outcome.error.has_value()) << c.name << ", " << kind.name;
                EXPECT_EQ(outcome.error->kind(), AIError::Kind::network) << c.name << ", " << kind.name;
                // The description of a failed inflate must not carry the key either.
                EXPECT_FALSE(outcome.error->errorDescription().contains(kKey)) << c.name << ", " << kind.name;
                break;
            case Expect::failure:
                EXPECT_FALSE(outcome.response.has_value()) << c.name << ", " << kind.name;
                EXPECT_TRUE(outcome.error.has_value()) << c.name << ", " << kind.name;
                break;
            case Expect::tooLarge:
                ASSERT_TRUE(outcome.error.has_value()) << c.name << ", " << kind.name;
                EXPECT_EQ(*outcome.error, AIError::decoding("response too large")) << c.name << ", " << kind.name;
                break;
            }
        }
    }
}

TEST(ProviderTransport, AKeyEchoedInAnErrorBodyIsBlankedOut)
{
    // Services and proxies sometimes quote the credential back; it must not
    // reach an error text the screen shows or a log keeps.
    const QList<QByteArray> bodies{
        R"({"error":{"message":"Incorrect API key provided: )" + kKey.toUtf8() + R"(","type":"invalid_request_error"}})",
        "upstream said: bad bearer " + kKey.toUtf8() + " (again: " + kKey.toUtf8() + ")",
    };
    for (const QByteArray &body : bodies) {
        for (const ProviderKind &kind : kProviders) {
            LoopbackHttpServer server;
            // Both bodies are sent with status 401: one JSON quoting the key once, one plain text
            // quoting it twice, so every occurrence must be blanked.
            server.enqueue({401, body});
            auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
            const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
            ASSERT_TRUE(outcome.error.has_value()) << kind.name;
            EXPECT_EQ(outcome.error->kind(), AIError::Kind::http) << kind.name;
            EXPECT_FALSE(outcome.error->message().contains(kKey)) << kind.name << ": " << body.constData();
            EXPECT_FALSE(outcome.error->errorDescription().contains(kKey)) << kind.name;
            // The key's place in the message is taken by "[redacted]".
            EXPECT_TRUE(outcome.error->message().contains(QStringLiteral("[redacted]"))) << kind.name;
        }
    }
}

TEST(ProviderTransport, RedirectIsNotFollowedSoTheKeyStaysPut)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer target;
        LoopbackHttpServer server;
        // The 302 points at a second server's "/steal"; following it would send the request, key
        // included, there.
        server.enqueue({302, "", {{"Location", (target.baseURL() + QStringLiteral("/steal")).toUtf8()}}});
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        const SendOutcome outcome = awaitSend(provider->send(simpleRequest()));
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(outcome.error->kind(), AIError::Kind::http) << kind.name;
        // The redirect surfaces as an http error carrying status 302, and the target records
        // nothing.
        EXPECT_EQ(outcome.error->status(), 302) << kind.name;
        EXPECT_TRUE(target.requests().isEmpty()) << kind.name;
    }
}

TEST(ProviderTransport, ProviderMayBeDroppedWhileARequestIsInFlight)
{
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        // A 429 reply is expected to map to AIError::overloaded.
        server.enqueue({429, ""});
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        QFuture<LLMResponse> future = provider->send(simpleRequest());
        // The provider is destroyed right after send, yet the future must still finish with the
        // server's answer.
        provider.reset();
        const SendOutcome outcome = awaitSend(future);
        ASSERT_TRUE(outcome.error.has_value()) << kind.name;
        EXPECT_EQ(*outcome.error, AIError::overloaded()) << kind.name;
    }
}

TEST(ProviderTransport, UnwritableBodyIsRefusedBeforeSending)
{
    // JSON has no way to write NaN, so the request cannot be serialised.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const ProviderKind &kind : kProviders) {
        LoopbackHttpServer server;
        auto provider = kind.make(baseFor(kind, server.baseURL()), HttpExchange::defaultTimeoutMs);
        LLMRequest request = simpleRequest();
        request.temperature = nan;
        const SendOutcome outcome = awaitSend(provider->send(request));
        // An unwritable body is flagged as bodyUnwritable rather than as an error, and nothing
        // reaches the server.
        EXPECT_TRUE(outcome.bodyUnwritable) << kind.name;
        EXPECT_FALSE(outcome.error.has_value()) << kind.name;
        EXPECT_TRUE(server.requests().isEmpty()) << kind.name;
    }
    // A tool schema Qt would quietly write as null is refused too.
    LoopbackHttpServer server;
    AnthropicProvider provider(kKey, QStringLiteral("m"), server.baseURL());
    LLMRequest request = simpleRequest();
    // The NaN is nested inside a tool's schema object; only the Anthropic provider is checked for
    // this case.
    request.tools = {{"t", "d", JSONValue::object({{"maximum", nan}})}};
    EXPECT_TRUE(awaitSend(provider.send(request)).bodyUnwritable);
    EXPECT_TRUE(server.requests().isEmpty());
}
