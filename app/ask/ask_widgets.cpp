#include "app/ask/ask_widgets.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

TapCard::TapCard(const QIcon& icon, IconAt at, QWidget* parent) : QAbstractButton(parent)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m.gapM, m.gapM, m.gapM, m.gapM);
    row->setSpacing(m.gapM);
    auto* glyph = new QLabel(this);
    glyph->setObjectName(QStringLiteral("cardIcon"));
    glyph->setPixmap(icon.pixmap(QSize(m.iconSize - 4, m.iconSize - 4), devicePixelRatioF()));
    glyph->setAlignment(Qt::AlignTop);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines_ = new QVBoxLayout;
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(m.gapXs);
    if (at == IconAt::Start)
        row->addWidget(glyph, 0, Qt::AlignTop);
    row->addLayout(lines_, 1);
    if (at == IconAt::End)
        row->addWidget(glyph, 0, Qt::AlignTop);
}

void TapCard::addLine(QWidget* line)
{
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines_->addWidget(line);
}

QSize TapCard::sizeHint() const
{
    return layout()->sizeHint();
}

QSize TapCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

int TapCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

bool TapCard::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        hovered_ = e->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(e);
}

void TapCard::paintEvent(QPaintEvent*)
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.metrics().radiusM, theme.metrics().radiusM);
    p.fillPath(shape, theme.colors().surfaceContainerLow);
    if (hovered_ || isDown() || hasFocus())
        p.fillPath(shape, toolkit::withAlpha(theme.colors().onSurface, isDown() ? 0.1 : 0.05));
    p.setPen(QPen(theme.colors().outlineVariant, 1));
    p.drawPath(shape);
}
