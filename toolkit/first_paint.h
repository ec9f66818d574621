#pragma once

#include <QCoroTask>

class QWidget;

namespace toolkit {

// Completes once the widget has been painted and that frame has reached the window: true then, false when the
// widget goes first. What a start should not put before its first frame (a bus that may have to be started, a
// keyring) waits for it. A widget that is not shown at the next turn of the event loop, or that is not painted
// within `kFirstPaintFallbackMs` of being shown (a minimised window), completes with true then, so nothing
// behind it waits for good.
QCoro::Task<bool> afterFirstPaint(QWidget* widget);

inline constexpr int kFirstPaintFallbackMs = 1000;

} // namespace toolkit
