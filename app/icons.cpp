#include "icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace icons {

namespace {

QString path(Icon which)
{
    switch (which) {
    case Icon::CloudOff:
        return QStringLiteral(":/assets/icons/cloud-off.svg");
    case Icon::Mail:
        return QStringLiteral(":/assets/icons/mail.svg");
    case Icon::Pin:
        return QStringLiteral(":/assets/icons/pin.svg");
    case Icon::Lock:
        return QStringLiteral(":/assets/icons/lock.svg");
    case Icon::Shield:
        return QStringLiteral(":/assets/icons/shield.svg");
    case Icon::DeleteForever:
        return QStringLiteral(":/assets/icons/delete-forever.svg");
    case Icon::PersonRemove:
        break;
    }
    return QStringLiteral(":/assets/icons/person-remove.svg");
}

QPixmap render(const QString& file, int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size * dpr, size * dpr));
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

QIcon icon(Icon which, toolkit::GlyphTone tone)
{
    return toolkit::svgIcon(path(which), tone);
}

IconView::IconView(Icon which, toolkit::GlyphTone tone, int size, QWidget* parent)
    : QWidget(parent), which_(which), icon_(icon(which, tone))
{
    setFixedSize(size, size);
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    icon_.paint(&painter, rect());
}

QPixmap logo(int size, qreal devicePixelRatio)
{
    return render(QStringLiteral(":/assets/logo.svg"), size, devicePixelRatio);
}

QPixmap googleMark(int size, qreal devicePixelRatio)
{
    return render(QStringLiteral(":/assets/google_g.svg"), size, devicePixelRatio);
}

} // namespace icons
