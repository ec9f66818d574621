#include "toolkit/style.h"

#include "toolkit/theme.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace toolkit {

namespace {

void drawChevron(QPainter* painter, const QRectF& r, QStyle::PrimitiveElement direction, const QColor& color)
{
    const double s = std::min(r.width(), r.height()) * 0.22;
    const QPointF c = r.center();
    QPainterPath path;
    switch (direction) {
    case QStyle::PE_IndicatorArrowUp:
        path.moveTo(c.x() - s * 1.4, c.y() + s * 0.7);
        path.lineTo(c.x(), c.y() - s * 0.7);
        path.lineTo(c.x() + s * 1.4, c.y() + s * 0.7);
        break;
    case QStyle::PE_IndicatorArrowLeft:
        path.moveTo(c.x() + s * 0.7, c.y() - s * 1.4);
        path.lineTo(c.x() - s * 0.7, c.y());
        path.lineTo(c.x() + s * 0.7, c.y() + s * 1.4);
        break;
    case QStyle::PE_IndicatorArrowRight:
        path.moveTo(c.x() - s * 0.7, c.y() - s * 1.4);
        path.lineTo(c.x() + s * 0.7, c.y());
        path.lineTo(c.x() - s * 0.7, c.y() + s * 1.4);
        break;
    default:
        path.moveTo(c.x() - s * 1.4, c.y() - s * 0.7);
        path.lineTo(c.x(), c.y() + s * 0.7);
        path.lineTo(c.x() + s * 1.4, c.y() - s * 0.7);
        break;
    }
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace

Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    const ColorRoles& colors = Theme::current().colors();
    const bool enabled = option->state & State_Enabled;
    QColor disabled = colors.onSurface;
    disabled.setAlphaF(0.38f);
    switch (element) {
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        const bool on = option->state & (State_On | State_NoChange);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? colors.primary : disabled);
            painter->drawRoundedRect(box, 3, 3);
            painter->setPen(QPen(enabled ? colors.onPrimary : colors.surface, 2, Qt::SolidLine, Qt::RoundCap,
                                 Qt::RoundJoin));
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                                  QPointF(box.right() - box.width() * 0.25, box.center().y()));
            } else {
                QPainterPath tick;
                tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            painter->setPen(QPen(enabled ? colors.onSurfaceVariant : disabled, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
        const bool on = option->state & State_On;
        const QColor color = !enabled ? disabled : on ? colors.primary : colors.onSurfaceVariant;
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            const double inset = ring.width() * 0.25;
            painter->drawEllipse(ring.adjusted(inset, inset, -inset, -inset));
        }
        painter->restore();
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawChevron(painter, option->rect, element, enabled ? colors.onSurfaceVariant : disabled);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 18;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 20;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 12;
    case PM_SmallIconSize:
        return 20;
    case PM_ToolBarIconSize:
    case PM_ButtonIconSize:
        return 20;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int Style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                     QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_DialogButtonLayout:
        return QDialogButtonBox::GnomeLayout;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace toolkit
