#include "AppShell.h"
#include "AppState.h"
#include "Models/AppSection.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <QtCore/private/qhooks_p.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Every object the GUI thread creates while it is armed, through Qt's own
// object hooks (the ones debuggers use), so that throw-away objects nobody
// holds on to are counted too.
class CreationRecorder {
public:
    CreationRecorder()
    {
        s_self = this;
        m_previousAdd = qtHookData[QHooks::AddQObject];
        m_previousRemove = qtHookData[QHooks::RemoveQObject];
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~CreationRecorder()
    {
        qtHookData[QHooks::AddQObject] = m_previousAdd;
        qtHookData[QHooks::RemoveQObject] = m_previousRemove;
        s_self = nullptr;
    }

    void restart()
    {
        std::lock_guard lock(m_mutex);
        m_created.clear();
    }

    // Objects created since the last restart and still alive, of that class.
    QList<QPointer<QObject>> createdOf(const QMetaObject *type)
    {
        std::lock_guard lock(m_mutex);
        QList<QPointer<QObject>> found;
        for (QObject *object : std::as_const(m_created)) {
            if (object->metaObject()->inherits(type))
                found.append(object);
        }
        return found;
    }

private:
    static void added(QObject *object)
    {
        // Workers' objects are never view models, and may still be under
        // construction when the GUI thread looks.
        if (s_self && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            std::lock_guard lock(s_self->m_mutex);
            s_self->m_created.insert(object);
        }
    }
    static void removed(QObject *object)
    {
        if (s_self) {
            std::lock_guard lock(s_self->m_mutex);
            s_self->m_created.remove(object);
        }
    }

    static inline CreationRecorder *s_self = nullptr;
    quintptr m_previousAdd = 0;
    quintptr m_previousRemove = 0;
    std::mutex m_mutex;
    QSet<QObject *> m_created;
};

QQuickItem *detailOf(QQuickWindow *window)
{
    return findNamed(window->contentItem(), QStringLiteral("detail"));
}

TEST(ScreenLifetimeTest, EachVisitMakesOneViewModelAndLeavingFreesIt)
{
    WarningCollector warnings;
    AppShell &shell = AppShell::instance();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Nimbral/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_TRUE(window);
    shell.setMainWindow(window);
    QQuickItem *detail = detailOf(window);
    ASSERT_TRUE(detail);

    // Start elsewhere, so the first section below is a real visit.
    shell.state().setSection(AppSection::help);
    QCoreApplication::processEvents();

    CreationRecorder recorder;
    QList<QPointer<QObject>> previous;
    QString previousSection;
    // Every section twice, so a second visit is counted like the first.
    for (int round = 0; round < 2; ++round) {
        for (AppSection section : allAppSections()) {
            const QString id = toString(section);
            recorder.restart();
            shell.state().setSection(section);
            QCoreApplication::processEvents();

            auto *screen = detail->property("item").value<QObject *>();
            ASSERT_TRUE(screen) << id.toStdString();
            auto *vm = screen->property("vm").value<QObject *>();
            const QList<QPointer<QObject>> made = vm ? recorder.createdOf(vm->metaObject()) : QList<QPointer<QObject>>();
            if (vm) {
                EXPECT_EQ(made.size(), 1) << id.toStdString() << ": view models of class "
                                          << vm->metaObject()->className() << " made by one visit";
            }

            // The screen left before this one is gone with its view model.
            const bool freed = waitUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return std::all_of(previous.cbegin(), previous.cend(),
                                       [](const QPointer<QObject> &object) { return object.isNull(); });
                },
                5000);
            EXPECT_TRUE(freed) << previousSection.toStdString() << ": a view model outlived its screen";
            previous = made;
            previousSection = id;
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    // The shell lives for the whole program: leave it as the next test expects.
    shell.state().setSection(AppSection::dashboard);
    shell.windowVisibilityChanged(false);
}

} // namespace
} // namespace Nimbral
