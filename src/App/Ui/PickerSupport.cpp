/*
 * A QML singleton, made once per engine and keeping that engine. available answers whether Qt
 * Quick's non-native file and folder dialogs compile in that engine, and stores the first answer
 * so later calls return it without compiling again. A test can set a probe source that is compiled
 * instead. fitLook walks a window's item tree for folder breadcrumb bars and paints their
 * backgrounds in the theme's Base colour, the colour of a field.
 */
#include "PickerSupport.h"

#include "Theme.h"

#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

namespace Nimbral {

namespace {
// Empty: the pickers' own files are compiled, as Qt loads them on open.
QByteArray &probeStorage()
{
    // Shared by every instance. It must be set before the first available call, because that
    // answer is kept.
    static QByteArray source;
    return source;
}
} // namespace

PickerSupport::PickerSupport(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine) {}

PickerSupport *PickerSupport::create(QQmlEngine *engine, QJSEngine *) { return new PickerSupport(engine); }

QByteArray PickerSupport::probeSource() { return probeStorage(); }
void PickerSupport::setProbeSource(const QByteArray &source) { probeStorage() = source; }

namespace {
void findPathBars(QQuickItem *item, QList<QQuickItem *> &found)
{
    // Matched by class name, so no header for that type is needed.
    if (item->inherits("QQuickFolderBreadcrumbBar"))
        found.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        findPathBars(child, found);
}
} // namespace

void PickerSupport::fitLook(QQuickWindow *window)
{
    if (!window)
        return;
    QList<QQuickItem *> bars;
    findPathBars(window->contentItem(), bars);
    const QColor field = Theme::controlPalette(Theme::current()).color(QPalette::Base);
    for (QQuickItem *bar : std::as_const(bars)) {
        // A bar without a background item is left as it is.
        if (auto *background = bar->property("background").value<QQuickItem *>())
            background->setProperty("color", field);
    }
}

bool PickerSupport::available()
{
    if (m_available)
        return *m_available;
    // With no engine the answer is false and is not stored, so a later call checks again.
    if (!m_engine)
        return false;
    QStringList errors;
    const auto compiles = [&errors](QQmlComponent &probe) {
        if (!probe.isReady())
            errors.append(probe.errorString());
        return probe.isReady();
    };
    if (!probeSource().isEmpty()) {
        QQmlComponent probe(m_engine);
        // The qrc URL gives the probe a location, which relative imports and error messages refer
        // to.
        probe.setData(probeSource(), QUrl(QStringLiteral("qrc:/Nimbral/PickerProbe.qml")));
        m_available = compiles(probe);
    } else {
        // The files the non-native pickers are made from, with all they
        // import; resources compile at once, so the answer is there now.
        const QString base = QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/");
        QQmlComponent files(m_engine, QUrl(base + QStringLiteral("FileDialog.qml")));
        QQmlComponent folders(m_engine, QUrl(base + QStringLiteral("FolderDialog.qml")));
        // && stops at the first failure: the folder dialog is not compiled when the file dialog
        // fails, so errors names only that one.
        m_available = compiles(files) && compiles(folders);
    }
    // Logged at most once per instance, since the answer is kept after this.
    if (!*m_available)
        qInfo("file pickers unavailable: %s", qPrintable(errors.join(QLatin1Char('\n'))));
    return *m_available;
}

} // namespace Nimbral
