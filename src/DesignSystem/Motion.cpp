#include "Motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Nimbral {

namespace {

// Holds each step from its start, so the first step shows at once and the
// last one is the end value.
template <QEasingCurve::Type Type, int Steps> qreal stepped(qreal progress)
{
    static const QEasingCurve curve(Type);
    return curve.valueForProgress(std::ceil(progress * Steps) / Steps);
}

// Easing functions are plain function pointers: one per curve and count.
template <QEasingCurve::Type Type, int... Counts>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(Counts)> table(std::integer_sequence<int, Counts...>)
{
    return {&stepped<Type, Counts + 1>...};
}

constexpr auto inOutQuad = table<QEasingCurve::InOutQuad>(std::make_integer_sequence<int, Motion::maxSteps>{});
constexpr auto outCubic = table<QEasingCurve::OutCubic>(std::make_integer_sequence<int, Motion::maxSteps>{});

} // namespace

int Motion::stepsFor(int durationMs)
{
    return std::clamp((durationMs + stepMs / 2) / stepMs, 1, maxSteps);
}

QEasingCurve Motion::stepped(int type, int durationMs)
{
    const auto &functions = type == QEasingCurve::OutCubic ? outCubic : inOutQuad;
    QEasingCurve curve;
    curve.setCustomType(functions[std::size_t(stepsFor(durationMs) - 1)]);
    return curve;
}

} // namespace Nimbral
