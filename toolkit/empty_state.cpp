/*
 * Stacks an icon, a title and a body text in a centred column, with added widgets below them. Each
 * label stays hidden until its setter gets something to show.
 */
#include "toolkit/empty_state.h"

#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace toolkit {

EmptyState::EmptyState(QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), icon_(new QLabel(this)),
      title_(makeLabel({}, TextStyle::TitleMedium, TextTone::Normal, this)),
      body_(makeLabel({}, TextStyle::Body, TextTone::Muted, this))
{
    const Metrics& m = Theme::current().metrics();
    column_->setContentsMargins(m.gapXxl, m.gapXxl * 2, m.gapXxl, m.gapXxl);
    column_->setSpacing(m.gapM);
    column_->addStretch(1);
    for (QLabel* label : {icon_, title_, body_}) {
        label->setAlignment(Qt::AlignHCenter);
        column_->addWidget(label);
    }
    // Spare height splits 1 to 2, so 300 pixels leave about 100 above the content and 200 below.
    column_->addStretch(2);
    icon_->hide();
    title_->hide();
    body_->hide();
}

void EmptyState::setIcon(const QIcon& icon, int size)
{
    icon_->setPixmap(icon.pixmap(QSize(size, size), devicePixelRatioF()));
    icon_->setVisible(!icon.isNull());
}

void EmptyState::setTitle(const QString& title)
{
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

void EmptyState::setBody(const QString& body)
{
    body_->setText(body);
    body_->setVisible(!body.isEmpty());
}

void EmptyState::addWidget(QWidget* widget)
{
    // The bottom stretch stays last: with five items at first, the widget goes in at index 4, just
    // below the body.
    column_->insertWidget(column_->count() - 1, widget, 0, Qt::AlignHCenter);
}

} // namespace toolkit
