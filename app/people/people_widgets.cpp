#include "app/people/people_widgets.h"

#include "toolkit/theme.h"

#include <QLayoutItem>
#include <QPainter>
#include <QWidget>
#include <QVBoxLayout>

namespace people_widgets {

namespace {

constexpr int kIconPixels = 64;

QPixmap disc(double fill)
{
    QPixmap pixmap(kIconPixels, kIconPixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toolkit::withAlpha(toolkit::Theme::current().colors().primary, fill));
    p.drawEllipse(QRectF(0, 0, kIconPixels, kIconPixels));
    return pixmap;
}

} // namespace

QIcon letterIcon(const QString& letter, double fill)
{
    QPixmap pixmap = disc(fill);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setPixelSize(kIconPixels / 2);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(toolkit::Theme::current().colors().primary);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

QIcon tintedIcon(const QIcon& icon, double fill)
{
    QPixmap pixmap = disc(fill);
    QPainter p(&pixmap);
    const int inset = kIconPixels / 6;
    icon.paint(&p, pixmap.rect().adjusted(inset, inset, -inset, -inset));
    return QIcon(pixmap);
}

QIcon ringIcon()
{
    QPixmap pixmap(kIconPixels, kIconPixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int stroke = kIconPixels / 12;
    p.setPen(QPen(toolkit::Theme::current().colors().primary, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(pixmap.rect()).adjusted(stroke * 1.5, stroke * 1.5, -stroke * 1.5, -stroke * 1.5));
    return QIcon(pixmap);
}

void clear(QVBoxLayout* column)
{
    while (QLayoutItem* item = column->takeAt(0)) {
        // Later, not now: the click that led here may still be running in one of them.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item->layout();
        delete item;
    }
}

} // namespace people_widgets
