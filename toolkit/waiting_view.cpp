#include "toolkit/waiting_view.h"

#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/theme.h"

#include <QVBoxLayout>

namespace toolkit {

WaitingView::WaitingView(QWidget* parent) : QWidget(parent)
{
    const Metrics& m = Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapXxl);
    column->addStretch(1);
    ring_ = new ProgressRing(m.iconSize + m.gapM, 3);
    column->addWidget(ring_, 0, Qt::AlignHCenter);
    error_ = makeLabel({}, TextStyle::Body, TextTone::Muted);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    buttons_ = column;
    column->addStretch(1);
}

void WaitingView::setError(const std::optional<QString>& text, bool spinning)
{
    ring_->setVisible(!text || spinning);
    error_->setVisible(text.has_value());
    error_->setText(text.value_or(QString()));
    if (retry_)
        retry_->setVisible(text.has_value());
}

void WaitingView::offerRetry(const QString& label)
{
    if (retry_)
        return;
    retry_ = new Button(Button::Variant::Text, label);
    retry_->setObjectName(QStringLiteral("retry"));
    retry_->setVisible(error_->isVisible());
    buttons_->insertWidget(buttons_->indexOf(error_) + 1, retry_, 0, Qt::AlignHCenter);
    connect(retry_, &QPushButton::clicked, this, &WaitingView::retryRequested);
    // Pulling asks only while there is a failure to retry; a load under way is not started twice.
    auto* pull = new PullToRefresh(static_cast<QWidget*>(this));
    connect(pull, &PullToRefresh::refreshRequested, this, [this] {
        if (error_->isVisible())
            emit retryRequested();
    });
}

QString WaitingView::text() const
{
    return error_->text();
}

} // namespace toolkit
