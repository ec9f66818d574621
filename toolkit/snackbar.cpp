#include "toolkit/snackbar.h"

#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QHBoxLayout>

namespace toolkit {

namespace {

constexpr int kMinHeight = 48;

} // namespace

Snackbar::Snackbar(const SnackbarSpec& spec, QWidget* window)
    : QFrame(window), label_(new ElidedLabel(spec.text, spec.maxLines, this))
{
    const Metrics& m = Theme::current().metrics();
    setObjectName(QStringLiteral("toolkitSnackbar"));
    setMinimumHeight(kMinHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m.gapL, m.gapXs + 2, spec.actionText.isEmpty() ? m.gapL : m.gapS, m.gapXs + 2);
    row->setSpacing(m.gapS);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    if (!spec.actionText.isEmpty()) {
        action_ = new Button(Button::Variant::Text, spec.actionText, this);
        row->addWidget(action_, 0, Qt::AlignVCenter);
        connect(action_, &QPushButton::clicked, this, &Snackbar::actionPressed);
    }
}

QString Snackbar::text() const
{
    return label_->text();
}

Snackbars::Snackbars(QWidget* window) : window_(window)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Snackbars::hideCurrent);
}

Snackbars::~Snackbars()
{
    delete current_;
}

void Snackbars::show(SnackbarSpec spec)
{
    queue_.push_back(std::move(spec));
    if (!current_)
        showNext();
}

void Snackbars::hideCurrent()
{
    timer_.stop();
    if (!current_)
        return;
    Snackbar* leaving = current_;
    current_ = nullptr;
    const QString text = leaving->text();
    leaving->hide();
    leaving->deleteLater(); // it may be going from inside its own action
    emit hidden(text);
    showNext();
}

void Snackbars::clear()
{
    queue_.clear();
    hideCurrent();
}

void Snackbars::showNext()
{
    if (current_ || queue_.empty())
        return;
    currentSpec_ = std::move(queue_.front());
    queue_.pop_front();
    current_ = new Snackbar(currentSpec_, window_);
    connect(current_, &Snackbar::actionPressed, this, [this] {
        auto action = currentSpec_.onAction;
        hideCurrent();
        if (action)
            action();
    });
    place();
    current_->show();
    current_->raise();
    timer_.start(timings().snackbarDuration(currentSpec_.durationMs));
    emit shown(current_->text());
}

void Snackbars::raise()
{
    if (current_)
        current_->raise();
}

void Snackbars::place()
{
    if (!current_)
        return;
    const Metrics& m = Theme::current().metrics();
    const int w = std::min(window_->width() - 2 * m.gapL, m.snackbarMaxWidth);
    const int h = std::max(kMinHeight, current_->heightForWidth(w));
    // Above an open bottom sheet, so its own controls (a field, the button that sends it) stay in sight.
    int floor = window_->height();
    for (const BottomSheet* sheet : window_->findChildren<BottomSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!sheet->isClosing())
            floor = std::min(floor, sheet->panel()->geometry().top());
    }
    current_->setGeometry((window_->width() - w) / 2, std::max(m.gapL, floor - h - m.gapL), w, h);
}

} // namespace toolkit
