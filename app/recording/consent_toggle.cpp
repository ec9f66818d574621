#include "app/recording/consent_toggle.h"

#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

ConsentToggle::ConsentToggle(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("consent"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize ConsentToggle::sizeHint() const
{
    const QFontMetrics fm(font());
    return {kCircle + fm.horizontalAdvance(text()) + kEnd, std::max(36, fm.height() + 12)};
}

int ConsentToggle::heightForWidth(int width) const
{
    return std::max(36, textRect(width).height() + 12);
}

void ConsentToggle::paintEvent(QPaintEvent*)
{
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int content = std::min(width(), sizeHint().width());
    const int left = (width() - content) / 2 + 8;
    // Laid out from the leading edge: the circle stands on the right in a right-to-left language.
    const auto visual = [this](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    const QRectF circle = QRectF(visual(QRect(left, (height() - 24) / 2, 24, 24))).adjusted(2.5, 2.5, -2.5, -2.5);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
        p.drawEllipse(circle);
        toolkit::glyph(toolkit::Glyph::Check, toolkit::GlyphTone::OnPrimary)
            .paint(&p, circle.adjusted(2, 2, -2, -2).toRect());
    } else {
        p.setPen(QPen(c.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    p.setPen(isChecked() ? c.primary : c.onSurfaceVariant);
    p.drawText(visual(QRect(left + 32, 0, content - kCircle - kEnd + 8, height())),
               Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, text());
}

QRect ConsentToggle::textRect(int width) const
{
    const int room = std::max(1, std::min(width, sizeHint().width()) - kCircle - kEnd);
    return QFontMetrics(font()).boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text());
}
