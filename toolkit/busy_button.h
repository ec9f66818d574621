#pragma once

class QAbstractButton;

namespace toolkit {

// While busy, a small spinning ring stands in the button's place of its icon (an action whose work runs: a
// document being made); idle, the icon is back. The button keeps its size, its tooltip and its enabled state.
void showBusy(QAbstractButton* button, bool busy);

} // namespace toolkit
