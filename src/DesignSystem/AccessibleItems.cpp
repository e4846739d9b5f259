#include "AccessibleItems.h"

#include "ReaderLag.h"
#include "ScreenReader.h"
#include "Support/Localizer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include <algorithm>
#include <optional>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQml/qqml.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace Nimbral {

namespace {

// Looked up each time: the template's cached lookup stays empty when its
// first use comes before Qt Quick's types are registered.
QObject *accessibleAttached(QQuickItem *item, bool create)
{
    const auto attach = qmlAttachedPropertiesFunction(item, &QQuickAccessibleAttached::staticMetaObject);
    return attach ? qmlAttachedPropertiesObject(item, attach, create) : nullptr;
}

// Whether the item takes part in the tree (Qt's own rule).
bool takesPart(QQuickItem *item)
{
    return QQuickItemPrivate::get(item)->isAccessible;
}

bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

// A list keeps the rows of removed entries for reuse, hidden from drawing
// but still visible and in the item tree: they are not there to a reader.
bool keptForReuse(const QQuickItem *item, const QQuickItem *stop = nullptr)
{
    for (const QQuickItem *i = item; i && i != stop; i = i->parentItem()) {
        if (QQuickItemPrivate::get(const_cast<QQuickItem *>(i))->culled)
            return true;
    }
    return false;
}

// A text worth reading: it holds a letter or a digit (not a bullet or a dash
// drawn between figures).
bool readable(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString plain(const QString &text)
{
    return text.contains(QLatin1Char('<')) ? QQuickAccessibleAttached::stripHtml(text) : text;
}

// What the controls among `item`'s children read, whole (a switch's title
// and explanation, a segment's label, a slider's caption and figure); with
// `deep`, also the controls inside children that are not accessible (the
// segments of a picker, read with the line that says why one is off).
void readByControls(QQuickItem *item, bool deep, QStringList &read)
{
    const ReaderLag::OwnQuestions own;
    for (QQuickItem *child : item->childItems()) {
        if (!shown(child))
            continue;
        if (!takesPart(child)) {
            if (deep)
                readByControls(child, deep, read);
            continue;
        }
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (!iface || iface->role() == QAccessible::StaticText)
            continue;
        read << plain(iface->text(QAccessible::Name)).trimmed() << plain(iface->text(QAccessible::Description)).trimmed();
    }
}

// Makes the shown texts under `item` accessible, down to the next item that
// is accessible already (that one answers for what it holds), unless what
// they say is read as part of `heard` (the name and description of the
// nearest accessible ancestor) or is all a control beside them reads (they
// would be heard twice).
void exposeTexts(QQuickItem *item, const QString &heard, QStringList besides = {})
{
    readByControls(item, false, besides);
    std::optional<QStringList> near;
    for (QQuickItem *child : item->childItems()) {
        if (!shown(child))
            continue;
        if (takesPart(child))
            continue;
        if (child->inherits("QQuickText")) {
            const QString text = plain(child->property("text").toString()).trimmed();
            if (!readable(text) || heard.contains(text) || besides.contains(text))
                continue;
            if (!near) {
                near.emplace();
                readByControls(item, true, *near);
            }
            if (!near->contains(text))
                accessibleAttached(child, true);
            continue;
        }
        exposeTexts(child, heard, besides);
    }
}

// What a dialog says besides its question and its controls: its shown
// texts, in the order of its children. A screen reader reads it with the
// dialog's name when the dialog appears.
void dialogTexts(const QQuickItem *item, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!shown(child))
            continue;
        if (child->inherits("QQuickText")) {
            const QString text = AccessibleItems::shownText(child);
            if (AccessibleItems::declaredRole(child) != QAccessible::Heading && readable(text))
                found << text;
            continue;
        }
        // A control answers for what it holds.
        if (takesPart(child))
            continue;
        dialogTexts(child, found);
    }
}

bool isDialog(const QQuickItem *item) { return item->inherits("QQuickPopupItem"); }

// The dialog `item` is in (a popup's own item), if any.
QQuickItem *enclosingDialog(const QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickPopupItem"))
            return p;
    }
    return nullptr;
}

// What a dialog says besides its question, as its popup declares it in
// `accessibleDescription` (the popup makes the item that is the dialog).
QString dialogDescription(const QQuickItem *dialog)
{
    const QObject *popup = dialog->parent();
    return popup ? popup->property("accessibleDescription").toString() : QString();
}

class AccessibleItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::Role role() const override
    {
        const QVariant declared = item()->property("accessibleRole");
        if (declared.isValid() && declared.toInt() != QAccessible::NoRole)
            return QAccessible::Role(declared.toInt());
        const QAccessible::Role base = QAccessibleQuickItem::role();
        // Qt 6.4's AT-SPI bridge drops `checkable`, so an unticked row would
        // read like one that cannot be ticked: a row that can be ticked
        // reads as a check box, which says "not checked" when it is not.
        if (base == QAccessible::ListItem && tickable())
            return QAccessible::CheckBox;
        return base;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleQuickItem::state();
        if (keptForReuse(item()))
            s.invisible = true;
        if (!item()->isEnabled()) {
            s.disabled = true;
            s.focusable = false;
        }
        const QAccessible::Role r = role();
        if (r == QAccessible::RadioButton || r == QAccessible::CheckBox) {
            s.checkable = true;
            const QVariant checked = item()->property("checked");
            if (checked.isValid())
                s.checked = checked.toBool();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // What was handed on to it, or an announcement, reached a reader.
        if (ReaderLag::readerAsks()
            && (t == QAccessible::Description
                || (t == QAccessible::Name && AccessibleItems::declaredRole(item()) == QAccessible::Notification)))
            ScreenReader::toldToReader(item());
        if (t == QAccessible::Description)
            return description(ownDescription());
        const QString base = QAccessibleQuickItem::text(t);
        // A dialog is named by the question it asks: its first heading.
        if (t == QAccessible::Name && base.isEmpty() && isDialog(item()))
            return ScreenReader::headings(item()).value(0);
        if (t == QAccessible::Name && base.isEmpty() && item()->inherits("QQuickText"))
            return plain(item()->property("text").toString()).trimmed();
        // Qt clears the name set in QML on a password field: one declared
        // as `accessibleName` stays.
        if (t == QAccessible::Name && base.isEmpty() && item()->property("accessibleName").isValid())
            return item()->property("accessibleName").toString();
        // A text's characters are what it reads: Qt gives a static text a
        // text interface with none, and a heading no text interface at all.
        if (t == QAccessible::Value && base.isEmpty() && readsText())
            return text(QAccessible::Name);
        return base;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && readsText())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleQuickItem::interface_cast(t);
    }

    QAccessibleInterface *parent() const override
    {
        // Where a control is, a reader asks as it speaks of it (its
        // ancestors, its place); its name, role and states it may look up
        // as each event comes in, long before.
        ReaderLag::asked(item());
        return QAccessibleQuickItem::parent();
    }

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QQuickItem *> items = children();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        if (!iface)
            return -1;
        return int(children().indexOf(qobject_cast<QQuickItem *>(iface->object())));
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleQuickItem::actionNames();
        // The role's own actions and the ones handled in QML overlap.
        names.removeDuplicates();
        if (!isButton())
            return names;
        if (!names.contains(pressAction()))
            names.prepend(pressAction());
        if (item()->property("checkable").toBool() && !names.contains(toggleAction()))
            names.append(toggleAction());
        return names;
    }

    // A click: a checkable button changes and says so (`toggled`), then
    // `clicked`, which is what the screens act on.
    void doAction(const QString &name) override
    {
        // Disabled, it does nothing, whatever a reader asks of it (Qt
        // would run a row's press handler all the same).
        if (!item()->isEnabled())
            return;
        if (!isButton() || (name != pressAction() && name != toggleAction())) {
            QAccessibleQuickItem::doAction(name);
            return;
        }
        QQuickItem *button = item();
        const bool checkable = button->property("checkable").toBool();
        if (name == toggleAction() && !checkable)
            return;
        if (checkable) {
            QMetaObject::invokeMethod(button, "toggle");
            QMetaObject::invokeMethod(button, "toggled");
        }
        QMetaObject::invokeMethod(button, "clicked");
    }

private:
    bool isButton() const { return item()->inherits("QQuickAbstractButton"); }

    QString ownDescription() const
    {
        const QString base = QAccessibleQuickItem::text(QAccessible::Description);
        // Qt describes a field by its placeholder, which a reader says as if
        // it were the field's value: a field says what it declares instead.
        const QVariant placeholder = item()->property("placeholderText");
        if (placeholder.isValid()) {
            const QVariant declared = item()->property("accessibleDescription");
            if (declared.isValid())
                return declared.toString();
            return base == placeholder.toString() ? QString() : base;
        }
        return base.isEmpty() && item()->inherits("QQuickPopupItem") ? dialogDescription(item()) : base;
    }

    // A radio button of a group reads the group's name and what it does:
    // the container declares them, as no control stands for the group.
    QString groupText() const
    {
        for (const QQuickItem *p = item()->parentItem(); p; p = p->parentItem()) {
            const QVariant name = p->property("radioGroupName");
            if (!name.isValid())
                continue;
            const QString what = p->property("radioGroupDescription").toString();
            if (what.isEmpty())
                return name.toString();
            return Localizer::shared().format(QStringLiteral("a11y.figure"), QList<FormatArg>{name.toString(), what});
        }
        return {};
    }

    // A control the keyboard was handed on to when its phase appeared reads
    // the phase's headline first (the result it shows); a button of a
    // dialog with nothing of its own to add reads the dialog's question.
    QString description(const QString &own) const
    {
        QStringList parts{ScreenReader::handedOnWith(item())};
        if (role() == QAccessible::RadioButton)
            parts << groupText();
        // A warning the control always carries may be what was handed on
        // with it too (the note under a button): said once.
        if (!own.isEmpty()) {
            if (!parts.constFirst().contains(own))
                parts << own;
        } else if (QQuickItem *dialog = isButton() ? enclosingDialog(item()) : nullptr) {
            const ReaderLag::OwnQuestions asking;
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dialog))
                parts << iface->text(QAccessible::Name);
        } else if (isDialog(item())) {
            QStringList texts;
            dialogTexts(item(), texts);
            parts << texts.join(QLatin1Char('\n'));
        }
        parts.removeAll(QString());
        return parts.join(QLatin1Char('\n'));
    }
    bool readsText() const { return role() == QAccessible::StaticText || role() == QAccessible::Heading; }

    // Read from the attached object: the state itself asks for the role.
    bool tickable() const
    {
        const QObject *attached = accessibleAttached(item(), false);
        return attached && attached->property("checkable").toBool();
    }

    // A list makes and reuses its rows in any order: they are read as they
    // stand, top to bottom (a group's files under their group). What one row
    // (or the header) holds keeps the order of its layout: a column before
    // the button beside it.
    QList<QQuickItem *> children() const
    {
        expose();
        QList<QQuickItem *> items = childItems();
        const bool isView = item()->inherits("QQuickItemView");
        items.removeIf([this, isView](QQuickItem *i) { return keptForReuse(i, item()) && !(isView && heldRow(i)); });
        if (isView) {
            QQuickItem *view = item();
            auto *content = view->property("contentItem").value<QQuickItem *>();
            auto row = [view, content](QQuickItem *i) {
                while (i->parentItem() && i->parentItem() != content && i->parentItem() != view)
                    i = i->parentItem();
                return i->mapToItem(view, QPointF());
            };
            std::stable_sort(items.begin(), items.end(), [&row](QQuickItem *a, QQuickItem *b) {
                const QPointF pa = row(a);
                const QPointF pb = row(b);
                return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
            });
        }
        return items;
    }

    // A row the list made ahead, out of view (its cache), is one of its
    // rows all the same: a reader counts it, and a row the keys jump to
    // before the list scrolled is no orphan. A row kept only for reuse is not.
    bool heldRow(QQuickItem *row) const
    {
        QQuickItem *view = item();
        if (row->parentItem() != view->property("contentItem").value<QQuickItem *>())
            return false;
        const QPointF middle = row->boundingRect().center() + row->position();
        int index = -1;
        QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, middle.x()),
                                  Q_ARG(qreal, middle.y()));
        QQuickItem *held = nullptr;
        if (index >= 0)
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, held), Q_ARG(int, index));
        return held == row;
    }

    void expose() const
    {
        // A dialog reads its texts in its description: they are not read again.
        const bool dialog = isDialog(item());
        QString heard = dialog ? text(QAccessible::Name) : QAccessibleQuickItem::text(QAccessible::Name);
        heard += QLatin1Char('\n')
                 + (dialog ? text(QAccessible::Description) : QAccessibleQuickItem::text(QAccessible::Description));
        exposeTexts(item(), heard);
    }
};

// The window: texts outside any accessible item are its own children.
class AccessibleWindow : public QAccessibleQuickWindow {
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    int childCount() const override
    {
        expose();
        return QAccessibleQuickWindow::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        expose();
        return QAccessibleQuickWindow::child(index);
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        expose();
        return QAccessibleQuickWindow::indexOfChild(iface);
    }

private:
    void expose() const
    {
        if (auto *window = qobject_cast<QQuickWindow *>(object()))
            exposeTexts(window->contentItem(), QString());
    }
};

// Answers for an object's own class, which Qt asks about before its bases:
// so these stand in for Qt Quick's own, whenever either was installed.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto *window = qobject_cast<QQuickWindow *>(object))
        return new AccessibleWindow(window);
    auto *item = qobject_cast<QQuickItem *>(object);
    // Only items that take part (Qt's own rule: those with the attached
    // accessibility object); a page keeps its own interface, but a popup's
    // own item (a page too) is a dialog whose texts must be read.
    if (!item || !takesPart(item) || (item->inherits("QQuickPage") && !item->inherits("QQuickPopupItem")))
        return nullptr;
    return new AccessibleItem(item);
}

// The handler events went to before ours (none: the platform's bridge).
QAccessible::UpdateHandler g_nextHandler = nullptr;

// Items made since the event loop last ran: a screen being built. What they
// say is read with them when a reader first meets them, so the changes their
// bindings make as they are built are not sent on one by one: a screen of
// many controls would flood a reader, which then drops the events that
// matter (the section said as it opens).
QSet<QObject *> &beingBuilt()
{
    static QSet<QObject *> items;
    return items;
}

void forward(QAccessibleEvent *event)
{
    // The bridge reads what it sends from the tree: telling, not asking.
    const ReaderLag::OwnQuestions own;
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    if (!QAccessible::isActive())
        return;
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *platform = integration->accessibility())
            platform->notifyAccessibilityUpdate(event);
    }
}

} // namespace

bool AccessibleItems::saysNothing(const QAccessibleEvent *event)
{
    auto *item = qobject_cast<QQuickItem *>(event->object());
    if (!item)
        return false;
    const QAccessible::Role role = declaredRole(item);
    if (role != QAccessible::Notification && role != QAccessible::AlertMessage)
        return false;
    switch (event->type()) {
    case QAccessible::ObjectHide:
        // A reader may speak a notification whose showing changes either
        // way; one that hides (a row dropped, words taken back) says nothing.
        return true;
    case QAccessible::ObjectShow:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::StateChanged: {
        // Shown in a window with words, or not heard at all: a row torn down
        // leaves the window first, and by the time a reader asks, it is gone.
        const QQuickWindow *window = item->window();
        bool inWindow = window && item->isVisible();
        for (const QQuickItem *i = item; inWindow && i != window->contentItem(); i = i->parentItem())
            inWindow = i->parentItem() != nullptr;
        return !inWindow || keptForReuse(item) || shownText(item).isEmpty();
    }
    default:
        return false;
    }
}

namespace {

void update(QAccessibleEvent *event)
{
    QObject *object = event->object();
    if (AccessibleItems::saysNothing(event))
        return;
    ReaderLag::toldFocus(event);
    switch (event->type()) {
    case QAccessible::ObjectCreated:
        if (object && beingBuilt().isEmpty())
            QTimer::singleShot(0, [] { beingBuilt().clear(); });
        if (object)
            beingBuilt().insert(object);
        break;
    case QAccessible::ObjectDestroyed:
        beingBuilt().remove(object);
        break;
    case QAccessible::ObjectShow:
        // An item taken out of its parent as its parent is torn down counts
        // as shown again; a reader told so asks a dying item what it says
        // (an announcement heard empty).
        if (const auto *item = qobject_cast<QQuickItem *>(object);
            item && !item->parentItem() && !(item->window() && item == item->window()->contentItem()))
            return;
        break;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::StateChanged:
        if (object && beingBuilt().contains(object))
            return;
        break;
    default:
        break;
    }
    forward(event);
}

} // namespace

void AccessibleItems::install()
{
    ReaderLag::install();
    QAccessible::installFactory(factory);
    static const bool filtering = [] {
        g_nextHandler = QAccessible::installUpdateHandler(update);
        return true;
    }();
    Q_UNUSED(filtering);
}

QAccessible::Role AccessibleItems::declaredRole(const QQuickItem *item)
{
    const QObject *attached = item ? accessibleAttached(const_cast<QQuickItem *>(item), false) : nullptr;
    return attached ? QAccessible::Role(attached->property("role").toInt()) : QAccessible::NoRole;
}

QString AccessibleItems::shownText(const QQuickItem *item)
{
    if (!item)
        return {};
    const QObject *attached = accessibleAttached(const_cast<QQuickItem *>(item), false);
    const QString name = attached ? attached->property("name").toString().trimmed() : QString();
    return name.isEmpty() ? plain(item->property("text").toString()).trimmed() : name;
}

} // namespace Nimbral
