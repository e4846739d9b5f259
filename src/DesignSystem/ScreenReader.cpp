#include "ScreenReader.h"

#include "AccessibleItems.h"

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QQuickItem>

namespace Nimbral {

namespace {

// Each control a phase or a result handed the keyboard on to, with it.
QHash<QQuickItem *, QPointer<QQuickItem>> &handedOn()
{
    static QHash<QQuickItem *, QPointer<QQuickItem>> sources;
    return sources;
}

bool isAncestor(const QObject *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

bool isScreenTitle(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("screenTitle");
}

// The shown headings under `item` that come before `stop` (all of them
// without one); false once `stop` was met.
bool collect(const QQuickItem *item, const QQuickItem *stop, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (child == stop)
            return false;
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (AccessibleItems::declaredRole(child) == QAccessible::Heading) {
            const QString text = isScreenTitle(child) ? QString() : AccessibleItems::shownText(child);
            if (!text.isEmpty())
                found << text;
            continue;
        }
        if (!collect(child, stop, found))
            return false;
    }
    return true;
}

// Every shown text under `item`, in the order of its children.
void collectTexts(const QQuickItem *item, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (child->inherits("QQuickText")) {
            const QString text = AccessibleItems::shownText(child);
            if (!text.isEmpty())
                found << text;
            continue;
        }
        collectTexts(child, found);
    }
}

} // namespace

void ScreenReader::selectionChanged(QQuickItem *row)
{
    if (!row || !QAccessible::isActive())
        return;
    QAccessibleEvent event(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void ScreenReader::handOn(QQuickItem *source, QQuickItem *control)
{
    if (!source || !control)
        return;
    QHash<QQuickItem *, QPointer<QQuickItem>> &sources = handedOn();
    if (!sources.contains(control))
        QObject::connect(control, &QObject::destroyed, control, [control] { handedOn().remove(control); });
    sources.insert(control, source);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ScreenReader::letGo(QQuickItem *control)
{
    if (!control || !handedOn().remove(control) || !QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString ScreenReader::handedOnWith(const QQuickItem *control)
{
    const QPointer<QQuickItem> source = handedOn().value(const_cast<QQuickItem *>(control));
    if (!source || !source->isVisible())
        return {};
    QStringList found;
    // A phase holding the control: what heads it before the control.
    if (isAncestor(source, control)) {
        collect(source, control, found);
        return found.join(QLatin1Char('\n'));
    }
    // A result shown beside it: its headings, else all it says.
    collect(source, nullptr, found);
    if (found.isEmpty())
        collectTexts(source, found);
    return found.join(QLatin1Char('\n'));
}

QStringList ScreenReader::headings(const QQuickItem *item)
{
    QStringList found;
    if (item)
        collect(item, nullptr, found);
    return found;
}

} // namespace Nimbral
