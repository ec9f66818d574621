#include "app/home/sign_in_nudge_card.h"

#include "app/home/home_row_delegate.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::Theme;

SignInNudgeCard::SignInNudgeCard(HomeScreenState* state, QWidget* parent) : QFrame(parent), state_(state)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(HomeRowDelegate::cardMargins().left() + 14, 4 + 12, HomeRowDelegate::cardMargins().left() + 4, 4 + 12);
    row->setSpacing(12);
    row->addWidget(new icons::IconView(icons::Icon::Shield, toolkit::GlyphTone::Primary, 26, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(toolkit::makeLabel(state->l10n()->keepMeetingsSafeTitle(), toolkit::TextStyle::TitleSmall));
    texts->addWidget(toolkit::makeLabel(state->l10n()->keepMeetingsSafeBody(), toolkit::TextStyle::Body,
                                        toolkit::TextTone::Muted));
    row->addLayout(texts, 1);
    close_ = new toolkit::IconButton(icons::icon(icons::Icon::Close), state->l10n()->dismiss(), this);
    close_->setIconSize(QSize(18, 18));
    close_->setFixedSize(32, 32);
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, [this] { state_->dismissSignInNudge(); });
}

void SignInNudgeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(HomeRowDelegate::cardMargins().left(), 4, -HomeRowDelegate::cardMargins().left(), -4), 12, 12);
    p.fillPath(path, toolkit::withAlpha(Theme::current().colors().primary, 0.08));
}

void SignInNudgeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detach(state_->signInFromNudge());
}
