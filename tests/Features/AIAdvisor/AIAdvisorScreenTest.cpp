/*
 * Drives the advisor screen over an AdvisorRig view model whose provider plays a script, and
 * checks what is drawn, what a screen reader is given and where the keyboard goes. Items are found
 * by objectName with a depth-first walk from the window's content item, and the accessibility
 * checks read QAccessible interfaces after accessibility is turned on. Most tests follow one
 * order: show the screen with the model, call onAppear, drive the model, wait for it to settle,
 * then inspect. Each test collects Qt warnings and expects none. Theme, language and input
 * modality are process-wide, so the fixture and scope guards put them back.
 */
#include "AdvisorTestSupport.h"
#include "QmlTestHarness.h"
#include "QtPrinters.h"
#include "InputModality.h"
#include "Theme.h"

#include "Support/Localizer.h"
#include "WaitUntil.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace Nimbral::Test {
namespace {

// The results state counts on this shape: the third anomaly's empty metric gives no pill, only the
// first two recommendations' sections get an Open button, and only the first suggested action is
// enabled. Changing a section name or a metric here changes those expectations. The keyboard test
// also looks for phrases from the first anomaly and the first recommendation.
constexpr const char *kLongReport = R"({
  "summary":"## Overall\nYour computer is **mostly healthy**, but the disk is nearly full and one process keeps a core busy.\n- Free at least 20 GB soon\n- Restart the busy process\n\nSee [the guide](https://example.org/guide) or [this](file:///etc/passwd).",
  "anomalies":[
    {"severity":"critical","title":"Disk almost full","evidence":"Only 3 GB of 500 GB are free; writes may start failing and updates cannot install.","metric":"97%"},
    {"severity":"warning","title":"Sustained CPU load","evidence":"process_1 used more than 90% of a core for the last two minutes.","metric":"92%"},
    {"severity":"info","title":"Long uptime","evidence":"The computer has not restarted for 41 days.","metric":""}],
  "recommendations":[
    {"severity":"critical","title":"Free disk space","detail":"Clear caches and old downloads to get back above 10% free.","actionSection":"cleanup"},
    {"severity":"warning","title":"Look at large files","detail":"A few videos take most of the space.","actionSection":"Large-Files"},
    {"severity":"info","title":"Empty the bin","detail":"The model named a section that does not exist.","actionSection":"trash"}],
  "suggestedActions":[
    {"title":"Run Smart Cleanup","section":"cleanup","rationale":"Caches and logs are safe to remove and regrow as needed."},
    {"title":"Open the Recycle Bin","section":"bin","rationale":"No such section."}]})";

// Every item of the window, depth first (the sheet lives in the overlay).
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // Pre-order walk: a parent is matched before its children, so results come in tree order,
    // which the tests that compare lists of flags rely on.
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

// Returns matches whether visible or not, so callers can count hidden ones too.
QList<QQuickItem *> findAll(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    collect(window->contentItem(), name, found);
    return found;
}

// The first visible match in tree order, or nullptr when none is visible.
QQuickItem *findVisible(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *item : findAll(window, name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// One look the screen is drawn in: a suffix for trace and screenshot names, the palette and the
// language.
struct Variant {
    const char *suffix;
    const AppPalette &(*palette)();
    AppLanguage language;
};

const Variant kVariants[] = {
    {"", &AppPalette::aqua, AppLanguage::en},
    {"-light", &AppPalette::light, AppLanguage::en},
    {"-es", &AppPalette::purple, AppLanguage::es},
};

// One screen state. ready picks a configured or unconfigured rig, drive brings the model into the
// state after the screen appears, and check inspects the window.
struct State {
    const char *name;
    bool ready;
    std::function<void(AdvisorRig &)> drive;
    std::function<void(AdvisorRig &, QQuickWindow *)> check;
};

// Two chat turns. The first gets a markdown reply. The second gets a tool call for the system
// metrics and then the script's last entry, whose third field is set; that keeps the reply
// pending, so the screen is caught with the tool's step showing and Stop offered.
void chatWithSteps(AdvisorRig &rig)
{
    rig.vm->setMode(AIAdvisorViewModel::Mode::chat);
    rig.provider->script = {
        {ScriptedProvider::text(QStringLiteral(
             "### What I found\n1. The disk is **97%** full.\n2. `process_1` keeps one core busy.\n- Empty the Trash\n- "
             "Run Smart Cleanup")),
         {}, false, false},
        {ScriptedProvider::toolCalls({"get_system_metrics"}), {}, false, false},
        {{}, {}, true, false}};
    rig.vm->setInput(QStringLiteral("Why is my computer slow?"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    rig.vm->setInput(QStringLiteral("And what should I remove first if I want to keep my photos and documents "
                                    "exactly where they are, without losing anything important?"));
    rig.vm->send();
    // Three requests: one for the first turn, and for the second turn the one that got the tool
    // call and the one after it.
    ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 3; }));
}

// The proposal state must stay last, because the button test below drives the last entry of
// kStates.
const State kStates[] = {
    {"needs-setup", false, [](AdvisorRig &) {},
     [](AdvisorRig &, QQuickWindow *w) {
         // Counts only visible setup rows; three are expected when the provider is not configured.
         int rows = 0;
         for (QQuickItem *row : findAll(w, QStringLiteral("setupRow")))
             rows += row->isVisible() ? 1 : 0;
         EXPECT_EQ(rows, 3);
         EXPECT_TRUE(findVisible(w, QStringLiteral("openSettings")));
     }},
    {"idle", true, [](AdvisorRig &) {}, [](AdvisorRig &, QQuickWindow *w) { EXPECT_TRUE(findVisible(w, "analyze")); }},
    {"gathering", true,
     [](AdvisorRig &rig) {
         // Holding the disk read keeps the report in its gathering step, where the ring shows 0.3.
         rig.holdDisks = true;
         rig.vm->analyze();
     },
     [](AdvisorRig &, QQuickWindow *w) {
         QQuickItem *ring = findVisible(w, QStringLiteral("progressRing"));
         ASSERT_TRUE(ring);
         EXPECT_DOUBLE_EQ(ring->property("progress").toDouble(), 0.3);
         EXPECT_EQ(findVisible(w, "statusLine")->property("text").toString(), L("ai.gathering"));
     }},
    {"analyzing", true,
     [](AdvisorRig &rig) {
         // A pending scripted reply keeps the report in analyzing, where the ring shows 0.7 and
         // Cancel is offered.
         rig.provider->script = {{{}, {}, true, false}};
         rig.vm->analyze();
         ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::analyzing; }));
     },
     [](AdvisorRig &, QQuickWindow *w) {
         EXPECT_DOUBLE_EQ(findVisible(w, QStringLiteral("progressRing"))->property("progress").toDouble(), 0.7);
         EXPECT_TRUE(findVisible(w, "cancelReport"));
     }},
    {"results", true,
     [](AdvisorRig &rig) {
         rig.provider->script = {{ScriptedProvider::report(kLongReport), {}, false, false}};
         rig.vm->analyze();
         ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::results; }));
     },
     [](AdvisorRig &, QQuickWindow *w) {
         EXPECT_TRUE(findVisible(w, "summaryCard"));
         EXPECT_EQ(findAll(w, "anomalyCard").size(), 3);
         QList<bool> pills;
         for (QQuickItem *pill : findAll(w, "metricPill"))
             pills.append(pill->isVisible());
         EXPECT_EQ(pills, (QList<bool>{true, true, false})) << "no pill for an empty metric";
         QList<bool> opens;
         for (QQuickItem *open : findAll(w, "openSection"))
             opens.append(open->isVisible());
         EXPECT_EQ(opens, (QList<bool>{true, true, false})) << "no open button for an unknown section";
         QList<bool> actions;
         for (QQuickItem *action : findAll(w, "suggestedAction"))
             actions.append(action->property("enabled").toBool());
         EXPECT_EQ(actions, (QList<bool>{true, false}));
         EXPECT_TRUE(findVisible(w, "resetReport"));
     }},
    {"error", true,
     [](AdvisorRig &rig) {
         // A long message; the screen must show errorText exactly as the model holds it.
         rig.provider->script = {{{}, AIError::network(QStringLiteral(
                                           "Connection refused by the server at the other end after several tries")),
                                  false, false}};
         rig.vm->analyze();
         ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::error; }));
     },
     [](AdvisorRig &rig, QQuickWindow *w) {
         EXPECT_EQ(findVisible(w, "errorText")->property("text").toString(), rig.vm->errorText());
         EXPECT_TRUE(findVisible(w, "retry"));
     }},
    {"chat-intro", true, [](AdvisorRig &rig) { rig.vm->setMode(AIAdvisorViewModel::Mode::chat); },
     [](AdvisorRig &, QQuickWindow *w) {
         // Before any message the intro shows, there is nothing to clear, and Send is off while
         // the input is empty.
         EXPECT_TRUE(findVisible(w, "chatIntro"));
         EXPECT_FALSE(findVisible(w, "clearChat"));
         EXPECT_FALSE(findVisible(w, "sendButton")->isEnabled());
     }},
    {"chat-not-ready", false, [](AdvisorRig &rig) { rig.vm->setMode(AIAdvisorViewModel::Mode::chat); },
     [](AdvisorRig &, QQuickWindow *w) {
         // An unconfigured rig in chat mode offers Settings in place of the input.
         EXPECT_TRUE(findVisible(w, "openSettings"));
         EXPECT_FALSE(findVisible(w, "chatInput"));
     }},
    {"chat", true, chatWithSteps,
     [](AdvisorRig &, QQuickWindow *w) {
         EXPECT_FALSE(findVisible(w, "chatIntro"));
         EXPECT_TRUE(findVisible(w, "clearChat"));
         EXPECT_EQ(findAll(w, "userBubble").size(), 2);
         EXPECT_EQ(findVisible(w, "chatStep")->property("text").toString(), L("ai.step.get_system_metrics"));
         QQuickItem *send = findVisible(w, "sendButton");
         EXPECT_TRUE(send->isEnabled()) << "stop is always available while a reply is pending";
         EXPECT_EQ(findVisible(w, "sendSymbol")->property("name").toString(), QStringLiteral("stop.fill"));
     }},
    {"proposal", true,
     [](AdvisorRig &rig) {
         rig.vm->setMode(AIAdvisorViewModel::Mode::chat);
         // Stages two kinds, trash then caches: three items of 1,000,000 + 400,000 + 100,000 =
         // 1,500,000 bytes, which the message check below formats.
         ASSERT_TRUE(rig.stageProposal(
             {{CleanupKind::trash, {cacheItem(QStringLiteral("old-installer.tar.gz"), 1'000'000)}},
              {CleanupKind::userCaches,
               {cacheItem(QStringLiteral("thumbnails"), 400'000), cacheItem(QStringLiteral("pip"), 100'000)}}},
             QStringLiteral("I staged a clean-up.")));
     },
     [](AdvisorRig &rig, QQuickWindow *w) {
         QQuickItem *sheet = findVisible(w, QStringLiteral("proposalMessage"));
         ASSERT_TRUE(sheet) << "the sheet is open";
         EXPECT_EQ(sheet->property("text").toString(),
                   Localizer::shared().format(QStringLiteral("ai.proposal.message"),
                                              QList<FormatArg>{formatBytes(1'500'000), qint64(3)}));
         // Both languages' words are checked because this state is drawn in English and in
         // Spanish.
         for (const char *frees : {"freeing", "liberar"})
             EXPECT_FALSE(sheet->property("text").toString().contains(QLatin1String(frees)))
                 << "moving to the Trash frees nothing yet";
         // Only children named kind- are taken; they come in the order the kinds were staged.
         QStringList kinds;
         for (QQuickItem *item : findAll(w, QStringLiteral("proposalKinds")).value(0)->childItems()) {
             if (item->objectName().startsWith(QStringLiteral("kind-")))
                 kinds.append(item->objectName());
         }
         EXPECT_EQ(kinds, (QStringList{"kind-trash", "kind-userCaches"}));
         EXPECT_EQ(findVisible(w, "proposalItems")->property("count").toInt(), 3);
         EXPECT_TRUE(rig.vm->hasProposal());

         // As a screen reader has it: a dialog named by its question and
         // described by what it proposes, the names it acts on and the note;
         // the rows of its list before its buttons; the button it opens on
         // reads the question.
         QAccessible::setActive(true);
         QQuickItem *cancel = findVisible(w, QStringLiteral("cancelProposal"));
         ASSERT_TRUE(cancel);
         QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(cancel);
         while (dialog && dialog->role() != QAccessible::Dialog)
             dialog = dialog->parent();
         ASSERT_TRUE(dialog) << "the sheet is a dialog";
         EXPECT_EQ(dialog->text(QAccessible::Name), L("ai.proposal.title"));
         const QString described = dialog->text(QAccessible::Description);
         // Each part must be found after the previous one: indexOf starts past the last position
         // found. max keeps from in place when a part is missing, so the next part is still looked
         // for after the last one found. For example, if the message is at 0 and the names are
         // missing, from stays 0 and the section title is searched for from 1.
         qsizetype from = -1;
         for (const QString &want :
              {findVisible(w, "proposalMessage")->property("text").toString(),
               QStringLiteral("old-installer.tar.gz, thumbnails, pip"), L("cat.trash.title"),
               findVisible(w, "proposalNote")->property("text").toString()}) {
             const qsizetype next = described.indexOf(want, from + 1);
             EXPECT_GT(next, from) << want.toStdString() << " is said in its place: " << described.toStdString();
             from = std::max(from, next);
         }
         QStringList read;
         QStringList labels;
         // Recursive through std::function so the lambda can call itself. Invisible children and
         // their subtrees are skipped, and names are collected in tree order.
         std::function<void(QAccessibleInterface *)> visit = [&](QAccessibleInterface *i) {
             for (int c = 0; c < i->childCount(); ++c) {
                 QAccessibleInterface *child = i->child(c);
                 if (child && !child->state().invisible) {
                     read << child->text(QAccessible::Name);
                     // A reader says a dialog's loose lines of three words
                     // and more instead of its description.
                     if (child->role() == QAccessible::StaticText
                         && child->text(QAccessible::Name).split(u' ', Qt::SkipEmptyParts).size() >= 3)
                         labels << child->text(QAccessible::Name);
                     visit(child);
                 }
             }
         };
         visit(dialog);
         EXPECT_TRUE(labels.isEmpty()) << labels.join(" | ").toStdString();
         // The same ordering check over the names read: the title, the three items, then Cancel.
         qsizetype at = -1;
         for (const QString &want : {L("ai.proposal.title"), QStringLiteral("old-installer.tar.gz"), QStringLiteral("thumbnails"),
                                     QStringLiteral("pip"), L("action.cancel")}) {
             const qsizetype next = read.indexOf(want, at + 1);
             EXPECT_GT(next, at) << want.toStdString() << " is read in its place: " << read.join(" | ").toStdString();
             at = std::max(at, next);
         }
         EXPECT_EQ(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Description),
                   L("ai.proposal.title"));
     }},
};

class AIAdvisorScreenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Theme and language are process-wide; without this, a test that changes them would affect
        // the next.
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }
};

TEST_F(AIAdvisorScreenTest, EveryStateDrawsWithoutWarningsInBothThemesAndSpanish)
{
    // Every state under every variant gets a fresh rig and scene, so no state inherits another's
    // model.
    for (const Variant &variant : kVariants) {
        Theme::setCurrent(variant.palette());
        Localizer::shared().set(variant.language);
        for (const State &state : kStates) {
            SCOPED_TRACE(std::string(state.name) + variant.suffix);
            WarningCollector warnings;
            AdvisorRig rig(state.ready);
            {
                // The model is handed to the QML as its vm property; rig.vm still owns it, so it
                // is reset only after the scene is gone.
                Scene scene = showScreen(QStringLiteral("AIAdvisorView.qml"),
                                         {{QStringLiteral("vm"), QVariant::fromValue(rig.vm.get())}}, 900, 680);
                ASSERT_TRUE(scene.root) << scene.errors.toStdString();
                rig.vm->onAppear(&rig.appState);
                state.drive(rig);
                // The report fades in.
                ASSERT_TRUE(waitUntilStill(scene.window.get()));
                grab(scene.window.get(),
                     QStringLiteral("aiadvisor-%1%2.png").arg(QString::fromLatin1(state.name), QString::fromLatin1(variant.suffix)));
                state.check(rig, scene.window.get());
            }
            // The model is destroyed after the block has closed the scene, and then drained, so
            // warnings raised during teardown reach the collector before it is checked.
            rig.vm.reset();
            drain();
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

TEST_F(AIAdvisorScreenTest, TheSheetsButtonsConfirmOrCancelThroughTheModel)
{
    // Each button gets its own rig. Only Confirm should reach the clean, so cleaned holds one
    // entry for it and none for Cancel.
    for (const char *button : {"confirmProposal", "cancelProposal"}) {
        WarningCollector warnings;
        AdvisorRig rig;
        Scene scene = showScreen(QStringLiteral("AIAdvisorView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(rig.vm.get())}}, 900, 680);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        rig.vm->onAppear(&rig.appState);
        // The last state is the proposal, which opens the sheet.
        kStates[std::size(kStates) - 1].drive(rig);
        drain();
        QQuickItem *pressed = findVisible(scene.window.get(), QString::fromLatin1(button));
        ASSERT_TRUE(pressed) << button;
        // Emits the button's clicked signal directly rather than through a pointer event, so the
        // sheet's handler is reached without layout or hit testing.
        QMetaObject::invokeMethod(pressed, "clicked");
        drain();
        EXPECT_FALSE(rig.vm->hasProposal()) << button;
        EXPECT_FALSE(findVisible(scene.window.get(), QStringLiteral("proposalMessage"))) << "the sheet closed";
        EXPECT_EQ(rig.cleaned.size(), QByteArray(button) == "confirmProposal" ? 1 : 0) << button;
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// The advisor's screen over the rig's view model, in chat mode.
Scene showChat(AdvisorRig &rig)
{
    Scene scene = showScreen(QStringLiteral("AIAdvisorView.qml"),
                             {{QStringLiteral("vm"), QVariant::fromValue(rig.vm.get())}}, 900, 680);
    // onAppear and chat mode run only when the screen loaded; the caller asserts scene.root
    // itself.
    if (scene.root) {
        rig.vm->onAppear(&rig.appState);
        rig.vm->setMode(AIAdvisorViewModel::Mode::chat);
    }
    return scene;
}

// The user's words on their bubble's gradient, at its lightest end too.
TEST_F(AIAdvisorScreenTest, TheUsersBubbleReadsInEveryTheme)
{
    // Each palette draws the bubble. labelContrasts measures the user's text against what is drawn
    // behind it in the grab, and 4.5 is the usual minimum contrast ratio for normal text.
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        AdvisorRig rig;
        {
            Scene scene = showChat(rig);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            rig.provider->script = {{ScriptedProvider::text(QStringLiteral("Fine.")), {}, false, false}};
            rig.vm->setInput(QStringLiteral("Why is my computer slow? Which caches can go?"));
            rig.vm->send();
            ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
            ASSERT_TRUE(waitUntilStill(scene.window.get()));
            QQuickItem *words = findVisible(scene.window.get(), QStringLiteral("userText"));
            ASSERT_TRUE(words);
            const QList<double> figures = labelContrasts(
                scene.window.get(), {words}, QStringLiteral("aiadvisor-bubble-%1.png").arg(palette.id));
            EXPECT_GE(figures.constFirst(), 4.5);
        }
        rig.vm.reset();
        drain();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST_F(AIAdvisorScreenTest, AProposalWithItemsInTheTrashSaysWhichAreDeletedForGood)
{
    // A real file in the test home's Trash files folder, so the item is taken as already in the
    // Trash.
    const QString trashed = TestEnvironment::home() + QStringLiteral("/.local/share/Trash/files/old-installer.tar.gz");
    QDir().mkpath(QFileInfo(trashed).absolutePath());
    QFile file(trashed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const CleanableItem inTrash{QUuid::createUuid(), QUrl::fromLocalFile(trashed), QStringLiteral("old-installer.tar.gz"),
                                1'000'000, true};
    // permanent is how many items are already in the Trash; a nonzero count changes the message,
    // the note and the confirm button's label. In the last case, 1 MB in the Trash plus 400 KB +
    // 100 KB of caches makes 1.5 MB.
    const struct {
        const char *name;
        QList<std::pair<CleanupKind, QList<CleanableItem>>> kinds;
        int permanent;
        QString message;
        QString chat;
    } cases[] = {
        {"only caches", {{CleanupKind::userCaches, {cacheItem(QStringLiteral("pip"), 100'000)}}}, 0,
         QStringLiteral("The advisor proposes moving 1 item (100 KB) to the Trash."),
         QStringLiteral("Moved 100 KB to the Trash.")},
        {"only the Trash", {{CleanupKind::trash, {inTrash}}}, 1,
         QStringLiteral("The advisor proposes freeing 1 MB by deleting 1 item that is already in the Trash for good."),
         QStringLiteral("Deleted 1 MB for good (items that were already in the Trash).")},
        {"both",
         {{CleanupKind::trash, {inTrash}},
          {CleanupKind::userCaches, {cacheItem(QStringLiteral("thumbnails"), 400'000), cacheItem(QStringLiteral("pip"), 100'000)}}},
         1,
         QStringLiteral("The advisor proposes removing 1.5 MB. To the Trash: 2 items (500 KB). Deleted for good: 1 item "
                        "already in the Trash (1 MB)."),
         QStringLiteral("Moved 500 KB to the Trash. Deleted 1 MB for good (items that were already in the Trash).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCollector warnings;
        AdvisorRig rig;
        Scene scene = showChat(rig);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(rig.stageProposal(c.kinds));
        drain();
        QQuickWindow *w = scene.window.get();
        EXPECT_EQ(findVisible(w, QStringLiteral("proposalMessage"))->property("text").toString(), c.message);
        int marked = 0;
        // Only visible marks count, one for each item already in the Trash.
        for (QQuickItem *mark : findAll(w, QStringLiteral("permanentMark")))
            marked += mark->isVisible() ? 1 : 0;
        EXPECT_EQ(marked, c.permanent);
        EXPECT_EQ(findVisible(w, QStringLiteral("proposalNote"))->property("text").toString(),
                  L(c.permanent ? QStringLiteral("ai.proposal.note.permanent") : QStringLiteral("ai.proposal.note")));
        QQuickItem *confirm = findVisible(w, QStringLiteral("confirmProposal"));
        EXPECT_EQ(confirm->property("text").toString(),
                  c.permanent ? QStringLiteral("Remove Items") : QStringLiteral("Move to Trash"));
        grab(w, QStringLiteral("aiadvisor-proposal-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));

        // The staged sizes become the clean result's first figure, so the chat's outcome reports
        // the same amounts as the proposal.
        qint64 total = 0;
        for (const auto &[kind, items] : c.kinds)
            for (const CleanableItem &item : items)
                total += item.size;
        rig.cleanResult = CleanResult{total, 3, {}, {}, 3};
        QMetaObject::invokeMethod(confirm, "clicked");
        drain();
        ASSERT_FALSE(rig.vm->messages()->messages().isEmpty());
        EXPECT_EQ(rig.vm->messages()->messages().last().text, c.chat);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// A proposal of 103 items whose last 6 already lie in the Trash.
QList<std::pair<CleanupKind, QList<CleanableItem>>> longProposal(QStringList *names)
{
    // 97 cache items of 10,000 bytes named cache-000 to cache-096, padded to three digits; 97 × 10
    // KB is the 970 KB the sheet reports.
    QList<CleanableItem> caches;
    for (int i = 0; i < 97; ++i) {
        caches.append(cacheItem(QStringLiteral("cache-%1").arg(i, 3, 10, QLatin1Char('0')), 10'000));
        names->append(caches.last().name);
    }
    // Six real 1,000,000-byte files in the Trash, old-0.iso to old-5.iso. names lists the caches
    // first and then these, the order the list shows.
    QList<CleanableItem> trashed;
    for (int i = 0; i < 6; ++i) {
        const QString path = TestEnvironment::home() + QStringLiteral("/.local/share/Trash/files/old-%1.iso").arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        trashed.append(CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(path), QFileInfo(path).fileName(), 1'000'000, true});
        names->append(trashed.last().name);
    }
    return {{CleanupKind::userCaches, caches}, {CleanupKind::trash, trashed}};
}

QAccessibleInterface *dialogOf(QQuickItem *inside)
{
    // Climbs from the item's interface through its parents to the first Dialog, or gives nullptr
    // if there is none.
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(inside);
    while (dialog && dialog->role() != QAccessible::Dialog)
        dialog = dialog->parent();
    return dialog;
}

bool inTree(QAccessibleInterface *root, QObject *object)
{
    // Depth-first search of the accessible children for an interface that wraps object.
    for (int c = 0; c < root->childCount(); ++c) {
        QAccessibleInterface *child = root->child(c);
        if (child && (child->object() == object || inTree(child, object)))
            return true;
    }
    return false;
}

// As the sheet opens a reader says what it acts on: the counts deleted for
// good and moved to the Trash, the first names of each and how many more.
TEST_F(AIAdvisorScreenTest, TheProposalSheetSaysWhatItDeletesForGoodAndWhatGoesToTheTrash)
{
    // The description names the first five items of each kind and counts the rest: 6 − 5 = 1 more
    // in the Trash, and 97 − 5 = 92 more caches.
    const struct {
        AppLanguage language;
        QStringList said;
    } cases[] = {
        {AppLanguage::en,
         {QStringLiteral("To the Trash: 97 items (970 KB). Deleted for good: 6 items already in the Trash (6 MB)."),
          QStringLiteral("Deleted for good: old-0.iso, old-1.iso, old-2.iso, old-3.iso, old-4.iso and 1 more."),
          QStringLiteral("To the Trash: cache-000, cache-001, cache-002, cache-003, cache-004 and 92 more."),
          QStringLiteral("cannot be restored")}},
        {AppLanguage::es,
         {QStringLiteral("A la papelera: 97 elementos (970 KB). Eliminación definitiva: 6 elementos que ya estaban en la "
                         "papelera (6 MB)."),
          QStringLiteral("Eliminación definitiva: old-0.iso, old-1.iso, old-2.iso, old-3.iso, old-4.iso y 1 más."),
          QStringLiteral("A la papelera: cache-000, cache-001, cache-002, cache-003, cache-004 y 92 más."),
          QStringLiteral("no se pueden recuperar")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.language).toStdString());
        Localizer::shared().set(c.language);
        WarningCollector warnings;
        AdvisorRig rig;
        Scene scene = showChat(rig);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QStringList names;
        ASSERT_TRUE(rig.stageProposal(longProposal(&names)));
        drain();
        QAccessible::setActive(true);
        QQuickItem *cancel = findVisible(scene.window.get(), QStringLiteral("cancelProposal"));
        ASSERT_TRUE(cancel);
        QAccessibleInterface *dialog = dialogOf(cancel);
        ASSERT_TRUE(dialog);
        const QString described = dialog->text(QAccessible::Description);
        for (const QString &want : c.said)
            EXPECT_TRUE(described.contains(want)) << want.toStdString() << " in: " << described.toStdString();
        grab(scene.window.get(), QStringLiteral("aiadvisor-proposal-long%1.png")
                                     .arg(c.language == AppLanguage::es ? QStringLiteral("-es") : QString()));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// The proposal's list is one stop of the sheet's Tab order; the arrows, the
// Page keys, Home and End reach every row, and the row that has the keys is
// in the tree and reads its name, size, place and fate. A reader is given
// every row, in view or not, so it counts them truly (the list's name says
// how many too), and the row Home or End jumps to is one of the list's the
// moment it has the keys, before the list scrolled to it (a reader drops a
// focus on a row without a place in its list).
TEST_F(AIAdvisorScreenTest, TheProposalListTakesTheKeysAndReachesEveryRow)
{
    WarningCollector warnings;
    AdvisorRig rig;
    Scene scene = showChat(rig);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *w = scene.window.get();
    QStringList names;
    ASSERT_TRUE(rig.stageProposal(longProposal(&names)));
    drain();
    QAccessible::setActive(true);
    QQuickItem *list = findVisible(w, QStringLiteral("proposalItems"));
    ASSERT_TRUE(list);
    QAccessibleInterface *listIface = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(listIface);
    // The list's name carries the total, 103.
    EXPECT_EQ(listIface->text(QAccessible::Name), QStringLiteral("Items to remove: %1").arg(names.size()));
    const auto rows = [&] {
        QStringList found;
        // Only ListItem children count as rows.
        for (int c = 0; c < listIface->childCount(); ++c) {
            QAccessibleInterface *child = listIface->child(c);
            if (child && child->role() == QAccessible::ListItem)
                found << child->text(QAccessible::Name);
        }
        return found;
    };
    // Waits up to ten seconds for every row to be in the tree.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() == names.size(); }, 10000))
        << rows().size() << " rows of " << names.size();
    EXPECT_EQ(rows(), names);
    const auto inList = [&] {
        for (QQuickItem *i = w->activeFocusItem(); i; i = i->parentItem())
            if (i == list)
                return true;
        return false;
    };
    // At most four Tabs, so a sheet without a list stop fails instead of looping.
    for (int tab = 0; tab < 4 && !inList(); ++tab)
        QTest::keyClick(w, Qt::Key_Tab);
    ASSERT_TRUE(inList()) << "Tab reaches the list";
    const auto current = [&] { return w->activeFocusItem(); };
    const auto name = [&] { return QAccessible::queryAccessibleInterface(current())->text(QAccessible::Name); };

    // The first row has the keys on entry; 102 Down presses walk through the rest.
    QStringList reached{name()};
    for (int i = 1; i < names.size(); ++i) {
        QTest::keyClick(w, Qt::Key_Down);
        reached << name();
    }
    EXPECT_EQ(reached, names) << "Down walks through every row";

    // An empty name means the key moves by a page, so only a change of row is checked. Home before
    // PageDown leaves rows below to move into.
    const struct {
        Qt::Key key;
        QString name;
    } moves[] = {{Qt::Key_Home, names.first()}, {Qt::Key_End, names.last()}, {Qt::Key_PageUp, QString()},
                 {Qt::Key_Home, names.first()}, {Qt::Key_PageDown, QString()}};
    for (const auto &move : moves) {
        const QString before = name();
        QTest::keyClick(w, move.key);
        ASSERT_TRUE(inList());
        if (!move.name.isEmpty())
            EXPECT_EQ(name(), move.name) << move.key;
        else
            EXPECT_NE(name(), before) << move.key << " moves by a page";
        // After each key, the focused row's accessible parent must be the list, and the list must
        // give it an index.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(current());
        ASSERT_TRUE(row && row->parent());
        EXPECT_EQ(row->parent()->object(), list);
        EXPECT_GE(row->parent()->indexOfChild(row), 0) << move.key << " lands on one of the list's rows";
    }
    QTest::keyClick(w, Qt::Key_End);
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(current());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("old-5.iso"));
    // The home folder is shown as ~, followed by the row's fate: deleted for good here, because
    // the file is already in the Trash.
    EXPECT_EQ(row->text(QAccessible::Description),
              QStringLiteral("1 MB, in ~/.local/share/Trash/files/old-5.iso. Deleted for good"));
    QAccessibleInterface *dialog = dialogOf(current());
    ASSERT_TRUE(dialog);
    // The list lays the row out at its next polish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inTree(dialog, current()); }, Nimbral::Test::kHangGuardMs))
        << "the row with the keys is in the tree";
    // The first row is a cache, so its fate is a move to the Trash.
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(current())->text(QAccessible::Description),
              QStringLiteral("10 KB, in ~/.cache/cache-000. Moved to the Trash"));
    grab(w, QStringLiteral("aiadvisor-proposal-keys.png"));

    // Tab leaves the list for the buttons; nothing was removed on the way.
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_FALSE(inList());
    // No key pressed in the list cleaned anything.
    EXPECT_TRUE(rig.cleaned.isEmpty());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// After a clean-up confirmed by keys, the keys are on a live control and
// the outcome is heard with it once; it is not read again when the keys
// come back.
TEST_F(AIAdvisorScreenTest, TheCleanUpOutcomeIsHeardOnceWhereTheKeysAre)
{
    WarningCollector warnings;
    // Keyboard modality is on for this test, and the scope guard switches it off on any exit,
    // assertion failures included.
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    AdvisorRig rig;
    Scene scene = showChat(rig);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *w = scene.window.get();
    drain();
    QAccessible::setActive(true);
    QQuickItem *input = findVisible(w, QStringLiteral("chatInput"));
    ASSERT_TRUE(input);
    input->forceActiveFocus(Qt::TabFocusReason);
    // Holding the clean keeps it pending after Space, so the outcome arrives only when the clean
    // is released below.
    rig.holdClean = true;
    ASSERT_TRUE(rig.stageProposal({{CleanupKind::userCaches, {cacheItem(QStringLiteral("pip"), 100'000)}}}));
    drain();
    QQuickItem *confirm = findVisible(w, QStringLiteral("confirmProposal"));
    ASSERT_TRUE(confirm);
    // Up to four Tabs from the input to Confirm.
    for (int tab = 0; tab < 4 && w->activeFocusItem() != confirm; ++tab)
        QTest::keyClick(w, Qt::Key_Tab);
    ASSERT_EQ(w->activeFocusItem(), confirm);
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return rig.heldClean != nullptr; }));
    drain();

    // The result set before the release is what the outcome reports: 100 KB moved.
    rig.cleanResult = CleanResult{100'000, 1, {}, {}, 1};
    rig.releaseClean();
    const QString outcome = QStringLiteral("Moved 100 KB to the Trash.");
    const auto description = [](QQuickItem *item) {
        return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Description);
    };
    QQuickItem *heard = nullptr;
    // Waits for whatever item has the keys to carry the outcome at the start of its description.
    ASSERT_TRUE(spinUntil([&] {
        heard = w->activeFocusItem();
        return heard && description(heard).startsWith(outcome);
    })) << (heard ? description(heard).toStdString() : std::string("nothing has the keys"));
    EXPECT_TRUE(heard->isVisible() && heard->isEnabled()) << "the keys are on a live control";

    // After the keys leave and come back with the Shift+Tab reason, the outcome must be gone from
    // the description.
    QTest::keyClick(w, Qt::Key_Tab);
    drain();
    heard->forceActiveFocus(Qt::BacktabFocusReason);
    EXPECT_FALSE(description(heard).contains(outcome)) << "heard once";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// What the chat's own announcement says, in order: each time it shows
// with its words.
QStringList g_answers;

// A proposal staged, and the reply that staged it said as it came.
void stageHeard(AdvisorRig &rig)
{
    // Staging produces a reply that is announced. Waiting for it and then clearing leaves only
    // what the case does next. An assertion here returns only from this function, so callers wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(rig.stageProposal({{CleanupKind::userCaches, {cacheItem(QStringLiteral("pip"), 100'000)}}}));
    ASSERT_TRUE(spinUntil([] { return !g_answers.isEmpty(); }));
    g_answers.clear();
}

// The keys stay in the chat's input while the advisor answers: every answer
// (a reply, a failure, an unreadable answer, a clean-up cancelled) is said
// once as it arrives; the question is not, and neither is a clean-up's
// outcome, which goes with the keys.
TEST_F(AIAdvisorScreenTest, EveryAnswerInTheChatIsSaidOnceWhileTheKeysStayInTheInput)
{
    // said gives the expected announcement, and empty means nothing may be announced. A failure's
    // words are read from the last chat message, so the check does not depend on the error's
    // wording.
    const struct {
        const char *what;
        std::function<void(AdvisorRig &)> drive;
        // The words said; empty: nothing is.
        std::function<QString(AdvisorRig &)> said;
    } cases[] = {
        {"a reply",
         [](AdvisorRig &rig) {
             rig.provider->script = {{ScriptedProvider::text(QStringLiteral("Your disk is **nearly full**.")), {}, false, false}};
             rig.vm->setInput(QStringLiteral("Why is it slow?"));
             rig.vm->send();
         },
         [](AdvisorRig &) { return QStringLiteral("Your disk is **nearly full**."); }},
        {"a failure",
         [](AdvisorRig &rig) {
             rig.provider->script = {{{}, AIError::network(QStringLiteral("offline")), false, false}};
             rig.vm->setInput(QStringLiteral("Hello?"));
             rig.vm->send();
         },
         [](AdvisorRig &rig) { return rig.vm->messages()->messages().last().text; }},
        {"an unreadable answer",
         [](AdvisorRig &rig) {
             rig.provider->script = {{{}, AIError::decoding(QStringLiteral("no JSON object")), false, false}};
             rig.vm->setInput(QStringLiteral("Hello?"));
             rig.vm->send();
         },
         [](AdvisorRig &rig) { return rig.vm->messages()->messages().last().text; }},
        {"a clean-up cancelled",
         [](AdvisorRig &rig) {
             ASSERT_NO_FATAL_FAILURE(stageHeard(rig));
             rig.vm->cancelProposal();
         },
         [](AdvisorRig &) { return L("ai.cleanCancelled"); }},
        {"a clean-up's outcome",
         [](AdvisorRig &rig) {
             ASSERT_NO_FATAL_FAILURE(stageHeard(rig));
             rig.cleanResult = CleanResult{100'000, 1, {}, {}, 1};
             rig.vm->confirmProposal();
             ASSERT_TRUE(spinUntil([&] { return !rig.cleaned.isEmpty() && rig.vm->messages()->count() > 0; }));
         },
         [](AdvisorRig &) { return QString(); }},
    };
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WarningCollector warnings;
        AdvisorRig rig;
        Scene scene = showChat(rig);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *w = scene.window.get();
        w->requestActivate();
        drain();
        QAccessible::setActive(true);
        QQuickItem *input = findVisible(w, QStringLiteral("chatInput"));
        ASSERT_TRUE(input);
        input->forceActiveFocus(Qt::TabFocusReason);
        // The announcement item exists even while hidden; value(0) gives nullptr if it is absent.
        QQuickItem *answer = findAll(w, QStringLiteral("answerSaid")).value(0);
        ASSERT_TRUE(answer);
        g_answers.clear();
        // Records the text each time the announcement turns visible. The item is the connection's
        // context, so the connection ends with it.
        QObject::connect(answer, &QQuickItem::visibleChanged, answer, [answer] {
            if (answer->isVisible())
                g_answers.append(answer->property("text").toString());
        });
        c.drive(rig);
        ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
        // Until the chat has taken in every message.
        QQuickItem *chat = answer->parentItem();
        // Once toldCount catches up with the model's count, the chat has handled every message, so
        // no announcement is still to come.
        ASSERT_TRUE(spinUntil([&] { return chat->property("toldCount").toInt() == rig.vm->messages()->count(); }));
        const QString said = c.said(rig);
        EXPECT_EQ(g_answers, said.isEmpty() ? QStringList() : QStringList{said});
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// By keys: Analyze hands the keys on to Cancel and then to the report's
// summary, which reads what the model wrote; every anomaly and
// recommendation is a Tab stop that reads its text, and an Open button
// says what it opens. A failure is heard on the button that starts over,
// with why.
TEST_F(AIAdvisorScreenTest, ByKeysTheReportAFailureAndAnUnreadableReportAreHeard)
{
    WarningCollector warnings;
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    QAccessible::setActive(true);
    AdvisorRig rig;
    Scene scene = showScreen(QStringLiteral("AIAdvisorView.qml"),
                             {{QStringLiteral("vm"), QVariant::fromValue(rig.vm.get())}}, 900, 680);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    rig.vm->onAppear(&rig.appState);
    QQuickWindow *w = scene.window.get();
    w->requestActivate();
    drain();
    // Tolerates null, so a Tab that leaves nothing focused adds an empty entry instead of
    // dereferencing nothing.
    const auto text = [](QQuickItem *item, QAccessible::Text which) {
        return item ? QAccessible::queryAccessibleInterface(item)->text(which) : QString();
    };

    rig.provider->script = {{ScriptedProvider::report(kLongReport), {}, false, false}};
    QQuickItem *analyze = findVisible(w, QStringLiteral("analyze"));
    ASSERT_TRUE(analyze);
    analyze->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::results; }));
    QQuickItem *summary = findVisible(w, QStringLiteral("summaryCard"));
    ASSERT_TRUE(summary);
    ASSERT_TRUE(spinUntil([&] { return w->activeFocusItem() == summary; }))
        << (w->activeFocusItem() ? w->activeFocusItem()->objectName().toStdString() : std::string("nothing"));
    EXPECT_TRUE(text(summary, QAccessible::Description).contains(QStringLiteral("mostly healthy")));

    QStringList heard;
    // Twelve Tabs from the summary. The texts reached are checked by containment, not order, so a
    // reordering among the cards does not fail the test.
    for (int tab = 0; tab < 12; ++tab) {
        QTest::keyClick(w, Qt::Key_Tab);
        QQuickItem *at = w->activeFocusItem();
        heard << text(at, QAccessible::Name) + QStringLiteral(" / ") + text(at, QAccessible::Description);
    }
    const QString all = heard.join(QStringLiteral(" | "));
    // The Open button's name is the localised open verb and the section name joined by a space.
    for (const QString &want : {QStringLiteral("Disk almost full"), QStringLiteral("Only 3 GB of 500 GB are free"),
                                QStringLiteral("Free disk space"), QStringLiteral("Clear caches and old downloads"),
                                L("dash.action.open") + QLatin1Char(' ') + L("section.cleanup")})
        EXPECT_TRUE(all.contains(want)) << want.toStdString() << " was never reached: " << all.toStdString();

    // Start over, and a failure this time.
    QQuickItem *reset = findVisible(w, QStringLiteral("resetReport"));
    ASSERT_TRUE(reset);
    // The model is reset directly; the button is only checked to be shown.
    rig.vm->resetReport();
    drain();
    // A decoding failure lands in the error phase, where Retry takes the keys and its description
    // says why.
    rig.provider->script = {{{}, AIError::decoding(QStringLiteral("no JSON object")), false, false}};
    analyze = findVisible(w, QStringLiteral("analyze"));
    ASSERT_TRUE(analyze);
    analyze->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::error; }));
    QQuickItem *retry = findVisible(w, QStringLiteral("retry"));
    ASSERT_TRUE(retry);
    ASSERT_TRUE(spinUntil([&] { return w->activeFocusItem() == retry; }));
    const QString said = text(retry, QAccessible::Description);
    EXPECT_TRUE(said.contains(L("ai.error.title"))) << said.toStdString();
    EXPECT_TRUE(said.contains(rig.vm->errorText())) << said.toStdString();

    // A report whose arguments could not be read reaches the screen as the
    // empty object: it says so, never an empty summary.
    rig.vm->resetReport();
    drain();
    rig.provider->script = {{ScriptedProvider::report("{}"), {}, false, false}};
    analyze = findVisible(w, QStringLiteral("analyze"));
    ASSERT_TRUE(analyze);
    analyze->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == AIAdvisorViewModel::Phase::results; }));
    summary = findVisible(w, QStringLiteral("summaryCard"));
    ASSERT_TRUE(summary);
    ASSERT_TRUE(spinUntil([&] { return w->activeFocusItem() == summary; }));
    EXPECT_TRUE(text(summary, QAccessible::Description).contains(L("ai.error.parse")))
        << text(summary, QAccessible::Description).toStdString();
    QQuickItem *shown = findVisible(w, QStringLiteral("summaryText"));
    ASSERT_TRUE(shown);
    // The shown summary is the parse error text, not an empty summary.
    EXPECT_EQ(shown->property("text").toString(), L("ai.error.parse"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A clean that removed nothing says so, and why each item stayed, instead
// of claiming to have moved 0 bytes to the Trash.
TEST_F(AIAdvisorScreenTest, ACleanThatRemovedNothingSaysNothingWasDeletedAndWhy)
{
    // Real files in the Trash: two of 1,000,000 bytes each, used by the first two cases, with one
    // of them used by the third.
    const QString trashFiles = TestEnvironment::home() + QStringLiteral("/.local/share/Trash/files/");
    QDir().mkpath(trashFiles);
    QList<CleanableItem> inTrash;
    for (const char *name : {"old-installer.tar.gz", "notes.bak"}) {
        QFile file(trashFiles + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        inTrash.append({QUuid::createUuid(), QUrl::fromLocalFile(file.fileName()), QLatin1String(name), 1'000'000, true});
    }
    const CleanableItem cache = cacheItem(QStringLiteral("pip"), 100'000);
    // result builds the clean result from inTrash's URLs when the case runs. Its third and fourth
    // fields hold the items the system refused and the items skipped. A skipped item also listed
    // in changed is reported as changed since the scan; otherwise it is reported as refused by the
    // safety check. The wording also depends on the kind: a Trash item could not be deleted, while
    // a cache item could not be moved.
    const struct {
        const char *name;
        QList<std::pair<CleanupKind, QList<CleanableItem>>> kinds;
        std::function<CleanResult()> result;
        const char *english;
        const char *spanish;
    } cases[] = {
        {"both in the Trash, refused by the file system", {{CleanupKind::trash, inTrash}},
         [&] { return CleanResult{0, 0, {inTrash.at(0).url, inTrash.at(1).url}, {}}; },
         "Nothing was deleted. 2 items already in the Trash could not be deleted: the system refused to remove them.",
         "No se borró nada. 2 elementos que ya estaban en la papelera no se pudieron borrar: el sistema se negó a "
         "eliminarlos."},
        {"one in the Trash refused, one changed", {{CleanupKind::trash, inTrash}},
         [&] {
             CleanResult r{0, 0, {inTrash.at(0).url}, {inTrash.at(1).url}};
             r.changed = {inTrash.at(1).url};
             return r;
         },
         "Nothing was deleted. 1 item already in the Trash could not be deleted: the system refused to remove it. "
         "1 item was skipped: it changed since the scan.",
         "No se borró nada. 1 elemento que ya estaba en la papelera no se pudo borrar: el sistema se negó a eliminarlo. "
         "Se omitió 1 elemento: cambió desde el análisis."},
        {"a cache and a Trash item, both stayed", {{CleanupKind::trash, {inTrash.at(0)}}, {CleanupKind::userCaches, {cache}}},
         [&] { return CleanResult{0, 0, {cache.url}, {inTrash.at(0).url}}; },
         "Nothing was deleted or moved to the Trash. 1 item could not be moved to the Trash: the system refused to move "
         "it. 1 item was skipped: the safety check refused it (a link, or a place that is not cleaned).",
         "No se borró ni se movió nada a la papelera. 1 elemento no se pudo mover a la papelera: el sistema se negó a "
         "moverlo. Se omitió 1 elemento: la comprobación de seguridad lo rechazó (un enlace o un lugar que no se "
         "limpia)."},
    };
    for (const auto &c : cases) {
        // Each case runs in both languages, each on a fresh rig and screen.
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
            SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::es ? " (es)" : ""));
            Localizer::shared().set(language);
            WarningCollector warnings;
            AdvisorRig rig;
            Scene scene = showChat(rig);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            ASSERT_TRUE(rig.stageProposal(c.kinds));
            drain();
            rig.cleanResult = c.result();
            QMetaObject::invokeMethod(findVisible(scene.window.get(), QStringLiteral("confirmProposal")), "clicked");
            drain();
            ASSERT_FALSE(rig.vm->messages()->messages().isEmpty());
            EXPECT_EQ(rig.vm->messages()->messages().last().text,
                      QString::fromUtf8(language == AppLanguage::es ? c.spanish : c.english));
            grab(scene.window.get(), QStringLiteral("aiadvisor-nothing-removed%1.png")
                                         .arg(language == AppLanguage::es ? QStringLiteral("-es") : QString()));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

TEST_F(AIAdvisorScreenTest, ReturnSendsAndLeavesTheFieldEmptyWhileShiftReturnBreaksTheLine)
{
    WarningCollector warnings;
    AdvisorRig rig;
    Scene scene = showChat(rig);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    drain();
    QQuickWindow *w = scene.window.get();
    QQuickItem *input = findVisible(w, QStringLiteral("chatInput"));
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    // Types one key per character through its Latin-1 code, so only ASCII text is used.
    const auto type = [&](const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(w, ch.toLatin1());
    };
    type(QStringLiteral("one"));
    // Shift+Return inserts a line break and sends nothing.
    QTest::keyClick(w, Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("two"));
    EXPECT_EQ(rig.vm->input(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(rig.provider->requests.size(), 0) << "Shift+Return only breaks the line";

    // Plain Return sends the whole text, line break included, and empties both the model's input
    // and the field.
    QTest::keyClick(w, Qt::Key_Return);
    drain();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    EXPECT_EQ(rig.vm->messages()->messages().value(0).text, QStringLiteral("one\ntwo"));
    EXPECT_EQ(rig.vm->input(), QString());
    EXPECT_EQ(input->property("text").toString(), QString()) << "no line break is left behind";
    EXPECT_FALSE(rig.vm->canSend());

    // The keypad's Enter sends in the same way.
    type(QStringLiteral("three"));
    QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
    drain();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    EXPECT_EQ(input->property("text").toString(), QString());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Tab and Shift+Tab leave the field as from any other; Ctrl+Tab types a tab
// character for whoever wants one.
TEST_F(AIAdvisorScreenTest, TabLeavesTheFieldAndCtrlTabTypesATab)
{
    WarningCollector warnings;
    AdvisorRig rig;
    Scene scene = showChat(rig);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    drain();
    QQuickWindow *w = scene.window.get();
    QQuickItem *input = findVisible(w, QStringLiteral("chatInput"));
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    QTest::keyClick(w, 'h');
    QTest::keyClick(w, 'i');
    QTest::keyClick(w, Qt::Key_Tab);
    // Tab moves focus on, and the text stays as typed.
    EXPECT_NE(w->activeFocusItem(), input) << "Tab leaves the field";
    EXPECT_EQ(rig.vm->input(), QStringLiteral("hi"));

    input->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(w->activeFocusItem(), input) << "Shift+Tab leaves the field";

    input->forceActiveFocus();
    // The caret goes after hi, so the tab from Ctrl+Tab lands at the end.
    input->setProperty("cursorPosition", 2);
    QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->activeFocusItem(), input);
    EXPECT_EQ(rig.vm->input(), QStringLiteral("hi\t"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral::Test
