/*
 * Tests FullDiskAccess: probe(home) decides from the first of two probe folders that exists under
 * the given home, and isGranted keeps the answer it first gives for the rest of the process.
 */
#include "Support/FullDiskAccess.h"
#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {
const QString tcc = QStringLiteral("Library/Application Support/com.apple.TCC");
const QString safari = QStringLiteral("Library/Safari");
} // namespace

TEST(FullDiskAccessTest, FirstExistingProbeFolderDecides)
{
    // Unreadable folders only read as denied when permission bits bind, so for a privileged user
    // the table would fail.
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "permissions are not enforced for this user";
    struct Case {
        const char *name;
        std::function<void(FixtureTree &)> build;
        bool granted;
    };
    // With neither folder present, access counts as granted; a plain file at the first probe path
    // counts as denied; the second folder is consulted only when the first path is absent.
    const Case cases[] = {
        {"neither folder", [](FixtureTree &) {}, true},
        {"readable first", [](FixtureTree &t) { t.dir(tcc); }, true},
        {"readable first with content", [](FixtureTree &t) { t.file(tcc + QStringLiteral("/TCC.db"), 10); }, true},
        {"unreadable first, readable second",
         [](FixtureTree &t) {
             t.unreadableDir(tcc);
             t.dir(safari);
         },
         false},
        {"only second, readable", [](FixtureTree &t) { t.dir(safari); }, true},
        {"only second, unreadable", [](FixtureTree &t) { t.unreadableDir(safari); }, false},
        {"first is a plain file", [](FixtureTree &t) { t.file(tcc, 3); }, false},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        FixtureTree tree(TestEnvironment::home());
        c.build(tree);
        EXPECT_EQ(FullDiskAccess::probe(TestEnvironment::home()), c.granted) << c.name;
    }
}

TEST(FullDiskAccessTest, AnswerIsKeptForTheProcess)
{
    // A blank home: the table above leaves its last case behind.
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    // This answer must stay: making the first probe folder unreadable afterwards does not change
    // what isGranted returns.
    ASSERT_TRUE(FullDiskAccess::isGranted()); // no probe folders in the sandbox
    tree.unreadableDir(tcc);
    EXPECT_TRUE(FullDiskAccess::isGranted());
    FullDiskAccess::openSettings(); // nothing to open here, and nothing happens
}
