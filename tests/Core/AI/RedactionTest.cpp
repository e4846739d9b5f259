/*
 * Checks two redaction helpers on strings built from the real home directory or a temporarily
 * replaced one. `homePath` must swap the home directory for "~" only where it forms whole path
 * components, including when the home is reached through a symbolic link. `userText` must swap a
 * login name for "user" only where it stands as a whole word. `HomeOverride` changes $HOME for the
 * length of one test scope, and the last test takes the account's own login from `loginNames`.
 */
#include "AI/Redaction.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Points $HOME elsewhere for one scope.
class HomeOverride {
public:
    // Keeps the current value before overwriting it, so the destructor can put it back when the
    // scope ends; `QFile::encodeName` turns the path into the local 8-bit form that environment
    // variables hold.
    explicit HomeOverride(const QString &home) : m_old(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home)); }
    ~HomeOverride() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(Redaction, homeIsReplacedOnlyAsWholePathComponents)
{
    const QString home = QDir::homePath();
    struct Case {
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {home, "~"},
        {home + "/Music/a.mp3", "~/Music/a.mp3"},
        {"--dir=" + home + "/x --log=" + home, "--dir=~/x --log=~"},
        {"\"" + home + "\"", "\"~\""},
        // A sibling whose name begins with home's name is someone else's.
        {home + "name/x", home + "name/x"},
        {home + ".bak", home + ".bak"},
        {home + "-old", home + "-old"},
        {"", ""},
    };
    // Each case text is streamed into the failure message, so a failing input names itself.
    for (const Case &c : cases)
        EXPECT_EQ(Redaction::homePath(c.text), c.expected) << c.text.toStdString();

    // The classic form of the same fault: home "/home/user" and another
    // account "/home/username".
    const QString root = TestEnvironment::outside();
    // The directory must exist before $HOME points at it; "/home/username" is never created, and
    // the first expectation needs it left as is, since "username" only begins with "user".
    QDir().mkpath(root + "/home/user");
    HomeOverride override(root + "/home/user");
    EXPECT_EQ(Redaction::homePath(root + "/home/username/notes"), root + "/home/username/notes");
    EXPECT_EQ(Redaction::homePath(root + "/home/user/notes"), QStringLiteral("~/notes"));
}

TEST(Redaction, homeReachedThroughALinkIsReplacedInBothSpellings)
{
    const QString real = TestEnvironment::outside() + "/real-home";
    const QString link = TestEnvironment::outside() + "/link-home";
    ASSERT_TRUE(QDir().mkpath(real));
    // link-home is a symbolic link to real-home and becomes $HOME, so text may name the home by
    // either path; both must become "~", and "real-homeer" shows that the resolved spelling needs
    // a component boundary too.
    ASSERT_TRUE(QFile::link(real, link));
    HomeOverride override(link);
    EXPECT_EQ(Redaction::homePath(link + "/a"), QStringLiteral("~/a"));
    EXPECT_EQ(Redaction::homePath(real + "/a"), QStringLiteral("~/a"));
    EXPECT_EQ(Redaction::homePath(real + "/a " + link + "/b"), QStringLiteral("~/a ~/b"));
    EXPECT_EQ(Redaction::homePath(real + "er/a"), real + "er/a");
}

TEST(Redaction, userTextHidesTheLoginNameAsAWord)
{
    // One login, matched whatever its case; dots, hyphens, slashes, "=" and the ends of the string
    // count as word edges, while a neighbouring letter or digit ("malice", "alicent", "alice2")
    // keeps the word whole. The last case shows home redaction is applied as well.
    const QStringList logins{"alice"};
    struct Case {
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"com.alice.sync", "com.user.sync"},
        {"Alice-Backup", "user-Backup"},
        {"/opt/alice/run --as=ALICE", "/opt/user/run --as=user"},
        {"alice", "user"},
        {"malice", "malice"},
        {"alicent", "alicent"},
        {"alice2", "alice2"},
        {"com.example.sync", "com.example.sync"},
        {QDir::homePath() + "/bin/alice", "~/bin/user"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Redaction::userText(c.text, logins), c.expected) << c.text.toStdString();

    // A one-letter login would blank every lone letter: left alone.
    EXPECT_EQ(Redaction::userText("a b c", {"a"}), QStringLiteral("a b c"));
    // Regular-expression characters in a name are taken literally.
    EXPECT_EQ(Redaction::userText("com.a+b.sync x", {"a+b"}), QStringLiteral("com.user.sync x"));
    // Taken literally, "aab" does not contain "a+b", so nothing changes; read as a pattern, "a+b"
    // would match it.
    EXPECT_EQ(Redaction::userText("aab", {"a+b"}), QStringLiteral("aab"));
}

TEST(Redaction, theAccountsOwnLoginIsAmongTheNames)
{
    const QStringList names = Redaction::loginNames();
    ASSERT_FALSE(names.isEmpty());
    const QString login = names.first();
    // `userText` leaves one-letter logins alone, so the expectation below could not hold for one;
    // the test is skipped rather than failed.
    if (login.size() < 2)
        GTEST_SKIP() << "one-letter login";
    // Called without a name list, `userText` is expected to hide the account's own login.
    EXPECT_EQ(Redaction::userText("com." + login + ".sync"), QStringLiteral("com.user.sync"));
}
