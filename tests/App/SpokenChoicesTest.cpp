// What a screen reader learns of a choice before it is made, on every screen:
// a radio button's group and what it does, a field's value rather than its
// placeholder, the warning of a button that removes or sends (at every
// visit, not only the first), and what a tick changed besides its own row.
#include "AccessibleItems.h"
#include "AppShell.h"
#include "AppState.h"
#include "FixtureTree.h"
#include "InputModality.h"
#include "QmlTestHarness.h"
#include "QuickCleanModel.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

const QStringList kSections{"dashboard", "aiAdvisor",  "cleanup",   "browser",     "mail",
                            "photos",    "privacy",    "duplicates", "largeFiles", "diskMap",
                            "adware",    "uninstaller", "startup",  "performance", "diagnostics",
                            "maintenance", "shredder", "settings",  "help"};

QString L(const char *key) { return Localizer::shared().L(QString::fromLatin1(key)); }

QString description(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Description) : QString();
}

// A home with something for every screen that lists: junk, a copy, an
// application with a support folder, items already in the Trash.
void makeHome()
{
    TestEnvironment::reset();
    SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
    Localizer::shared().set(AppLanguage::en);
    FixtureTree home(TestEnvironment::home());
    home.file(".cache/app-one/blob", 60'000);
    home.file("Pictures/a/photo.jpg", 3'000'000);
    home.file("Pictures/b/photo-copy.jpg", 3'000'000);
    home.file("Applications/Foo-1.0.AppImage", 50'000);
    home.file(".local/share/Foo/db", 10'000);
    home.file(".local/share/Trash/files/old-report.pdf", 40'000);
    home.fileWithContent(".local/share/Trash/info/old-report.pdf.trashinfo",
                         "[Trash Info]\nPath=/tmp/old-report.pdf\nDeletionDate=2024-01-01T10:00:00\n");
}

// The main window, activated, whose screens a test walks.
struct MainWindow {
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    MainWindow()
    {
        AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
        window = loadMainWindow(engine);
        if (window) {
            window->requestActivate();
            (void)QTest::qWaitForWindowActive(window);
            grab(window);
        }
    }
    ~MainWindow()
    {
        AppShell::instance().state().setSectionId(QStringLiteral("dashboard"));
        AppShell::instance().windowVisibilityChanged(false);
        SettingsStore::shared().setColorThemeRaw(QStringLiteral("aqua"));
        Localizer::shared().set(AppLanguage::en);
    }
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    QQuickItem *find(const QString &name) const { return findNamed(window->contentItem(), name); }
    // The screen of `section`, once the one before has faded out.
    QQuickItem *open(const QString &section)
    {
        AppShell::instance().state().setSectionId(section);
        QQuickItem *detail = find(QStringLiteral("detail"));
        QQuickItem *shown = nullptr;
        waitUntil([&] {
            auto *back = detail->property("back").value<QObject *>();
            shown = detail->property("item").value<QQuickItem *>();
            return shown && !(back && back->property("item").value<QObject *>());
        });
        grab(window);
        return shown;
    }
    QObject *viewModel(QQuickItem *screen) const { return screen ? screen->property("vm").value<QObject *>() : nullptr; }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        grab(window);
    }
};

// Every item under `root` whose accessible role is `role`, shown.
void collect(QQuickItem *root, QAccessible::Role role, QList<QQuickItem *> &found)
{
    if (!root->isVisible())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(root);
    if (iface && iface->role() == role && !iface->state().invisible)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, role, found);
}

// Every shown button under `root` that `take` takes.
void collectButtons(QQuickItem *root, QList<QQuickItem *> &found, const std::function<bool(QQuickItem *)> &take)
{
    if (!root->isVisible())
        return;
    if (root->inherits("QQuickAbstractButton") && take(root))
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collectButtons(child, found, take);
}

void collectFields(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (!root->isVisible())
        return;
    if (root->inherits("QQuickTextField") || root->inherits("QQuickTextArea"))
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collectFields(child, found);
}

// Brings a section to where its choices show: every card of Settings (the
// advisor on, the compatible server chosen), the advisor's chat, the
// Uninstaller's lists.
bool showChoices(MainWindow &w, const QString &section, QQuickItem *screen)
{
    QObject *vm = w.viewModel(screen);
    if (section == QLatin1String("uninstaller")) {
        return QMetaObject::invokeMethod(vm, "scan")
               && waitUntil([&] { return vm->property("phaseName").toString() == QLatin1String("results"); },
                            kHangGuardMs);
    }
    if (section == QLatin1String("aiAdvisor"))
        return vm->setProperty("mode", QStringLiteral("chat"));
    return true;
}

// The AI advisor on with the compatible server chosen, so every field and
// choice of Settings shows; then each section in turn, brought to where its
// choices show, handed to `visit`.
void sweepSections(MainWindow &w, const std::function<void(const QString &, QQuickItem *)> &visit)
{
    for (const QString &section : kSections) {
        SCOPED_TRACE(section.toStdString());
        QQuickItem *screen = w.open(section);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(showChoices(w, section, screen));
        grab(w.window);
        visit(section, screen);
    }
}

void showEverySetting()
{
    SettingsStore::shared().setAiEnabled(true);
    SettingsStore::shared().setAiProviderRaw(QStringLiteral("openAICompatible"));
}

// A group of radio buttons is heard with each of them: its name and what
// choosing in it does; the automatic clean's choices say that a run empties
// the Trash for good, and that one is due at once when it is.
TEST(SpokenChoicesTest, EveryRadioButtonIsHeardWithItsGroupAndWhatItDoes)
{
    makeHome();
    showEverySetting();
    WarningCollector warnings;
    QAccessible::setActive(true);
    MainWindow w;
    ASSERT_TRUE(w.window);
    int radios = 0;
    sweepSections(w, [&](const QString &, QQuickItem *screen) {
        QList<QQuickItem *> found;
        collect(screen, QAccessible::RadioButton, found);
        for (QQuickItem *radio : found) {
            ++radios;
            const QString name = QAccessible::queryAccessibleInterface(radio)->text(QAccessible::Name);
            SCOPED_TRACE(name.toStdString());
            QString groupName, groupWhat;
            for (QQuickItem *p = radio->parentItem(); p && groupName.isEmpty(); p = p->parentItem()) {
                groupName = p->property("radioGroupName").toString();
                groupWhat = p->property("radioGroupDescription").toString();
            }
            EXPECT_FALSE(groupName.isEmpty()) << "a radio button of no named group";
            EXPECT_FALSE(groupWhat.isEmpty()) << "a group that does not say what it does";
            const QString said = description(radio);
            EXPECT_TRUE(!groupName.isEmpty() && said.contains(groupName)) << said.toStdString();
            EXPECT_TRUE(!groupWhat.isEmpty() && said.contains(groupWhat)) << said.toStdString();
        }
    });
    // Settings has five groups (theme, provider, language, schedule), the
    // Uninstaller and the advisor one each.
    EXPECT_GE(radios, 2 + 5 + 3 + 4 + 2 + 2);

    // The schedule: never run, any schedule is due at once; just run, none is.
    QQuickItem *screen = w.open(QStringLiteral("settings"));
    ASSERT_TRUE(screen);
    for (const bool ranJustNow : {false, true}) {
        SCOPED_TRACE(ranJustNow ? "a run just now" : "never run");
        if (ranJustNow)
            SettingsStore::shared().markAutoCleanRun();
        for (const char *value : {"daily", "weekly", "monthly"}) {
            QQuickItem *radio = findNamed(findNamed(screen, QStringLiteral("schedulePicker")),
                                          QStringLiteral("segment-") + QLatin1String(value));
            ASSERT_TRUE(radio) << value;
            const QString said = description(radio);
            EXPECT_TRUE(said.contains(L(ranJustNow ? "settings.auto.forGood" : "settings.auto.dueNow")))
                << value << ": " << said.toStdString();
        }
        QQuickItem *off = findNamed(findNamed(screen, QStringLiteral("schedulePicker")), QStringLiteral("segment-off"));
        ASSERT_TRUE(off);
        EXPECT_FALSE(description(off).contains(L("settings.auto.forGood"))) << description(off).toStdString();
    }
    SettingsStore::shared().setAiEnabled(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A field is heard by its value: its placeholder is never its description
// once it holds one, nor read bare while it is empty (a reader would say it
// as if it were the value). The server address says where the advisor's
// requests go, whatever it holds.
TEST(SpokenChoicesTest, EveryFieldIsHeardByWhatItHoldsNotByItsPlaceholder)
{
    makeHome();
    showEverySetting();
    WarningCollector warnings;
    QAccessible::setActive(true);
    MainWindow w;
    ASSERT_TRUE(w.window);
    int fields = 0;
    sweepSections(w, [&](const QString &, QQuickItem *screen) {
        QList<QQuickItem *> found;
        collectFields(screen, found);
        for (QQuickItem *field : found) {
            ++fields;
            SCOPED_TRACE(field->objectName().toStdString());
            for (const QString &value : {QStringLiteral("https://models.example.org/v1"), QString()}) {
                SCOPED_TRACE(value.isEmpty() ? "empty" : "holding a value");
                field->setProperty("text", value);
                const QString placeholder = field->property("placeholderText").toString();
                const QString said = description(field);
                if (!value.isEmpty()) {
                    EXPECT_TRUE(placeholder.isEmpty() || !said.contains(placeholder)) << said.toStdString();
                } else {
                    EXPECT_TRUE(placeholder.isEmpty() || said != placeholder) << said.toStdString();
                }
                if (field->objectName() == QLatin1String("baseURLField")) {
                    // Where the summary goes is said with the address itself.
                    EXPECT_TRUE(said.contains(Localizer::shared().format(QStringLiteral("settings.ai.baseurl.sendsTo"),
                                                                         QList<FormatArg>{value.isEmpty() ? placeholder : value})))
                        << said.toStdString();
                }
                if (value.isEmpty()
                    && (field->objectName() == QLatin1String("baseURLField") || field->objectName() == QLatin1String("modelField"))) {
                    EXPECT_TRUE(said.contains(Localizer::shared().format(QStringLiteral("a11y.field.default"),
                                                                         QList<FormatArg>{placeholder})))
                        << said.toStdString();
                }
            }
        }
    });
    // The key, the server address and the model.
    EXPECT_GE(fields, 3);
    SettingsStore::shared().setAiEnabled(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A button that removes says where things go (for good, or the Trash)
// every time the keys reach it: after a Tab round, and in the tray panel
// after it is closed and opened again.
TEST(SpokenChoicesTest, ARemovingButtonSaysWhereThingsGoAtEveryVisit)
{
    makeHome();
    WarningCollector warnings;
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    const auto typed = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    {
        MainWindow w;
        ASSERT_TRUE(w.window);
        const struct {
            const char *section;
            const char *button;
            std::function<bool(QObject *)> setup;
            std::function<QString(QObject *)> warning;
        } cases[] = {
            {"duplicates", "removeButton",
             [](QObject *vm) {
                 return vm->setProperty("scanRoot", QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures"))
                        && QMetaObject::invokeMethod(vm, "scan")
                        && waitUntil([&] { return vm->property("groupCount").toInt() > 0; }, kHangGuardMs);
             },
             [](QObject *) { return L("dup.remove.spoken"); }},
            {"cleanup", "cleanButton",
             [](QObject *vm) {
                 return QMetaObject::invokeMethod(vm, "scan")
                        && waitUntil([&] { return vm->property("phaseName").toString() == QLatin1String("results"); },
                                     kHangGuardMs)
                        && !vm->property("forGoodNote").toString().isEmpty();
             },
             [](QObject *vm) { return vm->property("forGoodNote").toString(); }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.section);
            QQuickItem *screen = w.open(QString::fromLatin1(c.section));
            QObject *vm = w.viewModel(screen);
            ASSERT_TRUE(vm);
            ASSERT_TRUE(c.setup(vm));
            grab(w.window);
            QQuickItem *button = w.find(QString::fromLatin1(c.button));
            ASSERT_TRUE(button && button->isEnabled());
            const QString warning = c.warning(vm);
            ASSERT_FALSE(warning.isEmpty());
            for (const char *visit : {"first", "after a Tab round"}) {
                SCOPED_TRACE(visit);
                button->forceActiveFocus(Qt::TabFocusReason);
                ASSERT_TRUE(button->hasActiveFocus());
                QCoreApplication::processEvents();
                EXPECT_TRUE(description(button).contains(warning)) << description(button).toStdString();
                w.press(Qt::Key_Tab);
                w.press(Qt::Key_Tab, Qt::ShiftModifier);
                EXPECT_TRUE(description(button).contains(warning)) << description(button).toStdString();
                w.press(Qt::Key_Tab);
            }
        }
    }

    // The tray panel's Clean after a quick scan that found items already in
    // the Trash: heard with it as the scan ends, after a Tab round, and
    // after Escape and the panel opened again.
    QuickCleanModel *quick = AppShell::instance().quickClean();
    ASSERT_TRUE(quick);
    const auto reset = qScopeGuard([quick] { quick->reset(); });
    auto engine = makeEngine();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    panel->show();
    panel->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), kHangGuardMs));
    QTest::keyClick(panel.get(), Qt::Key_Tab);
    quick->scan();
    ASSERT_TRUE(waitUntil([&] { return quick->phase() == QuickCleanModel::Phase::results; }, kHangGuardMs));
    const QString note = quick->foundNote();
    ASSERT_FALSE(note.isEmpty()) << "the quick scan found nothing in the Trash";
    QQuickItem *clean = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        clean = findNamed(panel->contentItem(), QStringLiteral("quickCleanButton"));
        return clean && clean->hasActiveFocus();
    }));
    EXPECT_TRUE(description(clean).contains(note)) << "as the scan ends: " << description(clean).toStdString();
    for (int i = 0; i < 3 && !clean->hasActiveFocus(); ++i)
        QTest::keyClick(panel.get(), Qt::Key_Tab);
    QTest::keyClick(panel.get(), Qt::Key_Tab);
    QTest::keyClick(panel.get(), Qt::Key_Tab);
    QTest::keyClick(panel.get(), Qt::Key_Tab);
    ASSERT_TRUE(clean->hasActiveFocus()) << "Tab goes round the panel";
    EXPECT_TRUE(description(clean).contains(note)) << "after a Tab round: " << description(clean).toStdString();
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    panel->show();
    panel->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), kHangGuardMs));
    ASSERT_TRUE(waitUntil([&] {
        clean = findNamed(panel->contentItem(), QStringLiteral("quickCleanButton"));
        return clean != nullptr;
    }));
    clean->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(description(clean).contains(note)) << "reopened: " << description(clean).toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Every button that removes (the trash symbol marks each one, a startup
// item's Remove besides) says where what it removes goes, the Trash or for
// good, in both languages, on every screen that removes; whatever its own
// text says or not.
TEST(SpokenChoicesTest, EveryRemovingButtonSaysWhereThingsGo)
{
    const struct {
        AppLanguage language;
        QStringList where;
    } languages[] = {{AppLanguage::en, {"Trash", "for good"}}, {AppLanguage::es, {"papelera", "definitivamente"}}};
    const QStringList sections{"cleanup",    "browser",    "mail",        "photos", "privacy",
                               "duplicates", "largeFiles", "uninstaller", "startup"};
    for (const auto &language : languages) {
        SCOPED_TRACE(language.where.constFirst().toStdString());
        makeHome();
        FixtureTree home(TestEnvironment::home());
        home.file(".cache/google-chrome/Default/Cache/data_0", 50'000);
        home.file(".cache/thunderbird/profile/cache2/entry", 50'000);
        home.file(".cache/shotwell/thumbs/a.jpg", 50'000);
        home.fileWithContent(".config/autostart/helper.desktop", "[Desktop Entry]\nName=Helper\nExec=/usr/bin/true --quiet\n");
        home.file(".cache/thumbnails/normal/a.png", 4000);
        home.file(".cache/thumbnails/normal/b.png", 4000);
        Localizer::shared().set(language.language);
        WarningCollector warnings;
        QAccessible::setActive(true);
        MainWindow w;
        ASSERT_TRUE(w.window);
        int buttons = 0;
        for (const QString &section : sections) {
            SCOPED_TRACE(section.toStdString());
            QQuickItem *screen = w.open(section);
            QObject *vm = w.viewModel(screen);
            ASSERT_TRUE(vm);
            if (section == QLatin1String("duplicates"))
                vm->setProperty("scanRoot", QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures"));
            ASSERT_TRUE(QMetaObject::invokeMethod(vm, "scan"));
            QList<QQuickItem *> removing;
            ASSERT_TRUE(waitUntil(
                [&] {
                    removing.clear();
                    // A startup item's Remove has no symbol of its own.
                    collectButtons(screen, removing, [](QQuickItem *b) {
                        return b->property("symbol").toString() == QLatin1String("trash")
                               || b->objectName() == QLatin1String("removeButton");
                    });
                    return !removing.isEmpty();
                },
                kHangGuardMs));
            grab(w.window);
            for (QQuickItem *button : removing) {
                ++buttons;
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
                const QString said = iface->text(QAccessible::Name) + QLatin1Char(' ') + description(button);
                EXPECT_TRUE(std::any_of(language.where.cbegin(), language.where.cend(),
                                        [&](const QString &word) { return said.contains(word); }))
                    << said.toStdString();
                // What Flatpak uninstalls is said to go for good, not only by whom.
                if (said.contains(QLatin1String("Flatpak"))) {
                    EXPECT_TRUE(said.contains(language.where.constLast())) << said.toStdString();
                }
            }
        }
        EXPECT_GE(buttons, sections.size());
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

bool isCard(const QQuickItem *item)
{
    for (const QMetaObject *m = item->metaObject(); m; m = m->superClass()) {
        if (QLatin1String(m->className()).startsWith(QLatin1String("CardBackground_QMLTYPE")))
            return true;
    }
    return false;
}

bool isStop(const QQuickItem *item)
{
    return item->activeFocusOnTab() || item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")
           || item->inherits("QQuickTextEdit") || item->inherits("QQuickItemView") || item->inherits("QQuickSlider");
}

// What a card shows and what its Tab stops say: the card's own words (beside
// those of the cards it holds, which are swept on their own), the names and
// descriptions of the stops among them, and the texts a screen reader reads
// with a panel that gets the keys (Orca: those of three words or more).
// `choices` counts the stops that are more than a button (fields, lists,
// boxes to tick), whose own tests say what they hold.
struct CardWords {
    QStringList shown;
    QString said;
    QString withPanel;
    int choices = 0;
    int waits = 0;
};

void cardWords(const QQuickItem *item, CardWords &words)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0 || isCard(child))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (isStop(child)) {
            if (!iface || (iface->role() != QAccessible::Button && iface->role() != QAccessible::PushButton))
                ++words.choices;
            if (iface)
                words.said += iface->text(QAccessible::Name) + QLatin1Char('\n') + iface->text(QAccessible::Description)
                              + QLatin1Char('\n');
            continue;
        }
        if (iface && (iface->role() == QAccessible::StaticText || iface->role() == QAccessible::Heading)
            && iface->text(QAccessible::Name).split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3)
            words.withPanel += iface->text(QAccessible::Name) + QLatin1Char('\n');
        if (child->inherits("QQuickText")) {
            // A bullet or a rule says nothing.
            const QString text = AccessibleItems::shownText(child).trimmed();
            if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                words.shown << text;
            continue;
        }
        // A card that waits shows its words only until its figures come.
        if (child->inherits("QQuickBusyIndicator") && child->property("running").toBool())
            ++words.waits;
        cardWords(child, words);
    }
}

void collectCards(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (!root->isVisible() || root->opacity() <= 0)
        return;
    if (isCard(root))
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collectCards(child, found);
}

// Every word a card shows is heard from a Tab stop: the card itself, read
// whole (a recommendation before its button, a disk's health, the battery,
// each panel of figures), or a control in it; never only its button's
// name, never a card Tab passes by in silence.
TEST(SpokenChoicesTest, EveryCardsWordsAreHeardFromATabStop)
{
    makeHome();
    showEverySetting();
    WarningCollector warnings;
    QAccessible::setActive(true);
    MainWindow w;
    ASSERT_TRUE(w.window);
    int cards = 0;
    bool agreeing = true;
    sweepSections(w, [&](const QString &, QQuickItem *screen) {
        QList<QQuickItem *> found;
        collectCards(screen, found);
        for (QQuickItem *card : found) {
            const QPointer<QQuickItem> alive(card);
            CardWords words;
            QString said;
            const auto read = [&] {
                words = CardWords();
                cardWords(card, words);
                said = words.said;
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
                if (card->activeFocusOnTab() && iface) {
                    said += iface->text(QAccessible::Name) + QLatin1Char('\n') + description(card) + QLatin1Char('\n');
                    if (iface->role() == QAccessible::Grouping)
                        said += words.withPanel;
                }
            };
            const auto heard = [&] {
                return std::all_of(words.shown.cbegin(), words.shown.cend(),
                                   [&](const QString &word) { return said.contains(word, Qt::CaseInsensitive); });
            };
            read();
            // The map's folder bar names the folder its rows are of.
            if (words.shown.isEmpty() || words.choices > 0 || words.waits > 0
                || card->objectName() == QLatin1String("pathBar"))
                continue;
            ++cards;
            // Live figures (the load, a core's share) move on between what is
            // drawn and what the reader is handed next: both are read again
            // until they agree, as a reader hears them a moment later. Once a
            // card never agrees, the rest are read as they stand.
            if (agreeing)
                agreeing = waitUntil([&] {
                    if (!alive)
                        return true;
                    read();
                    return heard();
                });
            if (!alive)
                continue;
            SCOPED_TRACE((card->objectName() + QLatin1Char(' ') + words.shown.join(QLatin1Char('|'))).toStdString());
            for (const QString &word : words.shown)
                EXPECT_TRUE(said.contains(word, Qt::CaseInsensitive))
                    << "not heard: " << word.toStdString() << " in " << said.toStdString();
        }
    });
    EXPECT_GE(cards, 4);
    SettingsStore::shared().setAiEnabled(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The tray panel's bars of a scan and a clean under way read as progress
// bars, named by what runs, with their share, as the main window's rings do.
TEST(SpokenChoicesTest, TheTrayPanelsProgressBarsReadAsProgressBars)
{
    makeHome();
    WarningCollector warnings;
    QAccessible::setActive(true);
    auto engine = makeEngine();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Nimbral/MenuBarPanel.qml")));
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    panel->show();
    const struct {
        const char *bar;
        const char *name;
    } bars[] = {{"scanProgress", "menu.scanning"}, {"cleanProgress", "menu.cleaning"}};
    for (const auto &b : bars) {
        SCOPED_TRACE(b.bar);
        QQuickItem *bar = findNamed(panel->contentItem(), QString::fromLatin1(b.bar));
        ASSERT_TRUE(bar);
        bar->setProperty("fraction", 0.42);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
        EXPECT_EQ(iface->text(QAccessible::Name), L(b.name));
        // Qt 6.4 gives a progress bar no value of its own: its share is its
        // description, as with the main window's rings.
        EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("42%"));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Ticking an application sets its support rows to its own tick (a row the
// user ticked, found by name alone, goes back to waiting): what changed
// besides the application's own tick is said, as it changed.
TEST(SpokenChoicesTest, TickingAnApplicationSaysWhatItChangedInItsSupportRows)
{
    makeHome();
    WarningCollector warnings;
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    const auto typed = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    MainWindow w;
    ASSERT_TRUE(w.window);
    QQuickItem *screen = w.open(QStringLiteral("uninstaller"));
    QObject *vm = w.viewModel(screen);
    ASSERT_TRUE(vm && showChoices(w, QStringLiteral("uninstaller"), screen));
    auto *apps = vm->property("apps").value<QAbstractItemModel *>();
    ASSERT_TRUE(apps && apps->rowCount() == 1);
    const QHash<int, QByteArray> roles = apps->roleNames();
    auto app = [&](const char *role) { return apps->data(apps->index(0, 0), roles.key(role)); };
    const QVariantMap leftover = app("leftovers").toList().value(0).toMap();
    ASSERT_FALSE(leftover.isEmpty());
    // The user ticks the support row first: found by its name alone, it
    // waits for the user's tick, and the application's tick sets it back.
    ASSERT_TRUE(QMetaObject::invokeMethod(vm, "toggleLeftover", Q_ARG(QString, app("appId").toString()),
                                          Q_ARG(QString, leftover.value(QStringLiteral("leftoverId")).toString())));
    grab(w.window);
    QQuickItem *list = w.find(QStringLiteral("appList"));
    ASSERT_TRUE(list);
    list->forceActiveFocus(Qt::TabFocusReason);
    grab(w.window);
    QQuickItem *said = findNamed(list, QStringLiteral("cardAnnouncement"));
    ASSERT_TRUE(said);
    const struct {
        const char *what;
        bool ticks;
        const char *key;
    } steps[] = {{"ticked: the support row the user ticked goes back to waiting", true, "uninst.tick.alsoUnticked"},
                 {"unticked again: nothing else changes", false, nullptr}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        said->setProperty("text", QString());
        w.press(Qt::Key_Space);
        EXPECT_EQ(app("isSelected").toBool(), s.ticks);
        const QString announced = said->isVisible() ? QAccessible::queryAccessibleInterface(said)->text(QAccessible::Name)
                                                    : QString();
        if (s.key) {
            EXPECT_EQ(announced, Localizer::shared().format(Localizer::shared().countedKey(QString::fromLatin1(s.key), 1),
                                                            QList<FormatArg>{1}));
        } else {
            EXPECT_TRUE(announced.isEmpty()) << announced.toStdString();
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
