/*
 * Tests that WindowActivation::cleanId keeps an activation id only if it is non-empty printable
 * ASCII with no spaces or control characters and at most 256 characters. The id may arrive as a
 * QString or a QByteArray; anything else, such as a number, yields an empty id. It also tests that
 * removeMessage builds a startup-notification "remove" line.
 */
#include "WindowActivation.h"

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

TEST(WindowActivationTest, OnlyPrintableIdsOfSaneLengthAreUsed)
{
    // Another program on the session bus chooses what arrives here.
    const struct {
        const char *what;
        QVariant value;
        QByteArray expected;
    } cases[] = {
        {"an X11 startup id", QStringLiteral("gnome-shell-1234-host-nimbral-0_TIME5678"),
         "gnome-shell-1234-host-nimbral-0_TIME5678"},
        {"a Wayland token as bytes", QByteArray("5e1c0f2a-token"), "5e1c0f2a-token"},
        {"the longest allowed", QString(256, u'a'), QByteArray(256, 'a')},
        {"too long", QString(257, u'a'), {}},
        {"with a space", QStringLiteral("two words"), {}},
        {"with a line break", QStringLiteral("id\nnew: ID=other"), {}},
        {"with a control character", QStringLiteral("id\x01"), {}},
        {"not ASCII", QStringLiteral("id-\u00f1"), {}},
        {"empty", QString(), {}},
        {"a number", 42, {}},
    };
    // An empty expected QByteArray means the id is refused.
    for (const auto &c : cases)
        EXPECT_EQ(WindowActivation::cleanId(c.value), c.expected) << c.what;
}

TEST(WindowActivationTest, TheEndOfAStartupSequenceQuotesWhatNeedsIt)
{
    EXPECT_EQ(WindowActivation::removeMessage("launcher-1_TIME42"), QByteArray("remove: ID=launcher-1_TIME42"));
    // A value containing a quote or backslash is wrapped in quotes, with each of those characters
    // escaped by a backslash; a plain id goes in bare.
    EXPECT_EQ(WindowActivation::removeMessage("a\"b\\c"), QByteArray("remove: ID=\"a\\\"b\\\\c\""));
}

} // namespace
} // namespace Nimbral
