#include "toolkit/theme_controller.h"

#include "toolkit/color_scheme_portal.h"
#include "toolkit/first_paint.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace toolkit {

namespace {

// A picture of a window as it looked before the theme changed, fading out over the window.
class Crossfade final : public QWidget
{
public:
    Crossfade(QWidget* window, int durationMs) : QWidget(window), picture_(window->grab())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(durationMs);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

constexpr int kThemeChangeMs = 200;

} // namespace

ThemeController::ThemeController(QColor seed, QObject* parent) : QObject(parent), theme_(seed, false)
{
}

QCoro::Task<> ThemeController::start(QWidget* paintedFirst)
{
    if (!applied_)
        apply(false);
    QPointer self(this);
    if (paintedFirst) {
        co_await afterFirstPaint(paintedFirst);
        if (!self)
            co_return;
    }
    // Reaching the portal connects to the session bus, which may have to be started first.
    if (!portal_) {
        portal_ = new ColorSchemePortal(this);
        connect(portal_, &ColorSchemePortal::changed, this,
                [this](int scheme) { setDark(scheme == ColorSchemePortal::kDark); });
    }
    const std::optional<int> scheme = co_await portal_->read();
    if (!self)
        co_return;
    setDark(scheme == ColorSchemePortal::kDark);
}

void ThemeController::setDark(bool dark)
{
    if (applied_ && dark == theme_.dark())
        return;
    theme_ = Theme(theme_.seed(), dark);
    apply(true);
    emit themeChanged(dark);
}

void ThemeController::apply(bool animate)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const int fadeMs = timings().animationMs(kThemeChangeMs);
    if (animate && fadeMs > 0) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->isMinimized() && window->windowType() != Qt::ToolTip)
                new Crossfade(window, fadeMs);
        }
    }
    theme_.apply(*app);
    applied_ = true;
}

} // namespace toolkit
