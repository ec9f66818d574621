#include "toolkit/sheet_row.h"

#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace toolkit {

SheetRow::SheetRow(const QIcon& icon, const QString& title, const QString& subtitle, const QVariant& value,
                   QWidget* parent)
    : QAbstractButton(parent), subtitle_(subtitle), value_(value)
{
    setIcon(icon);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // A row with a subtitle is as tall as its wrapped subtitle needs at the width it gets.
    QSizePolicy policy(QSizePolicy::Expanding, subtitle.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(!subtitle.isEmpty());
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] { Layer::closeWith(this, value_); });
}

QSize SheetRow::sizeHint() const
{
    const Metrics& m = Theme::current().metrics();
    return {320, subtitle_.isEmpty() ? m.sheetRowHeight : heightForWidth(width() > 0 ? width() : 320)};
}

bool SheetRow::hasHeightForWidth() const
{
    return !subtitle_.isEmpty();
}

int SheetRow::heightForWidth(int width) const
{
    const Metrics& m = Theme::current().metrics();
    if (subtitle_.isEmpty())
        return m.sheetRowHeight;
    const Texts texts = textsAt(QRect(0, 0, width, m.sheetRowTwoLineHeight));
    // The room above the title and below the subtitle stays what a two-line row has.
    return std::max(m.sheetRowTwoLineHeight, texts.subtitle.bottom() + 1 + texts.title.top());
}

SheetRow::Texts SheetRow::textsAt(QRect row) const
{
    const Metrics& m = Theme::current().metrics();
    const int iconSize = m.iconSize - 2;
    const int textLeft = m.gapXxl + iconSize + m.gapL + 2;
    const int textRight = chevron_.isNull() ? m.gapXl : m.gapL + m.iconSize + m.gapS;
    const QRect text = QStyle::visualRect(layoutDirection(), row, QRect(textLeft, row.top(), row.width() - textLeft - textRight, row.height()));
    const QFontMetrics tfm(titleFont()), lfm(sizedFont(font(), m.fontLabel));
    if (subtitle_.isEmpty())
        return {text, {}};
    const int lines = lfm.boundingRect(QRect(0, 0, std::max(1, text.width()), 100000), Qt::TextWordWrap, subtitle_).height();
    const int twoLineTop = (m.sheetRowTwoLineHeight - tfm.height() - lfm.height() - 2) / 2;
    const int top = std::max(twoLineTop, (row.height() - tfm.height() - lines - 2) / 2);
    const QRect title(text.left(), row.top() + top, text.width(), tfm.height());
    return {title, QRect(text.left(), title.bottom() + 1 + 2, text.width(), std::max(lines, lfm.height()))};
}

bool SheetRow::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        hovered_ = e->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(e);
}

void SheetRow::setDanger(bool danger)
{
    danger_ = danger;
    update();
}

void SheetRow::setOpensPage(const QIcon& chevron)
{
    chevron_ = chevron;
    updateGeometry();
    update();
}

QFont SheetRow::titleFont() const
{
    const Metrics& m = Theme::current().metrics();
    return sizedFont(font(), m.fontTitleSmall, chevron_.isNull() ? QFont::Normal : QFont::Bold);
}

void SheetRow::paintEvent(QPaintEvent*)
{
    const auto& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Metrics& m = Theme::current().metrics();
    if (hovered_ || isDown() || hasFocus())
        p.fillRect(rect(), withAlpha(c.onSurface, isDown() ? 0.1 : 0.05));
    const Qt::LayoutDirection dir = layoutDirection();
    const int iconSize = m.iconSize - 2;
    const QRect iconRect =
        QStyle::visualRect(dir, rect(), QRect(m.gapXxl, (height() - iconSize) / 2, iconSize, iconSize));
    if (danger_) {
        QPixmap tinted = icon().pixmap(iconRect.size(), devicePixelRatioF());
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), c.error);
        tint.end();
        p.drawPixmap(iconRect, tinted);
    } else {
        icon().paint(&p, iconRect);
    }
    const QColor titleColor = danger_ ? c.error : c.onSurface;
    const Qt::Alignment align = QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont lineFont = sizedFont(font(), m.fontLabel);
    const QFontMetrics tfm(titleFont());
    const Texts texts = textsAt(rect());
    if (!chevron_.isNull()) {
        const QRect chevron = QStyle::visualRect(
            dir, rect(), QRect(width() - m.gapL - m.iconSize, (height() - m.iconSize) / 2, m.iconSize, m.iconSize));
        p.save();
        if (dir == Qt::RightToLeft) {
            p.translate(chevron.center().x() * 2 + 1, 0);
            p.scale(-1, 1);
        }
        chevron_.paint(&p, chevron);
        p.restore();
    }
    p.setFont(titleFont());
    p.setPen(titleColor);
    p.drawText(texts.title, int(align), tfm.elidedText(QAbstractButton::text(), Qt::ElideRight, texts.title.width()));
    if (subtitle_.isEmpty())
        return;
    p.setFont(lineFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(texts.subtitle, int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignTop)) | Qt::TextWordWrap, subtitle_);
}

} // namespace toolkit
