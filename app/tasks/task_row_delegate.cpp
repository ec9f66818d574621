#include "app/tasks/task_row_delegate.h"

#include "app/common/icons.h"
#include "app/tasks/task_list_model.h"
#include "toolkit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int kCheck = 20;
constexpr int kChevron = 20;
constexpr int kSubtitleLines = 2;

// The last row keeps room below it, so the list does not end at the window's edge.
int roomBelow(const QModelIndex& index)
{
    const bool last = index.model() && index.row() == index.model()->rowCount(index.parent()) - 1;
    return last ? 3 * toolkit::Theme::current().metrics().gapXxl : 0;
}

QRect rowOf(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return option.rect.adjusted(0, 0, 0, -roomBelow(index));
}

QFont titleFont(const QFont& base, bool done)
{
    QFont f = toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontBodyLarge - 1, QFont::DemiBold);
    f.setStrikeOut(done);
    return f;
}

QFont subtitleFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontBody - 1);
}

struct Parts
{
    QRect card, check, text, chevron;
};

// The parts in left-to-right coordinates; mirrored by the caller for right-to-left rows.
Parts partsOf(const QRect& row)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    Parts p;
    p.card = row.adjusted(m.gapM, m.gapXs / 2, -m.gapM, -m.gapXs / 2);
    p.check = QRect(p.card.left() + m.gapL, p.card.center().y() - kCheck / 2 + 1, kCheck, kCheck);
    p.chevron = QRect(p.card.right() - m.gapM - kChevron + 1, p.card.center().y() - kChevron / 2 + 1, kChevron, kChevron);
    const int left = p.check.right() + 1 + m.gapL;
    const int right = p.chevron.left() - m.gapM;
    p.text = QRect(left, p.card.top(), std::max(0, right - left), p.card.height());
    return p;
}

// The second line laid out in at most two lines of the width, ending in an ellipsis when it is longer; the
// due label keeps its colour and weight.
struct Subtitle
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

int layOut(QTextLayout& layout, const Subtitle& s, const QFont& font, int width, Qt::LayoutDirection direction)
{
    layout.clearLayout();
    layout.setText(s.text);
    layout.setFont(font);
    layout.setFormats(s.formats);
    // The line reads in the screen's direction: an Arabic screen puts the owner first at the right even when the
    // owner and the meeting are English names.
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * lineSpacing));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int fitSubtitle(QTextLayout& layout, Subtitle s, const QFont& font, int width, Qt::LayoutDirection direction)
{
    int lines = layOut(layout, s, font, width, direction);
    if (lines <= kSubtitleLines)
        return lines;
    const QTextLine last = layout.lineAt(kSubtitleLines - 1);
    qsizetype cut = last.textStart() + last.textLength();
    const QString full = s.text;
    while (cut > 0) {
        s.text = full.left(cut).trimmed() + QChar(0x2026);
        for (auto& f : s.formats)
            f.length = int(std::max<qsizetype>(0, std::min<qsizetype>(f.start + f.length, cut) - f.start));
        lines = layOut(layout, s, font, width, direction);
        if (lines <= kSubtitleLines)
            return lines;
        --cut;
    }
    return layOut(layout, {}, font, width, direction);
}

// The second line of the row as it is laid out: the due label marked when overdue, and the meeting's title kept
// in one piece. The title is set apart from the text around it in its own direction (an English title in an
// Arabic line keeps its word order) and, when it fits on a line, moves to the next line whole instead of
// breaking between its words.
Subtitle subtitleOf(const QModelIndex& index, const QFont& font, int width)
{
    Subtitle s{index.data(TaskListModel::SubtitleRole).toString(), {}};
    const int labelLength = index.data(TaskListModel::LabelLengthRole).toInt();
    if (labelLength > 0 && index.data(TaskListModel::OverdueRole).toBool()) {
        QTextCharFormat overdue;
        overdue.setForeground(toolkit::Theme::current().colors().error);
        overdue.setFontWeight(QFont::DemiBold);
        s.formats.append({index.data(TaskListModel::LabelStartRole).toInt(), labelLength, overdue});
    }
    const int start = index.data(TaskListModel::MeetingStartRole).toInt();
    const int length = index.data(TaskListModel::MeetingLengthRole).toInt();
    if (length <= 0 || start < 0 || start + length > s.text.size())
        return s;
    QString meeting = s.text.mid(start, length);
    if (QFontMetrics(font).horizontalAdvance(meeting) <= width)
        meeting.replace(QLatin1Char(' '), QChar(0x00A0));
    s.text = s.text.left(start) + QChar(0x2068) + meeting + QChar(0x2069) + s.text.mid(start + length);
    // The label comes before the title: its place is unchanged.
    return s;
}

} // namespace

QStringList TaskRowDelegate::subtitleLines(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect text = partsOf(rowOf(option, index)).text;
    const QFont second = subtitleFont(option.font);
    QTextLayout layout;
    const int lines = fitSubtitle(layout, subtitleOf(index, second, text.width()), second, text.width(), option.direction);
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        out << layout.text().mid(line.textStart(), line.textLength());
    }
    return out;
}

QRect TaskRowDelegate::checkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = rowOf(option, index);
    return QStyle::visualRect(option.direction, row, partsOf(row).check);
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QRect rowRect = rowOf(option, index);
    const Parts p = partsOf(rowRect);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, rowRect, r); };
    const bool done = index.data(TaskListModel::DoneRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(p.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
    painter->fillPath(card, c.surfaceContainerLow);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(card, toolkit::withAlpha(c.onSurface, 0.06));

    // The check box in the accent colour: filled with a tick when done, an outline otherwise.
    const QRectF box = QRectF(mirror(p.check)).adjusted(1, 1, -1, -1);
    if (done) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawRoundedRect(box, 3, 3);
        QPen tick(c.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(tick);
        painter->setBrush(Qt::NoBrush);
        const QPolygonF mark{{box.left() + box.width() * 0.22, box.top() + box.height() * 0.52},
                             {box.left() + box.width() * 0.42, box.top() + box.height() * 0.72},
                             {box.left() + box.width() * 0.78, box.top() + box.height() * 0.30}};
        painter->drawPolyline(mark);
    } else {
        painter->setPen(QPen(c.primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 3, 3);
    }

    // The chevron points the way the row opens: forward in the reading direction.
    const QRect chevron = mirror(p.chevron);
    painter->save();
    if (option.direction == Qt::RightToLeft) {
        painter->translate(chevron.center().x() * 2 + 1, 0);
        painter->scale(-1, 1);
    }
    icons::paint(painter, icons::Icon::ChevronRight, chevron, c.onSurfaceVariant);
    painter->restore();

    const QRect text = mirror(p.text);
    const QFont title = titleFont(option.font, done);
    const QFont second = subtitleFont(option.font);
    const QFontMetrics tfm(title), sfm(second);

    QTextLayout layout;
    const int lines = fitSubtitle(layout, subtitleOf(index, second, text.width()), second, text.width(), option.direction);
    const int block = tfm.height() + m.gapXs / 2 + lines * sfm.lineSpacing();
    int y = text.top() + (text.height() - block) / 2;

    const QString titleText = index.data(TaskListModel::TitleRole).toString();
    QTextOption titleOption(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter) | Qt::AlignAbsolute);
    titleOption.setTextDirection(titleText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    titleOption.setWrapMode(QTextOption::NoWrap);
    painter->setFont(title);
    painter->setPen(done ? toolkit::withAlpha(c.onSurface, 0.38) : c.onSurface);
    painter->drawText(QRectF(text.left(), y, text.width(), tfm.height()),
                      tfm.elidedText(titleText, Qt::ElideRight, text.width()), titleOption);
    y += tfm.height() + m.gapXs / 2;

    painter->setPen(c.onSurfaceVariant);
    layout.draw(painter, QPointF(text.left(), y));
    painter->restore();
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QFont second = subtitleFont(option.font);
    // The view asks before it gives the row its rectangle: the row is as wide as the view.
    const int rowWidth = option.rect.width() > 1 ? option.rect.width() : option.widget ? option.widget->width() : 400;
    const int width = partsOf(QRect(0, 0, rowWidth, m.listRowTwoLineHeight)).text.width();
    QTextLayout layout;
    const int lines = fitSubtitle(layout, subtitleOf(index, second, std::max(1, width)), second, std::max(1, width),
                                  option.direction);
    const int extra = lines > 1 ? (lines - 1) * QFontMetrics(second).lineSpacing() : 0;
    // The view gives every row its own width; asking for none keeps it from scrolling sideways.
    return {1, m.listRowTwoLineHeight + extra + m.gapXs + roomBelow(index)};
}

QRect TaskRowDelegate::partRect(const QString& part, const QRect& row, int layoutDirection, const QModelIndex& index) const
{
    if (part != QLatin1String("check"))
        return {};
    QStyleOptionViewItem option;
    option.rect = row;
    option.direction = Qt::LayoutDirection(layoutDirection);
    return checkRect(option, index);
}

bool TaskRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress
        || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A finger-sized target around the box.
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const QRect target = checkRect(option, index).adjusted(-m.gapS, -m.gapM, m.gapS, m.gapM);
        if (mouse->button() == Qt::LeftButton && target.contains(mouse->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease)
                emit toggleRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
