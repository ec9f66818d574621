#pragma once

#include "toolkit/theme.h"

#include <QCoroTask>
#include <QObject>

class QWidget;

namespace toolkit {

class ColorSchemePortal;

// Keeps the application's theme in step with the desktop: light until the settings portal says dark,
// and every later change of the desktop's preference. A change cross-fades the shown windows.
class ThemeController final : public QObject
{
    Q_OBJECT
public:
    explicit ThemeController(QColor seed = QColor::fromRgb(Theme::kSeed), QObject* parent = nullptr);

    // Applies the light theme at once, then the desktop's preference once the portal has answered (light
    // when it cannot), and follows its changes from then on. With `paintedFirst`, the portal is asked only after
    // that widget's first paint: the session bus may have to be started first. Completes after the answer.
    QCoro::Task<> start(QWidget* paintedFirst = nullptr);

    const Theme& theme() const { return theme_; }
    bool dark() const { return theme_.dark(); }
    // Applies the light or dark theme of the seed colour; nothing happens when it is already applied.
    void setDark(bool dark);

signals:
    void themeChanged(bool dark);

private:
    void apply(bool animate);

    Theme theme_;
    ColorSchemePortal* portal_ = nullptr;
    bool applied_ = false;
};

} // namespace toolkit
