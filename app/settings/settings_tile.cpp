#include "app/settings/settings_tile.h"

#include "app/settings/settings_screen.h"
#include "app/common/icons.h"
#include "toolkit/controls.h"
#include "toolkit/switch.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SettingsTile::SettingsTile(QWidget* leading, End end, QWidget* parent) : QWidget(parent), leading_(leading)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(m.gapL, m.gapM, m.gapM, m.gapM);
    row_->setSpacing(m.gapL);
    row_->addWidget(leading_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = toolkit::makeLabel({}, toolkit::TextStyle::TitleSmall);
    title_->setWordWrap(true);
    subtitle_ = toolkit::makeLabel({}, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);
    if (end == End::Chevron)
        row_->addWidget(settings_screen::tileIcon(icons::icon(icons::Icon::ChevronRight)), 0, Qt::AlignVCenter);
    if (end == End::Switch) {
        switch_ = new toolkit::Switch(this);
        row_->addWidget(switch_, 0, Qt::AlignVCenter);
    }
}

void SettingsTile::setTexts(const QString& title, const QString& subtitle)
{
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString SettingsTile::title() const
{
    return title_->text();
}

QString SettingsTile::subtitle() const
{
    return subtitle_->text();
}

void SettingsTile::setLeading(QWidget* leading)
{
    // The layout hands back the old widget's item, which is no longer its own.
    delete row_->replaceWidget(leading_, leading);
    delete leading_;
    leading_ = leading;
    // Shown now, not at the next turn of the event loop: a redraw of the tile never shows it without its avatar.
    leading_->setVisible(!isHidden());
}

void SettingsTile::setTrailing(QWidget* widget)
{
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (switch_)
        switch_->click();
    else
        emit clicked();
}

bool SettingsTile::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovered_ = event->type() == QEvent::HoverEnter;
        update();
    }
    return QWidget::event(event);
}

void SettingsTile::paintEvent(QPaintEvent*)
{
    if (!hovered_)
        return;
    QPainter p(this);
    p.fillRect(rect(), toolkit::withAlpha(toolkit::Theme::current().colors().onSurface, 0.05));
}
