// Random and truncated replies must never crash a reader: every one ends in
// a value or an AIError.
#include "AI/AIAnalysis.h"
#include "AI/AIError.h"
#include "AI/AnthropicProvider.h"
#include "AI/HttpExchange.h"
#include "AI/JSONValue.h"
#include "AI/NimbralCloudProvider.h"
#include "AI/OpenAICompatibleProvider.h"

#include <gtest/gtest.h>

#include <random>

using namespace Nimbral;

namespace {

const char *const kSeeds[] = {
    R"({"content":[{"type":"text","text":"hi"},{"type":"tool_use","id":"a","name":"n","input":{"k":[1,{"x":null}]}}],
        "stop_reason":"tool_use","usage":{"input_tokens":1,"output_tokens":2}})",
    R"({"choices":[{"message":{"content":"x","tool_calls":[{"id":"c","type":"function",
        "function":{"name":"f","arguments":"{\"a\":[1,2,{\"b\":\"\\u00e9\"}]}"}}]},"finish_reason":"tool_calls"}],
        "usage":{"prompt_tokens":3,"completion_tokens":4}})",
    R"({"summary":"s","anomalies":[{"severity":"warning","title":"t","evidence":"e","metric":"m"}],
        "recommendations":[{"severity":"info","title":"r","detail":"d","actionSection":"cleanup"}],
        "suggestedActions":[{"title":"a","section":"startup","rationale":"why"}]})",
    R"({"error":{"type":"overloaded_error","message":"Overloaded"}})",
};

// Feeds one text to every reader of outside replies.
void feed(const QByteArray &text)
{
    // Only `AIError` is swallowed: any other exception leaves feed and fails the test, and a crash
    // ends the run. Results are discarded because only surviving is checked. The three calls after
    // the guarded ones are not wrapped, so they are expected not to throw at all.
    auto guarded = [&](auto read) {
        try {
            read();
        } catch (const AIError &) {
        }
    };
    guarded([&] { AnthropicProvider::parse(text); });
    guarded([&] { OpenAICompatibleProvider::parse(text); });
    guarded([&] { NimbralCloudProvider::parse(text); });
    (void)HttpExchange::errorMessage(text);
    (void)JSONValue::parse(text);
    (void)AIAnalysis::parse(QString::fromUtf8(text));
}

} // namespace

TEST(ReplyParserFuzz, TruncatedRepliesNeverCrash)
{
    for (const char *seed : kSeeds) {
        const QByteArray text(seed);
        // cut runs from 0 up to size inclusive, so the empty text and the complete seed are fed
        // along with every prefix between them.
        for (qsizetype cut = 0; cut <= text.size(); ++cut)
            feed(text.left(cut));
    }
}

TEST(ReplyParserFuzz, MutatedAndRandomRepliesNeverCrash)
{
    std::mt19937 random(20261214); // fixed: a failure can be replayed
    const QByteArray alphabet = R"({}[]:,"\0123456789.eE+-truefalsenul abc\u00)";
    for (int round = 0; round < 3000; ++round) {
        // Seeds are used in turn; each gets 1 to 8 edits, each one a replaced byte, 1 to 4 removed
        // bytes or an inserted byte, stopping early if the text runs out.
        QByteArray text(kSeeds[round % std::size(kSeeds)]);
        const int edits = 1 + int(random() % 8);
        for (int i = 0; i < edits && !text.isEmpty(); ++i) {
            const qsizetype at = qsizetype(random() % quint32(text.size()));
            switch (random() % 3) {
            case 0: text[at] = alphabet[qsizetype(random() % quint32(alphabet.size()))]; break;
            case 1: text.remove(at, 1 + qsizetype(random() % 4)); break;
            default: text.insert(at, alphabet[qsizetype(random() % quint32(alphabet.size()))]); break;
            }
        }
        feed(text);
    }
    for (int round = 0; round < 500; ++round) {
        // 500 strings of 1 to 200 arbitrary bytes, which covers NUL and invalid UTF-8.
        QByteArray noise(1 + int(random() % 200), '\0');
        for (char &c : noise)
            c = char(random() % 256);
        feed(noise);
    }
}

TEST(ReplyParserFuzz, DeeplyNestedRepliesNeverCrash)
{
    // Up to 100000 levels: a reader that recurses once per level with no limit could run out of
    // stack at this depth, yet each must end in a value or an `AIError`.
    for (int depth : {100, 1000, 5000, 100000}) {
        const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
        feed(arrays);
        feed(R"({"content":[{"type":"tool_use","input":)" + arrays + "}]}");
        QByteArray objects;
        for (int i = 0; i < depth; ++i)
            objects += R"({"a":)";
        objects += "1" + QByteArray(depth, '}');
        feed(objects);
        // The nested objects are escaped into a tool call's arguments string, so the depth reaches
        // the second parse of that string rather than the outer reply. replace edits objects in
        // place, which is why this feed comes last.
        feed(R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":")" + objects.replace('"', "\\\"") +
             R"("}}]}}]})");
    }
}
