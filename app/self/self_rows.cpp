#include "app/self/self_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

#include "app/backend/meeting_record.h"
#include "app/self/self_screen_state.h"
#include "app/common/date_format.h"
#include "app/common/icons.h"
#include "app/tasks/task_due.h"
#include "platform/clock.h"
#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace mr = meeting_record;
using self_notes::Kind;

namespace self_rows {

QString talkSubtitle(const Json& talk, const QString& localeTag)
{
    QStringList parts;
    if (const auto started = mr::time(talk, "started_at"))
        parts << date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), localeTag);
    const QString summary = mr::text(talk, "summary");
    if (!summary.isEmpty())
        parts << summary;
    return parts.join(QStringLiteral(" — "));
}

} // namespace self_rows

SelfRowModel::SelfRowModel(const SelfScreenState& state, std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QAbstractListModel(parent), state_(state), l10n_(std::move(l10n))
{
}

void SelfRowModel::refresh()
{
    std::vector<Row> rows;
    const QDateTime now = Clock::instance().now();
    const int processing = state_.data() ? self_notes::processing(*state_.data()) : 0;
    if (processing > 0)
        rows.push_back({Type::writingUp, Kind::todos, {},
                        processing == 1 ? l10n_->oneNoteWritingUp() : l10n_->nNotesWritingUp(processing)});
    SelfScreenState::Listing listing = state_.listing();
    for (auto& [kind, items] : listing.sections) {
        rows.push_back({Type::header, kind, {}, l10n::capitals(self_notes::sectionLabel(self_notes::sectionValue(kind), *l10n_), l10n_->localeTag)});
        for (Json& item : items) {
            Row row{Type::item, kind, std::move(item)};
            switch (kind) {
            case Kind::talks:
                row.title = mr::text(row.item, "title", l10n_->selfNoteFallback());
                row.subtitle = self_rows::talkSubtitle(row.item, l10n_->localeTag);
                break;
            case Kind::todos: {
                row.title = mr::text(row.item, "task");
                const task_due::Due due = task_due::taskDue(row.item, now);
                row.subtitle = due.label.value_or(QString());
                row.overdue = due.overdue;
                break;
            }
            default:
                row.title = mr::text(row.item, "text");
                break;
            }
            rows.push_back(std::move(row));
        }
    }
    if (listing.nothingMatches)
        rows.push_back({Type::nothingMatches, Kind::todos, {}, l10n_->nothingMatchesQuery(state_.query())});
    rows.push_back({Type::footer, Kind::todos, {}, l10n_->selfPrivateFooter()});
    rows.push_back({Type::spacer, Kind::todos, {}, {}});
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const SelfRowModel::Row* SelfRowModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

int SelfRowModel::rowOf(Kind kind, const Json& item) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].type == Type::item && rows_[i].kind == kind && mr::text(rows_[i].item, "meeting_id") == mr::text(item, "meeting_id")
            && mr::text(rows_[i].item, "idx") == mr::text(item, "idx"))
            return int(i);
    return -1;
}

int SelfRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SelfRowModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index.row());
    if (!index.isValid() || !row)
        return {};
    switch (role) {
    case TitleRole:
        return row->title;
    case TypeRole:
        return int(row->type);
    case KindRole:
        return int(row->kind);
    case SubtitleRole:
        return row->subtitle;
    case DoneRole:
        return row->kind == Kind::todos && mr::flag(row->item, "done");
    case PinnedRole:
        return self_notes::pinned(row->item);
    case AlarmRole:
        return row->type == Type::item && (row->kind == Kind::todos || row->kind == Kind::reminders);
    case OverdueRole:
        return row->overdue;
    case KeyRole:
        return row->type == Type::item ? QStringLiteral("%1/%2/%3/%4")
                                             .arg(self_notes::listKey(row->kind), mr::text(row->item, "meeting_id"),
                                                  mr::text(row->item, "idx"), self_notes::itemText(row->item))
                                       : QString();
    default:
        return {};
    }
}

namespace {

using Type = SelfRowModel::Type;

Type typeOf(const QModelIndex& index)
{
    return Type(index.data(SelfRowModel::TypeRole).toInt());
}

QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QTextOption lineOption(Qt::LayoutDirection direction, const QString& text, Qt::Alignment align = Qt::AlignLeft)
{
    QTextOption o(QStyle::visualAlignment(direction, align | Qt::AlignVCenter) | Qt::AlignAbsolute);
    o.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    o.setWrapMode(QTextOption::NoWrap);
    return o;
}

icons::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::reminders:
        return icons::Icon::Alarm;
    case Kind::ideas:
        return icons::Icon::LightBulb;
    case Kind::decisions:
        return icons::Icon::CheckCircle;
    case Kind::talks:
        return icons::Icon::Mic;
    case Kind::todos:
        break;
    }
    return icons::Icon::Check;
}

void paintCheckbox(QPainter* painter, const QRect& area, bool done)
{
    const auto& c = toolkit::Theme::current().colors();
    const int side = toolkit::Theme::current().metrics().iconSize * 3 / 4;
    const QRectF box(area.center().x() - side / 2.0, area.center().y() - side / 2.0, side, side);
    painter->setPen(done ? Qt::NoPen : QPen(c.onSurfaceVariant, 2));
    painter->setBrush(done ? c.primary : Qt::transparent);
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    if (done)
        icons::paint(painter, icons::Icon::Check, box.adjusted(2, 2, -2, -2), c.onPrimary);
}

} // namespace

bool SelfRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && !alarmTip_.isEmpty()
        && index.data(SelfRowModel::AlarmRole).toBool()) {
        const QRect button = partsOf(option.rect, option.direction, true).trailing;
        if (button.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), alarmTip_, view->viewport(), button);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

SelfRowDelegate::Parts SelfRowDelegate::partsOf(const QRect& row, Qt::LayoutDirection direction, bool alarm)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QRect card = row.adjusted(m.gapM, m.gapXs / 2, -m.gapM, -m.gapXs / 2);
    const int lead = m.iconButtonSize;
    const QRect leading(card.left() + m.gapS, card.center().y() - lead / 2 + 1, lead, lead);
    QRect trailing;
    int textRight = card.right() - m.gapL;
    if (alarm) {
        trailing = QRect(card.right() - m.gapXs - m.iconButtonSize + 1, card.center().y() - m.iconButtonSize / 2 + 1,
                         m.iconButtonSize, m.iconButtonSize);
        textRight = trailing.left() - m.gapXs;
    }
    const int textLeft = leading.right() + 1 + m.gapM;
    const QRect text(textLeft, card.top(), std::max(0, textRight - textLeft + 1), card.height());
    auto mirror = [&](const QRect& r) { return r.isNull() ? r : QStyle::visualRect(direction, row, r); };
    return {card, mirror(leading), mirror(text), mirror(trailing)};
}

void SelfRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const auto& c = theme.colors();
    const toolkit::Metrics& m = theme.metrics();
    const QString title = index.data(SelfRowModel::TitleRole).toString();
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (typeOf(index)) {
    case Type::writingUp: {
        const int ring = m.iconSize * 2 / 3;
        const QRect content = r.adjusted(m.gapXl, 0, -m.gapXl, 0);
        const QRect spinner = QStyle::visualRect(option.direction, r,
                                                 QRect(content.left(), r.center().y() - ring / 2, ring, ring));
        painter->setPen(QPen(c.primary, 2));
        painter->drawArc(QRectF(spinner).adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        const QRect text = QStyle::visualRect(option.direction, r,
                                              QRect(content.left() + ring + m.gapM, r.top(),
                                                    content.width() - ring - m.gapM, r.height()));
        painter->setFont(sized(option.font, m.fontBody));
        painter->setPen(c.onSurfaceVariant);
        painter->drawText(text, QFontMetrics(painter->font()).elidedText(title, Qt::ElideRight, text.width()),
                          lineOption(option.direction, title));
        break;
    }
    case Type::header: {
        QFont f = sized(option.font, m.fontSmall, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        painter->setFont(f);
        painter->setPen(c.primary);
        const QRect text = r.adjusted(m.gapXl, m.gapM, -m.gapXl, 0);
        painter->drawText(text, title, lineOption(option.direction, title));
        break;
    }
    case Type::nothingMatches:
    case Type::footer: {
        const bool footer = typeOf(index) == Type::footer;
        painter->setFont(sized(option.font, footer ? m.fontSmall : m.fontBody));
        painter->setPen(footer ? c.outline : c.onSurfaceVariant);
        const QRect area = r.adjusted(m.gapXl, 0, -m.gapXl, 0);
        const QFontMetrics fm(painter->font());
        const int icon = footer ? m.fontSmall + 2 : 0;
        const int gap = footer ? m.gapXs + 2 : 0;
        const QString shown = fm.elidedText(title, Qt::ElideRight, area.width() - icon - gap);
        const int width = icon + gap + fm.horizontalAdvance(shown);
        const int left = area.left() + (area.width() - width) / 2;
        if (footer)
            icons::paint(painter, icons::Icon::Lock,
                         QStyle::visualRect(option.direction, r, QRect(left, r.center().y() - icon / 2, icon, icon)),
                         c.outline);
        painter->drawText(QStyle::visualRect(option.direction, r,
                                             QRect(left + icon + gap, r.top(), width - icon - gap + 1, r.height())),
                          shown, lineOption(option.direction, shown));
        break;
    }
    case Type::spacer:
        break;
    case Type::item: {
        const Kind kind = Kind(index.data(SelfRowModel::KindRole).toInt());
        const bool done = index.data(SelfRowModel::DoneRole).toBool();
        const bool pinned = index.data(SelfRowModel::PinnedRole).toBool();
        const bool alarm = index.data(SelfRowModel::AlarmRole).toBool();
        const Parts parts = partsOf(r, option.direction, alarm);
        QPainterPath card;
        card.addRoundedRect(QRectF(parts.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
        painter->fillPath(card, (option.state & QStyle::State_Selected) ? c.secondaryContainer : c.surfaceContainerLow);
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(card, toolkit::withAlpha(c.onSurface, 0.06));

        if (kind == Kind::todos) {
            paintCheckbox(painter, parts.leading, done);
        } else if (kind == Kind::talks) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(toolkit::withAlpha(c.primary, 0.12));
            painter->drawEllipse(parts.leading);
            icons::paint(painter, icons::Icon::Mic, QRectF(parts.leading).adjusted(10, 10, -10, -10), c.primary);
        } else {
            const int s = m.iconSize - 2;
            icons::paint(painter, iconOf(kind),
                         QRectF(parts.leading.center().x() - s / 2.0, parts.leading.center().y() - s / 2.0, s, s),
                         c.primary);
        }
        if (alarm) {
            const int s = m.iconSize - 4;
            icons::paint(painter, icons::Icon::Alarm,
                         QRectF(parts.trailing.center().x() - s / 2.0, parts.trailing.center().y() - s / 2.0, s, s),
                         c.onSurfaceVariant);
        }

        QFont titleFont = sized(option.font, m.fontBody + 1, QFont::Medium);
        titleFont.setStrikeOut(done);
        const QFont subFont = sized(option.font, m.fontBody - 1);
        const QString subtitle = index.data(SelfRowModel::SubtitleRole).toString();
        const bool overdue = index.data(SelfRowModel::OverdueRole).toBool();
        const int subLines = subtitle.isEmpty() ? 0 : (kind == Kind::talks ? 2 : 1);
        const QFontMetrics tfm(titleFont), sfm(subFont);
        QRect text = parts.text;
        const QString sub = subLines ? toolkit::elideLines(subtitle, subFont, text.width(), subLines) : QString();
        const int shownLines = sub.isEmpty() ? 0 : int(sub.count(QLatin1Char('\n'))) + 1;
        const int block = tfm.height() + (shownLines ? m.gapXs / 2 + shownLines * sfm.lineSpacing() : 0);
        int y = text.top() + (text.height() - block) / 2;
        int titleLeft = 0;
        if (pinned) {
            const int pin = m.fontBodyLarge;
            const QRect mark = QStyle::visualRect(option.direction, text,
                                                  QRect(text.left(), y + (tfm.height() - pin) / 2, pin, pin));
            icons::paint(painter, icons::Icon::PushPin, mark, c.primary);
            titleLeft = pin + m.gapXs;
        }
        const QRect titleRect = QStyle::visualRect(option.direction, text,
                                                   QRect(text.left() + titleLeft, y, text.width() - titleLeft, tfm.height()));
        painter->setFont(titleFont);
        QColor disabled = c.onSurface;
        disabled.setAlphaF(0.38f);
        painter->setPen(done ? disabled : c.onSurface);
        painter->drawText(titleRect, tfm.elidedText(title, Qt::ElideRight, titleRect.width()),
                          lineOption(option.direction, title));
        y += tfm.height() + m.gapXs / 2;
        if (shownLines) {
            QFont f = subFont;
            if (overdue)
                f.setWeight(QFont::DemiBold);
            painter->setFont(f);
            painter->setPen(overdue ? c.error : c.onSurfaceVariant);
            for (const QString& line : sub.split(QLatin1Char('\n'))) {
                painter->drawText(QRect(text.left(), y, text.width(), sfm.lineSpacing()), line,
                                  lineOption(option.direction, subtitle));
                y += sfm.lineSpacing();
            }
        }
        break;
    }
    }
    painter->restore();
}

QSize SelfRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    switch (typeOf(index)) {
    case Type::writingUp:
        return {1, m.listRowHeight - m.gapS};
    case Type::header:
        return {1, m.gapM + QFontMetrics(sized(option.font, m.fontSmall, QFont::Bold)).height() + m.gapS};
    case Type::nothingMatches:
        return {1, m.listRowHeight + m.gapXl};
    case Type::footer:
        return {1, m.listRowHeight};
    case Type::spacer:
        return {1, 4 * m.gapXxl};
    case Type::item:
        break;
    }
    const QString subtitle = index.data(SelfRowModel::SubtitleRole).toString();
    if (subtitle.isEmpty())
        return {1, m.listRowHeight};
    const bool talk = Kind(index.data(SelfRowModel::KindRole).toInt()) == Kind::talks;
    return {1, m.listRowTwoLineHeight + (talk ? QFontMetrics(sized(option.font, m.fontBody - 1)).lineSpacing() : 0)};
}
