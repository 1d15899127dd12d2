#pragma once

#include <QAbstractAnimation>
#include <cmath>

// Animations stepped by hand, so a test checks positions along an easing curve without racing the
// clock.
namespace AnimationSteps {

// Sets `animation` to `fraction` (0 to 1) of its duration at once. Nothing else moves it until the
// event loop runs again; at 1 it ends as it would by itself (finished is emitted).
inline void stepTo(QAbstractAnimation& animation, double fraction)
{
    animation.setCurrentTime(static_cast<int>(std::lround(animation.duration() * fraction)));
}

} // namespace AnimationSteps
