#include "app/home/float_disc.h"

#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>

FloatDisc::FloatDisc(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setFixedSize(52, 52);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
}

void FloatDisc::paintEvent(QPaintEvent*)
{
    const auto& c = toolkit::Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(toolkit::withAlpha(c.shadow, 0.18));
    p.drawEllipse(disc.translated(0, 1.5));
    p.setBrush(c.surfaceContainerHigh);
    p.drawEllipse(disc);
}
