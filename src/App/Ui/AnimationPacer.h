#pragma once

#include <QAnimationDriver>
#include <QBasicTimer>

namespace Nimbral {

// Advances the app's animations every frame while one of its windows can be
// seen, and only twice a second while none can (all hidden, minimised or
// covered): values still reach their ends, the app stays idle. Qt's own
// render loops replace it with theirs where they drive animations from the
// display (OpenGL); the software renderer leaves it in place.
class AnimationPacer : public QAnimationDriver {
    Q_OBJECT

public:
    static constexpr int frameMs = 16;
    static constexpr int unseenMs = 500;

    explicit AnimationPacer(QObject *parent = nullptr);
    ~AnimationPacer() override;

    // Whether any top-level window is shown, exposed and not known unseen.
    static bool anyWindowSeen();
    // Tells the installed pacer that a window may have been seen or hidden.
    static void windowsChanged();

    int interval() const { return m_interval; }
    // Picks the interval for the windows as they are now.
    void pace();

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_interval = frameMs;
};

} // namespace Nimbral
