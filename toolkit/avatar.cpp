#include "toolkit/avatar.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace toolkit {

Avatar::Avatar(const QString& name, int diameter, QWidget* parent) : QWidget(parent), name_(name), diameter_(diameter)
{
    setFixedSize(diameter, diameter);
}

void Avatar::setName(const QString& name)
{
    name_ = name;
    update();
}

void Avatar::setColors(std::optional<QColor> fill, std::optional<QColor> letter)
{
    fill_ = fill;
    letter_ = letter;
    update();
}

QString Avatar::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: an accented letter or an emoji is not cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

void Avatar::paintEvent(QPaintEvent*)
{
    const ColorRoles& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_.value_or(c.primaryContainer));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont f = font();
    f.setPixelSize(std::max(8, int(diameter_ * 0.42)));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(letter_.value_or(c.onPrimaryContainer));
    p.drawText(rect(), Qt::AlignCenter, initial());
}

} // namespace toolkit
