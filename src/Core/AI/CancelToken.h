#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace Nimbral {

// Emits `cancelled` once when its token is cancelled.
class CancelNotifier : public QObject {
    Q_OBJECT
signals:
    void cancelled();
};

// Our own cancel flag for one piece of AI work. Copies share the flag.
// Cancelling aborts whatever is connected to the notifier (a provider
// connects its network reply), and the provider reports `cancelled`; a
// network time-out is never taken for a cancel. Used on the main thread.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Connect to its `cancelled` signal to learn of a cancel.
    const CancelNotifier *notifier() const;

private:
    struct State {
        std::atomic<bool> cancelled{false};
        CancelNotifier notifier;
    };
    std::shared_ptr<State> d;
};

} // namespace Nimbral
