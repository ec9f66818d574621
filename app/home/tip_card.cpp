#include "app/home/tip_card.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_row_delegate.h"
#include "app/home/home_router.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace mr = meeting_record;
using toolkit::Theme;

TipCard::TipCard(HomeScreenState* state, QWidget* parent) : QFrame(parent), state_(state)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(HomeRowDelegate::cardMargins().left() + 14, 4 + 8, HomeRowDelegate::cardMargins().left() + 4, 4 + 8);
    row->setSpacing(12);
    // The bulb takes the tip's own colour; the card paints it.
    bulb_ = new QWidget(this);
    bulb_->setFixedSize(22, 22);
    label_ = new toolkit::ElidedLabel({}, 2, this);
    label_->setFont(toolkit::sizedFont(font(), Theme::current().metrics().fontBody));
    chevron_ = new icons::IconView(icons::Icon::ChevronRight, toolkit::GlyphTone::OnSurfaceVariant, 18, this);
    next_ = new toolkit::IconButton(icons::icon(icons::Icon::Close),
                                    state->l10n()->nextTip(), this);
    next_->setIconSize(QSize(18, 18));
    next_->setFixedSize(32, 32);
    row->addWidget(bulb_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    row->addWidget(next_, 0, Qt::AlignVCenter);
    connect(next_, &QToolButton::clicked, this, [this] { state_->nextTip(); });
}

void TipCard::setTip(const Json& tip, qint64 index)
{
    const QString id = mr::text(tip, "id");
    color_ = home_list::tipColor(id);
    route_ = mr::text(tip, "route");
    key_ = QStringLiteral("tip-%1-%2").arg(id).arg(index);
    label_->setText(mr::text(tip, "text"));
    chevron_->setVisible(!route_.isEmpty());
    setCursor(route_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    updateGeometry();
    update();
}

QString TipCard::text() const
{
    return label_->text();
}

void TipCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(HomeRowDelegate::cardMargins().left() + dragX_, 4, -HomeRowDelegate::cardMargins().left() + dragX_, -4), 12, 12);
    p.fillPath(path, toolkit::withAlpha(color_, 0.12));
    icons::paint(&p, icons::Icon::LightBulb, QRectF(bulb_->geometry()).translated(dragX_, 0), color_);
}

void TipCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    pressed_ = true;
    pressedAt_ = event->position().toPoint();
    dragX_ = 0;
}

void TipCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    dragX_ = int(event->position().x()) - pressedAt_.x();
    update();
}

void TipCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    pressed_ = false;
    const int moved = int(event->position().x()) - pressedAt_.x();
    dragX_ = 0;
    update();
    // Swiped far enough either way: the next tip.
    if (std::abs(moved) > width() / 4) {
        state_->nextTip();
        return;
    }
    if (std::abs(moved) <= QApplication::startDragDistance() && !route_.isEmpty())
        state_->homeRouter().routePush(Json{{"route", route_.toStdString()}});
}
