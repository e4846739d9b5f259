#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// Easing for values that change while they are watched (rings, bars, rolling
// figures, level colours): the usual curve held in steps of a fixed length,
// so a transition draws one frame per step however fast the display
// refreshes — all a monitor that samples every two seconds needs. Steps are
// counted from each animation's start, so the animations one sample starts
// together step together and share their frames.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int stepMs = 50;
    static constexpr int maxSteps = 24;

    // `type` is InOutQuad or OutCubic (anything else eases as InOutQuad).
    Q_INVOKABLE static QEasingCurve stepped(int type, int durationMs);
    static int stepsFor(int durationMs);
};

} // namespace Nimbral
