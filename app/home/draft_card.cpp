#include "app/home/draft_card.h"

#include "app/home/home_row_delegate.h"
#include "app/home/home_widgets.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

DraftCard::DraftCard(DraftTile* tile, QWidget* parent) : QWidget(parent), tile_(tile)
{
    const QMargins card = HomeRowDelegate::cardMargins();
    auto* layout = new QHBoxLayout(this);
    // The tile keeps a margin of its own; its badge lines up with the meeting rows' badges.
    layout->setContentsMargins(card.left() - 4, card.top() + 6, card.left() - 4, card.top() + 6);
    layout->addWidget(tile);
}

void DraftCard::paintEvent(QPaintEvent*)
{
    const QMargins card = HomeRowDelegate::cardMargins();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(card.left() + 0.5, card.top() + 0.5, -card.left() - 0.5, -card.top() - 0.5),
                        12, 12);
    p.fillPath(path, toolkit::Theme::current().colors().surfaceContainerLow);
}
