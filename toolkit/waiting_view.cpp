#include "toolkit/waiting_view.h"

#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"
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
    column->addStretch(1);
}

void WaitingView::setError(const std::optional<QString>& text)
{
    ring_->setVisible(!text);
    error_->setVisible(text.has_value());
    error_->setText(text.value_or(QString()));
}

QString WaitingView::text() const
{
    return error_->text();
}

} // namespace toolkit
