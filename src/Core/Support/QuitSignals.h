#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// A session that ends (a logout's SIGTERM), a terminal closed (SIGHUP) or
// Ctrl-C (SIGINT) quits the app through its own shutdown path, never
// halfway through a step: the handler only writes to a pipe, and `onQuit`
// runs from the event loop that reads it. The same signal a second time
// ends the app at once.
namespace Nimbral {

class QuitSignals final : public QObject {
public:
    explicit QuitSignals(std::function<void()> onQuit, QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;
    // Whether the handlers are in place (a pipe could be had).
    bool installed() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onQuit;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Nimbral
