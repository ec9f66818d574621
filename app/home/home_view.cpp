#include "app/home/home_view.h"

#include "app/ask/ask_screen.h"
#include "app/backend/meeting_record.h"
#include "app/detail/detail_screen.h"
#include "app/detail/output_languages.h"
#include "app/home/desktop_update.h"
#include "app/home/home_drafts.h"
#include "app/home/home_imports.h"
#include "app/home/home_router.h"
#include "app/home/home_screen.h"
#include "app/home/home_widgets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_screen.h"
#include "app/people/teams_screen.h"
#include "app/recording/recording_screen.h"
#include "app/search/search_screen.h"
#include "app/self/self_screen.h"
#include "app/settings/settings_screen.h"
#include "app/settings/stats_screen.h"
#include "app/shell/icons.h"
#include "app/tasks/tasks_screen.h"
#include "platform/async.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/layers.h"
#include "toolkit/long_press.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace mr = meeting_record;
using toolkit::Theme;

namespace {

// Row geometry.
constexpr int kCardMarginX = 12;
constexpr int kCardMarginY = 3;
constexpr int kMainHeight = 72;       // leading badge, title and one line
constexpr int kSuggestionHeight = 36; // the "File in …?" line
constexpr int kDeviceLineHeight = 20; // a local row's "Only on this device"
constexpr int kLeading = 40;
constexpr int kEndSpace = 12;
constexpr int kBarLift = 20;  // the floating buttons' distance from the bottom
constexpr int kNoteTop = 80;

QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A round tonal backing for a button that floats over the end of the list.
class Disc final : public QWidget
{
public:
    Disc(QWidget* child, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(52, 52);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = Theme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.shadow, 0.18));
        p.drawEllipse(disc.translated(0, 1.5));
        p.setBrush(c.surfaceContainerHigh);
        p.drawEllipse(disc);
    }
};

// A draft's row drawn as a card like the meeting rows around it.
class DraftCard final : public QWidget
{
public:
    DraftCard(DraftTile* tile, QWidget* parent = nullptr) : QWidget(parent), tile_(tile)
    {
        auto* layout = new QHBoxLayout(this);
        // The tile keeps a margin of its own; its badge lines up with the meeting rows' badges.
        layout->setContentsMargins(kCardMarginX - 4, kCardMarginY + 6, kCardMarginX - 4, kCardMarginY + 6);
        layout->addWidget(tile);
    }
    DraftTile* tile() const { return tile_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(kCardMarginX + 0.5, kCardMarginY + 0.5, -kCardMarginX - 0.5,
                                                     -kCardMarginY - 0.5),
                            12, 12);
        p.fillPath(path, Theme::current().colors().surfaceContainerLow);
    }

private:
    DraftTile* tile_;
};

QWidget* centered(QWidget* child)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return box;
}

QScrollArea* scrolling(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

} // namespace

// ---- HomeListModel ----

HomeListModel::HomeListModel(HomeScreenState* state, QObject* parent) : QAbstractListModel(parent), state_(state)
{
}

int HomeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HomeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const HomeRow& r = rows_[std::size_t(index.row())];
    switch (role) {
    case KindRole:
        return int(r.kind);
    case IdRole:
        return r.meeting ? mr::id(*r.meeting) : QVariant();
    case LocalRole:
        return r.meeting && home_list::isLocalRow(*r.meeting);
    case DraftRole:
        return r.draft;
    case Qt::DisplayRole:
        if (r.kind == HomeRow::Kind::Meeting && r.meeting) {
            const bool local = home_list::isLocalRow(*r.meeting);
            return mr::text(*r.meeting, "title",
                            local ? state_->l10n()->meetingFallbackTitle() : state_->l10n()->processingEllipsis());
        }
        if (r.kind == HomeRow::Kind::FilterNote)
            return state_->starredOnly ? state_->l10n()->noStarredMeetings() : state_->l10n()->noMeetingsInFolder();
        return {};
    case StatusLineRole:
        if (r.kind == HomeRow::Kind::Meeting && r.meeting) {
            if (home_list::isLocalRow(*r.meeting))
                return home_list::localMetaLine(*r.meeting, *state_->l10n());
            return home_list::statusLine(*r.meeting, r.threadSize, state_->loadedAt,
                                         {*state_->l10n(), state_->folders, state_->teamNames});
        }
        return {};
    default:
        return {};
    }
}

bool HomeListModel::setRows(std::vector<HomeRow> rows)
{
    int headers = 0;
    while (headers < int(rows.size()) && rows[std::size_t(headers)].kind <= HomeRow::Kind::Draft)
        ++headers;
    bool sameHeaders = headers == headers_;
    for (int i = 0; sameHeaders && i < headers; ++i) {
        const HomeRow& now = rows[std::size_t(i)];
        const HomeRow& before = rows_[std::size_t(i)];
        sameHeaders = now.kind == before.kind && now.draft == before.draft;
    }
    if (!sameHeaders) {
        beginResetModel();
        rows_ = std::move(rows);
        headers_ = headers;
        endResetModel();
        return true;
    }
    // Only the rows under the cards and chips change: their widgets stay as they are.
    const int oldCount = int(rows_.size());
    if (oldCount > headers_) {
        beginRemoveRows({}, headers_, oldCount - 1);
        rows_.erase(rows_.begin() + headers_, rows_.end());
        endRemoveRows();
    }
    if (int(rows.size()) > headers_) {
        beginInsertRows({}, headers_, int(rows.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + headers_),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    return false;
}

// ---- HomeRowDelegate ----

HomeRowDelegate::HomeRowDelegate(HomeScreenState* state, QListView* view)
    : QStyledItemDelegate(view), state_(state), view_(view)
{
}

std::optional<QString> HomeRowDelegate::suggestionName(const HomeRow& row) const
{
    if (row.kind != HomeRow::Kind::Meeting || !row.meeting || home_list::isLocalRow(*row.meeting) ||
        state_->selecting())
        return std::nullopt;
    const auto folderId = home_list::shownSuggestion(*row.meeting, state_->folders);
    if (!folderId)
        return std::nullopt;
    return state_->folderName(*folderId);
}

QSize HomeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = view_->viewport()->width();
    if (QWidget* widget = view_->indexWidget(index)) {
        const int wanted = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        return {width, std::clamp(wanted, widget->minimumHeight(), widget->maximumHeight())};
    }
    const auto* model = static_cast<const HomeListModel*>(index.model());
    const HomeRow& row = model->row(index.row());
    const int card = 2 * kCardMarginY;
    switch (row.kind) {
    case HomeRow::Kind::Meeting:
        if (row.meeting && home_list::isLocalRow(*row.meeting))
            return {width, kMainHeight + kDeviceLineHeight + card};
        return {width, kMainHeight + (suggestionName(row) ? kSuggestionHeight : 0) + card};
    case HomeRow::Kind::FilterNote:
        return {width, kNoteTop + QFontMetrics(sized(option.font, 15)).height() + 16};
    case HomeRow::Kind::EndSpace:
        return {width, kEndSpace};
    default:
        return {width, 0};
    }
}

std::pair<QRect, QRect> HomeRowDelegate::suggestionRects(const QRect& rowRect, const HomeRow& row) const
{
    const auto name = suggestionName(row);
    if (!name)
        return {};
    const QRect card = rowRect.adjusted(kCardMarginX, kCardMarginY, -kCardMarginX, -kCardMarginY);
    const QFontMetrics fm(sized(view_->font(), 13, QFont::Medium));
    const QString text = state_->l10n()->fileInFolderQuestion(*name);
    const int left = card.left() + 12 + kLeading + 14;
    const int maxWidth = std::max(40, card.right() - 12 - 28 - left);
    const int chipWidth = std::min(maxWidth, fm.horizontalAdvance(text) + 24);
    const QRect chip(left, card.top() + kMainHeight - 6, chipWidth, 28);
    const QRect close(chip.right() + 6, chip.top() + 2, 24, 24);
    const Qt::LayoutDirection dir = view_->layoutDirection();
    return {QStyle::visualRect(dir, rowRect, chip), QStyle::visualRect(dir, rowRect, close)};
}

HomeRowDelegate::Part HomeRowDelegate::hit(const QRect& rowRect, const HomeRow& row, const QPoint& point) const
{
    const auto [chip, close] = suggestionRects(rowRect, row);
    if (chip.contains(point))
        return Part::Suggestion;
    if (close.adjusted(-4, -4, 4, 4).contains(point))
        return Part::DismissSuggestion;
    return Part::Row;
}

void HomeRowDelegate::paintSpinner(QPainter* painter, const QRect& rect, const QColor& color) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const int start = -(frame_ * 24 % 360) * 16;
    painter->drawArc(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), start, 270 * 16);
    painter->restore();
}

namespace {

struct RowFrame
{
    QRect card;
    QRect leading;
    QRect text;
};

RowFrame frameOf(const QStyleOptionViewItem& option, int trailing)
{
    const QRect card = option.rect.adjusted(kCardMarginX, kCardMarginY, -kCardMarginX, -kCardMarginY);
    const QRect leading(card.left() + 12, card.top() + (kMainHeight - kLeading) / 2, kLeading, kLeading);
    const int textLeft = leading.right() + 1 + 14;
    const int textRight = card.right() - 12 - (trailing > 0 ? trailing + 8 : 0);
    const QRect text(textLeft, card.top(), std::max(0, textRight - textLeft + 1), kMainHeight);
    return {card, leading, text};
}

void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card, bool highlighted)
{
    const auto& c = Theme::current().colors();
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(path, highlighted ? c.secondaryContainer : c.surfaceContainerLow);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(path, withAlpha(c.onSurface, 0.05));
}

void paintBadge(QPainter* painter, const QRect& rect, const QColor& fill)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(rect);
}

// Title and the line under it, one line each, in the text rectangle's upper part.
void paintLines(QPainter* painter, const QStyleOptionViewItem& option, const QRect& text, const QString& title,
                const QString& line, const QColor& titleColor, const QColor& lineColor)
{
    const QFont titleFont = sized(option.font, 15, QFont::DemiBold);
    const QFont lineFont = sized(option.font, 13);
    const QFontMetrics tfm(titleFont), lfm(lineFont);
    const int block = tfm.height() + 3 + (line.isEmpty() ? 0 : lfm.height());
    int y = text.top() + (kMainHeight - block) / 2;
    const Qt::Alignment align = QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(mirror(QRect(text.left(), y, text.width(), tfm.height())), int(align),
                      tfm.elidedText(title, Qt::ElideRight, text.width()));
    y += tfm.height() + 3;
    if (!line.isEmpty()) {
        painter->setFont(lineFont);
        painter->setPen(lineColor);
        painter->drawText(mirror(QRect(text.left(), y, text.width(), lfm.height())), int(align),
                          lfm.elidedText(line, Qt::ElideRight, text.width()));
    }
}

} // namespace

void HomeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const HomeListModel*>(index.model());
    const HomeRow& row = model->row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
    case HomeRow::Kind::Meeting:
        if (row.meeting && home_list::isLocalRow(*row.meeting))
            paintLocal(painter, option, row);
        else if (row.meeting)
            paintMeeting(painter, option, row);
        break;
    case HomeRow::Kind::FilterNote: {
        const QFont font = sized(option.font, 15);
        painter->setFont(font);
        painter->setPen(Theme::current().colors().onSurfaceVariant);
        const QRect note(option.rect.left(), option.rect.top() + kNoteTop, option.rect.width(),
                         QFontMetrics(font).height());
        painter->drawText(note, Qt::AlignCenter, model->data(index, Qt::DisplayRole).toString());
        break;
    }
    default:
        break;
    }
    painter->restore();
}

void HomeRowDelegate::paintMeeting(QPainter* painter, const QStyleOptionViewItem& option, const HomeRow& row) const
{
    const auto& c = Theme::current().colors();
    const Json& m = *row.meeting;
    const QString id = mr::id(m);
    const bool selected = state_->selected.contains(id);
    const bool starred = mr::flag(m, "bookmarked") && !state_->selecting();
    const RowFrame f = frameOf(option, starred ? 18 : 0);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    paintCard(painter, option, f.card, selected);

    const QString status = mr::text(m, "status");
    const QRect badge = mirror(f.leading);
    const QRect glyph = badge.adjusted(9, 9, -9, -9);
    if (selected) {
        paintBadge(painter, badge, c.primaryContainer);
        icons::paint(painter, icons::Icon::Check, glyph, c.onPrimaryContainer);
    } else if (status == QLatin1String("processing")) {
        paintBadge(painter, badge, c.primaryContainer);
        paintSpinner(painter, badge.adjusted(11, 11, -11, -11), c.primary);
    } else if (status == QLatin1String("error")) {
        paintBadge(painter, badge, c.errorContainer);
        icons::paint(painter, icons::Icon::Error, glyph, c.onErrorContainer);
    } else {
        paintBadge(painter, badge, c.primaryContainer);
        icons::paint(painter, icons::Icon::Document, glyph, c.onPrimaryContainer);
    }

    const QString title = mr::text(m, "title", state_->l10n()->processingEllipsis());
    const QString line = home_list::statusLine(m, row.threadSize, state_->loadedAt,
                                               {*state_->l10n(), state_->folders, state_->teamNames});
    paintLines(painter, option, f.text, title, line, selected ? c.onSecondaryContainer : c.onSurface,
               status == QLatin1String("error") ? c.error : c.onSurfaceVariant);

    if (starred) {
        const QRect star(f.card.right() - 12 - 18 + 1, f.card.top() + (kMainHeight - 18) / 2, 18, 18);
        icons::paint(painter, icons::Icon::Star, mirror(star), c.primary);
    }

    if (const auto name = suggestionName(row)) {
        const auto [chip, close] = suggestionRects(option.rect, row);
        QPainterPath path;
        path.addRoundedRect(QRectF(chip), 14, 14);
        painter->fillPath(path, withAlpha(c.primary, 0.12));
        const QFont font = sized(option.font, 13, QFont::Medium);
        painter->setFont(font);
        painter->setPen(c.primary);
        painter->drawText(chip.adjusted(12, 0, -12, 0), Qt::AlignCenter,
                          QFontMetrics(font).elidedText(state_->l10n()->fileInFolderQuestion(*name), Qt::ElideRight,
                                                        chip.width() - 24));
        icons::paint(painter, icons::Icon::Close, QRectF(close).adjusted(4, 4, -4, -4), c.onSurfaceVariant);
    }
}

void HomeRowDelegate::paintLocal(QPainter* painter, const QStyleOptionViewItem& option, const HomeRow& row) const
{
    const auto& c = Theme::current().colors();
    const Json& m = *row.meeting;
    const RowFrame f = frameOf(option, 0);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    paintCard(painter, option, f.card, false);
    const QRect badge = mirror(f.leading);
    paintBadge(painter, badge, c.primaryContainer);
    icons::paint(painter, icons::Icon::Smartphone, badge.adjusted(9, 9, -9, -9), c.onPrimaryContainer);
    paintLines(painter, option, f.text, mr::text(m, "title", state_->l10n()->meetingFallbackTitle()),
               home_list::localMetaLine(m, *state_->l10n()), c.onSurface, c.onSurfaceVariant);

    const QFont font = sized(option.font, 12);
    const QRect line(f.text.left(), f.card.top() + kMainHeight - 8, f.text.width(), kDeviceLineHeight);
    icons::paint(painter, icons::Icon::Smartphone, mirror(QRect(line.left(), line.top() + 3, 14, 14)),
                 c.onSurfaceVariant);
    painter->setFont(font);
    painter->setPen(c.onSurfaceVariant);
    painter->drawText(mirror(QRect(line.left() + 18, line.top(), line.width() - 18, line.height())),
                      int(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter)),
                      state_->l10n()->onlyOnThisDevice());
}

// ---- HomeListView ----

HomeListView::HomeListView(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    auto* longPress = new toolkit::LongPress(viewport());
    connect(longPress, &toolkit::LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        pressedRow_ = -1;
        if (index.isValid())
            emit rowLongPressed(index.row());
    });
}

void HomeListView::setRowDelegate(HomeRowDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
}

QRect HomeListView::rowRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

void HomeListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    QListView::mousePressEvent(event);
}

void HomeListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != pressed || !delegate_)
        return;
    const auto* rows = static_cast<const HomeListModel*>(model());
    emit rowClicked(index.row(), delegate_->hit(visualRect(index), rows->row(index.row()), at));
}

void HomeListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowClicked(currentIndex().row(), HomeRowDelegate::Part::Row);
        return;
    }
    QListView::keyPressEvent(event);
}

void HomeListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Rows take the whole width; their heights depend on it.
    scheduleDelayedItemsLayout();
}

// ---- PullToRefresh ----

PullToRefresh::PullToRefresh(QAbstractScrollArea* area) : QObject(area), area_(area)
{
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject*, QEvent* event)
{
    QScrollBar* bar = area_->verticalScrollBar();
    const bool atTop = bar->value() <= bar->minimum();
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (dy <= 0 || !atTop) {
            wheelPull_ = 0;
            fired_ = false;
            break;
        }
        wheelPull_ += dy;
        // Two notches of the wheel past the top, as a pull.
        if (!fired_ && wheelPull_ >= 240) {
            fired_ = true;
            wheelPull_ = 0;
            emit refreshRequested();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragFrom_ = e->button() == Qt::LeftButton && atTop ? int(e->position().y()) : -1;
        break;
    }
    case QEvent::MouseMove:
        if (dragFrom_ >= 0 && int(static_cast<QMouseEvent*>(event)->position().y()) - dragFrom_ > 90) {
            dragFrom_ = -1;
            emit refreshRequested();
        }
        break;
    case QEvent::MouseButtonRelease:
        dragFrom_ = -1;
        break;
    default:
        break;
    }
    return false;
}

// ---- TipCard ----

TipCard::TipCard(HomeScreenState* state, QWidget* parent) : QFrame(parent), state_(state)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardMarginX + 14, 4 + 8, kCardMarginX + 4, 4 + 8);
    row->setSpacing(12);
    // The bulb takes the tip's own colour; the card paints it.
    bulb_ = new QWidget(this);
    bulb_->setFixedSize(22, 22);
    label_ = new toolkit::ElidedLabel({}, 2, this);
    label_->setFont(sized(font(), 14));
    chevron_ = new icons::IconView(icons::Icon::ChevronRight, toolkit::GlyphTone::OnSurfaceVariant, 18, this);
    next_ = new toolkit::IconButton(icons::icon(icons::Icon::Close),
                                    state->l10n()->nextTip(), this);
    next_->setIconSize(QSize(18, 18));
    next_->setFixedSize(32, 32);
    row->addWidget(bulb_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    row->addWidget(next_, 0, Qt::AlignVCenter);
    connect(next_, &QToolButton::clicked, this, [this] { state_->nextTip(); });
}

void TipCard::setTip(const Json& tip, qint64 index)
{
    const QString id = mr::text(tip, "id");
    color_ = home_list::tipColor(id);
    route_ = mr::text(tip, "route");
    key_ = QStringLiteral("tip-%1-%2").arg(id).arg(index);
    label_->setText(mr::text(tip, "text"));
    chevron_->setVisible(!route_.isEmpty());
    setCursor(route_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    updateGeometry();
    update();
}

QString TipCard::text() const
{
    return label_->text();
}

void TipCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(kCardMarginX + dragX_, 4, -kCardMarginX + dragX_, -4), 12, 12);
    p.fillPath(path, withAlpha(color_, 0.12));
    icons::paint(&p, icons::Icon::LightBulb, QRectF(bulb_->geometry()).translated(dragX_, 0), color_);
}

void TipCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    pressed_ = true;
    pressedAt_ = event->position().toPoint();
    dragX_ = 0;
}

void TipCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    dragX_ = int(event->position().x()) - pressedAt_.x();
    update();
}

void TipCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    pressed_ = false;
    const int moved = int(event->position().x()) - pressedAt_.x();
    dragX_ = 0;
    update();
    // Swiped far enough either way: the next tip.
    if (std::abs(moved) > width() / 4) {
        state_->nextTip();
        return;
    }
    if (std::abs(moved) <= QApplication::startDragDistance() && !route_.isEmpty())
        state_->homeRouter().routePush(Json{{"route", route_.toStdString()}});
}

// ---- SignInNudgeCard ----

SignInNudgeCard::SignInNudgeCard(HomeScreenState* state, QWidget* parent) : QFrame(parent), state_(state)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardMarginX + 14, 4 + 12, kCardMarginX + 4, 4 + 12);
    row->setSpacing(12);
    row->addWidget(new icons::IconView(icons::Icon::Shield, toolkit::GlyphTone::Primary, 26, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(toolkit::makeLabel(state->l10n()->keepMeetingsSafeTitle(), toolkit::TextStyle::TitleSmall));
    texts->addWidget(toolkit::makeLabel(state->l10n()->keepMeetingsSafeBody(), toolkit::TextStyle::Body,
                                        toolkit::TextTone::Muted));
    row->addLayout(texts, 1);
    close_ = new toolkit::IconButton(icons::icon(icons::Icon::Close), state->l10n()->dismiss(), this);
    close_->setIconSize(QSize(18, 18));
    close_->setFixedSize(32, 32);
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, [this] { state_->dismissSignInNudge(); });
}

void SignInNudgeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(kCardMarginX, 4, -kCardMarginX, -4), 12, 12);
    p.fillPath(path, withAlpha(Theme::current().colors().primary, 0.08));
}

void SignInNudgeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detach(state_->signInFromNudge());
}

// ---- FolderChipRow ----

FolderChipRow::FolderChipRow(HomeScreenState* state, QWidget* parent) : QWidget(parent), state_(state)
{
    setFixedHeight(48);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(true);
    scroller_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    strip_ = new QWidget;
    auto* chips = new QHBoxLayout(strip_);
    chips->setContentsMargins(kCardMarginX, 8, kCardMarginX, 8);
    chips->setSpacing(8);
    scroller_->setWidget(strip_);
    outer->addWidget(scroller_, 1);
    // The wheel scrolls the chips sideways.
    scroller_->viewport()->installEventFilter(this);
}

QList<toolkit::Chip*> FolderChipRow::chips() const
{
    QList<toolkit::Chip*> all = strip_->findChildren<toolkit::Chip*>(QString(), Qt::FindDirectChildrenOnly);
    if (newFolder_)
        all << newFolder_;
    return all;
}

toolkit::Chip* FolderChipRow::chip(const QString& name) const
{
    if (newFolder_ && newFolder_->objectName() == name)
        return newFolder_;
    return strip_->findChild<toolkit::Chip*>(name, Qt::FindDirectChildrenOnly);
}

void FolderChipRow::sync()
{
    auto* layout = static_cast<QHBoxLayout*>(strip_->layout());
    const AppLocalizations& l10n = *state_->l10n();
    auto makeChip = [this](const QString& name, const QString& text, const QIcon& icon, bool checkable) {
        auto* chip = new toolkit::Chip(text, strip_);
        chip->setObjectName(name);
        chip->setIcon(icon);
        chip->setCheckable(checkable);
        return chip;
    };
    if (!built_) {
        built_ = true;
        auto* all = makeChip(QStringLiteral("chipAll"), l10n.chipAll(), {}, true);
        auto* starred = makeChip(QStringLiteral("chipStarred"), l10n.chipStarred(), icons::icon(icons::Icon::Star), true);
        auto* shared = makeChip(QStringLiteral("chipShared"), l10n.chipSharedWithMe(), icons::icon(icons::Icon::Shared),
                                true);
        // Outside the scrolling strip: however many folders there are, a new one can always be made.
        auto* add = new toolkit::Chip(l10n.chipNewFolder(), this);
        add->setObjectName(QStringLiteral("chipNew"));
        add->setIcon(icons::icon(icons::Icon::Add));
        newFolder_ = add;
        connect(all, &QAbstractButton::clicked, this, [this] { state_->showAll(); });
        connect(starred, &QAbstractButton::clicked, this, [this] { state_->setStarredOnly(!state_->starredOnly); });
        connect(shared, &QAbstractButton::clicked, this, [this] { state_->setSharedOnly(!state_->sharedOnly); });
        connect(add, &QAbstractButton::clicked, this, [this] { detach(state_->newFolder()); });
        for (auto* chip : {all, starred, shared})
            layout->addWidget(chip);
        layout->addStretch(1);
        auto* outer = static_cast<QHBoxLayout*>(this->layout());
        outer->addSpacing(8);
        outer->addWidget(add);
        outer->addSpacing(kCardMarginX);
    }
    if (shownFolders_ != state_->folders) {
        shownFolders_ = state_->folders;
        for (toolkit::Chip* chip : chips()) {
            if (chip->objectName().startsWith(QLatin1String("folder:"))) {
                layout->removeWidget(chip);
                chip->hide();
                chip->deleteLater();
            }
        }
        const int at = layout->indexOf(chip(QStringLiteral("chipShared"))) + 1;
        int i = 0;
        for (const Json& folder : shownFolders_) {
            const QString id = mr::text(folder, "id");
            auto* chip = makeChip(QStringLiteral("folder:") + id, mr::text(folder, "name"), {}, true);
            connect(chip, &QAbstractButton::clicked, this, [this, id] { state_->setFolderFilter(id); });
            connect(chip, &toolkit::Chip::longPressed, this, [this, folder] { detach(state_->folderMenu(folder)); });
            layout->insertWidget(at + i++, chip);
            chip->show();
        }
    }
    chip(QStringLiteral("chipAll"))->setChecked(!state_->folderFilter && !state_->starredOnly && !state_->sharedOnly);
    chip(QStringLiteral("chipStarred"))->setChecked(state_->starredOnly);
    chip(QStringLiteral("chipShared"))->setChecked(state_->sharedOnly);
    for (toolkit::Chip* c : chips()) {
        if (c->objectName().startsWith(QLatin1String("folder:")))
            c->setChecked(state_->folderFilter == c->objectName().mid(7));
    }
}

bool FolderChipRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroller_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = scroller_->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- SheetRow ----

SheetRow::SheetRow(const QIcon& icon, const QString& title, const QString& subtitle, const QVariant& value,
                   QWidget* parent)
    : QAbstractButton(parent), subtitle_(subtitle), value_(value)
{
    setIcon(icon);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { toolkit::Layer::closeWith(this, value_); });
}

QSize SheetRow::sizeHint() const
{
    return {320, subtitle_.isEmpty() ? 52 : 64};
}

bool SheetRow::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        hovered_ = e->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(e);
}

void SheetRow::paintEvent(QPaintEvent*)
{
    const auto& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || isDown() || hasFocus())
        p.fillRect(rect(), withAlpha(c.onSurface, isDown() ? 0.1 : 0.05));
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect iconRect = QStyle::visualRect(dir, rect(), QRect(24, (height() - 22) / 2, 22, 22));
    icon().paint(&p, iconRect);
    const int textLeft = 24 + 22 + 18;
    const QRect text = QStyle::visualRect(dir, rect(), QRect(textLeft, 0, width() - textLeft - 20, height()));
    const Qt::Alignment align = QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont titleFont = sized(font(), 15);
    const QFont lineFont = sized(font(), 13);
    const QFontMetrics tfm(titleFont), lfm(lineFont);
    if (subtitle_.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(c.onSurface);
        p.drawText(text, int(align), tfm.elidedText(QAbstractButton::text(), Qt::ElideRight, text.width()));
        return;
    }
    const int top = (height() - tfm.height() - lfm.height() - 2) / 2;
    p.setFont(titleFont);
    p.setPen(c.onSurface);
    p.drawText(QRect(text.left(), top, text.width(), tfm.height()), int(align),
               tfm.elidedText(QAbstractButton::text(), Qt::ElideRight, text.width()));
    p.setFont(lineFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(text.left(), top + tfm.height() + 2, text.width(), lfm.height()), int(align),
               lfm.elidedText(subtitle_, Qt::ElideRight, text.width()));
}

// ---- FolderNameForm ----

FolderNameForm::FolderNameForm(const QString& title, const QString& initial, const AppLocalizations& l10n,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(toolkit::makeLabel(title, toolkit::TextStyle::TitleLarge));
    field_ = new QLineEdit(initial, this);
    field_->setPlaceholderText(l10n.folderNameHint());
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new toolkit::Button(toolkit::Button::Variant::Text, l10n.cancel(), this);
    auto* save = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.save(), this);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, QVariant()); });
    auto submit = [this] { toolkit::Layer::closeWith(this, field_->text().trimmed()); };
    connect(save, &QPushButton::clicked, this, submit);
    connect(field_, &QLineEdit::returnPressed, this, submit);
}

void FolderNameForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
    field_->selectAll();
}

// ---- LanguageQuestion ----

LanguageQuestion::LanguageQuestion(const QString& current, const QStringList& options, const AppLocalizations& l10n,
                                   QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(24, 0, 24, 12);
    head->setSpacing(8);
    head->addWidget(toolkit::makeLabel(l10n.languageAskTitle(), toolkit::TextStyle::TitleMedium));
    head->addWidget(toolkit::makeLabel(l10n.languageAskBody(), toolkit::TextStyle::Body, toolkit::TextTone::Muted));
    column->addLayout(head);
    const QIcon chosen = icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary);
    const QIcon other = icons::icon(icons::Icon::Translate);
    for (const QString& language : options) {
        auto* row = new SheetRow(language == current ? chosen : other, language,
                                 output_languages::languageHint(l10n, language).value_or(QString()), language, this);
        row->setObjectName(QStringLiteral("language:") + language);
        column->addWidget(row);
    }
}

// ---- HomeView ----

HomeView::HomeView(HomeScreenState* state, QWidget* page) : QWidget(page), state_(state), page_(page)
{
    auto* toolkitPage = static_cast<toolkit::Page*>(page);
    toolkitPage->setBody(this);
    buildAppBar(page);
    const AppLocalizations& l10n = *state->l10n();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new DesktopBanner(
        [this] {
            detach(state_->pushScreen(new RecordingScreen, true));
        },
        desktop_update::kProcessPollInterval, this);
    column->addWidget(banner_);

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    // Error view.
    auto* errorBox = new QWidget;
    auto* errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setContentsMargins(32, 96, 32, 32);
    errorColumn->setSpacing(16);
    errorColumn->addWidget(new icons::IconView(icons::Icon::CloudOff, toolkit::GlyphTone::OnSurfaceVariant, 64, this), 0, Qt::AlignHCenter);
    errorLabel_ = toolkit::makeLabel({}, toolkit::TextStyle::BodyLarge, toolkit::TextTone::Muted);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorLabel_);
    errorColumn->addStretch(1);
    auto* errorArea = scrolling(errorBox);
    errorView_ = errorArea;
    body_->addWidget(errorView_);

    // Progress.
    progressView_ = centered(new toolkit::ProgressRing(36, 3));
    body_->addWidget(progressView_);

    // Empty state.
    auto* empty = emptyState_ = new toolkit::EmptyState;
    empty->setIcon(icons::icon(icons::Icon::SoundWave, toolkit::GlyphTone::Primary), 72);
    empty->setTitle(l10n.emptyTitle());
    toolkit::setTextStyle(empty->titleLabel(), toolkit::TextStyle::TitleLarge);
    empty->setBody(l10n.emptyBody());
    auto* hint = new QWidget;
    // The hint takes the column's whole width, so its text wraps only where the column ends and the row is as
    // tall as the wrapped text; icon and text stay centred.
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 8, 0, 0);
    hintRow->setSpacing(6);
    hintRow->addStretch(1);
    hintRow->addWidget(new icons::IconView(icons::Icon::AudioFile, toolkit::GlyphTone::OnSurfaceVariant, 16, this));
    auto* hintText = toolkit::makeLabel(l10n.emptyImportHint(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    hintRow->addWidget(hintText);
    hintRow->addStretch(1);
    empty->addWidget(hint);
    auto* emptyArea = scrolling(empty);
    emptyView_ = emptyArea;
    body_->addWidget(emptyView_);

    // The list.
    list_ = new HomeListView;
    model_ = new HomeListModel(state, list_);
    delegate_ = new HomeRowDelegate(state, list_);
    list_->setModel(model_);
    list_->setRowDelegate(delegate_);
    body_->addWidget(list_);
    connect(list_, &HomeListView::rowClicked, this, &HomeView::rowClicked);
    connect(list_, &HomeListView::rowLongPressed, this, &HomeView::rowLongPressed);
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list_), static_cast<QAbstractScrollArea*>(errorArea),
                                      static_cast<QAbstractScrollArea*>(emptyArea)}) {
        auto* pull = new PullToRefresh(area);
        connect(pull, &PullToRefresh::refreshRequested, this, &HomeView::pullToRefresh);
    }
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, page);
    connect(refreshKey, &QShortcut::activated, this, &HomeView::pullToRefresh);
    connect(state, &HomeScreenState::loadFinished, this, [this](bool silent, bool) {
        if (!silent && refreshing_) {
            refreshing_ = false;
            refresh();
        }
    });

    refreshRing_ = new toolkit::ProgressRing(28, 3, this);
    refreshRing_->hide();

    // Buttons over the end of the list.
    bottom_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(bottom_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    importButton_ = new ImportButton(state->homeImports(), state->l10n());
    auto* importDisc = new Disc(importButton_, bottom_);
    auto* record = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.recordMeeting(), bottom_);
    record->setIcon(icons::icon(icons::Icon::Mic, toolkit::GlyphTone::OnPrimary));
    record->setIconSize(QSize(20, 20));
    record->setMinimumHeight(52);
    record->setMinimumWidth(196);
    record->setCursor(Qt::PointingHandCursor);
    record_ = record;
    self_ = new toolkit::IconButton(icons::icon(icons::Icon::Person, toolkit::GlyphTone::Primary), l10n.selfFabTooltip());
    auto* selfDisc = new Disc(self_, bottom_);
    buttons->addWidget(importDisc);
    buttons->addWidget(record_);
    buttons->addWidget(selfDisc);
    buttons->addStretch(1);
    connect(record_, &QPushButton::clicked, this, [this] { detach(state_->homeRouter().record(false)); });
    connect(self_, &QToolButton::clicked, this,
            [this] { detach(state_->pushScreen(new SelfScreen, true)); });

    // A draft's row grows a bar while it uploads.
    connect(&state->homeDrafts(), &HomeDrafts::progressChanged, list_, &HomeListView::relayout);
    connect(&spinner_, &QTimer::timeout, this, &HomeView::animateSpinners);
    spinner_.setInterval(60);
    body_->installEventFilter(this);
    refresh();
}

void HomeView::buildAppBar(QWidget* page)
{
    auto* bar = static_cast<toolkit::Page*>(page)->appBar();
    const AppLocalizations& l10n = *state_->l10n();

    titleBox_ = new QWidget;
    auto* title = new QHBoxLayout(titleBox_);
    title->setContentsMargins(0, 0, 0, 0);
    auto* logo = new QLabel(titleBox_);
    logo->setPixmap(icons::logo(32, devicePixelRatioF()));
    logo_ = logo;
    selectionTitle_ = new QLabel(titleBox_);
    toolkit::setTextStyle(selectionTitle_, toolkit::TextStyle::TitleLarge);
    title->addWidget(logo_);
    title->addWidget(selectionTitle_);
    title->addStretch(1);
    bar->setTitleWidget(titleBox_);

    cancelSelection_ = new toolkit::IconButton(icons::icon(icons::Icon::Close), l10n.cancelSelection());
    bar->setLeading(cancelSelection_);
    connect(cancelSelection_, &QToolButton::clicked, this, [this] { state_->clearSelection(); });

    search_ = bar->addAction(icons::icon(icons::Icon::Search), l10n.searchEverything());
    ask_ = bar->addAction(icons::icon(icons::Icon::Ask), l10n.askYourMeetings());
    tasks_ = bar->addAction(icons::icon(icons::Icon::Tasks), l10n.tasksFromAllMeetings());
    more_ = bar->addAction(icons::icon(icons::Icon::More), l10n.more());
    export_ = bar->addAction(icons::icon(icons::Icon::Export), l10n.exportPdfs());
    exportRing_ = new toolkit::ProgressRing(22, 2);
    bar->addTrailing(exportRing_);
    move_ = bar->addAction(icons::icon(icons::Icon::MoveToFolder), l10n.moveToFolder());
    delete_ = bar->addAction(icons::icon(icons::Icon::Delete), l10n.delete_());

    connect(search_, &QToolButton::clicked, this, [this] {
        HomeScreenState* state = state_;
        auto* search = new SearchScreen(state->l10n(), [state](const QString& id) { return state->makeDetailScreen(id); });
        detach(state_->pushScreen(search, false));
    });
    connect(ask_, &QToolButton::clicked, this, [this] { detach(state_->pushScreen(new AskScreen, false)); });
    connect(tasks_, &QToolButton::clicked, this, [this] { detach(state_->pushScreen(new TasksScreen, false)); });
    connect(export_, &QToolButton::clicked, this, [this] { detach(state_->exportSelected()); });
    connect(move_, &QToolButton::clicked, this, [this] { detach(state_->moveSelected()); });
    connect(delete_, &QToolButton::clicked, this, [this] { detach(state_->deleteSelected()); });

    menu_ = new QMenu(this);
    struct Entry
    {
        const char* value;
        icons::Icon icon;
        QString text;
    };
    const Entry entries[] = {{"teams", icons::Icon::Teams, l10n.menuTeams()},
                             {"people", icons::Icon::People, l10n.menuPeople()},
                             {"stats", icons::Icon::Stats, l10n.menuStats()},
                             {"settings", icons::Icon::Settings, l10n.menuSettings()}};
    for (const Entry& e : entries) {
        // An "&" in a menu text would turn the next letter into a shortcut and vanish: it is doubled to show.
        QAction* action = menu_->addAction(icons::icon(e.icon), QString(e.text).replace(u'&', QStringLiteral("&&")));
        action->setData(QString::fromLatin1(e.value));
    }
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        const QString value = action->data().toString();
        toolkit::Page* screen = nullptr;
        if (value == QLatin1String("teams"))
            screen = new TeamsScreen;
        else if (value == QLatin1String("people"))
            screen = new PeopleScreen;
        else if (value == QLatin1String("stats"))
            screen = new StatsScreen;
        else if (value == QLatin1String("settings"))
            screen = new SettingsScreen;
        if (screen)
            detach(state_->pushScreen(screen, true));
    });
    connect(more_, &QToolButton::clicked, this, [this] {
        menu_->popup(more_->mapToGlobal(QPoint(more_->width() - menu_->sizeHint().width(), more_->height())));
    });
}

void HomeView::refresh()
{
    refresh(true);
}

void HomeView::refresh(bool rows)
{
    refreshAppBar();
    const bool selecting = state_->selecting();
    banner_->setVisible(!selecting);
    bottom_->setVisible(!selecting);
    placeOverlays();

    QWidget* page = list_;
    // Drafts are on this computer: their rows show even while the server's list could not be loaded.
    if (!state_->meetings && state_->drafts.isEmpty()) {
        page = state_->loadError ? errorView_ : progressView_;
        if (state_->loadError)
            errorLabel_->setText(*state_->loadError);
    } else if (state_->meetings && state_->meetings->empty() && state_->drafts.isEmpty() &&
               state_->mergedList().localRows.empty()) {
        page = emptyView_;
    }
    body_->setCurrentWidget(page);
    if (page == list_ && rows)
        refreshRows();

    refreshRing_->setVisible(refreshing_ && page != progressView_);
    placeOverlays();
}

void HomeView::refreshAppBar()
{
    const bool selecting = state_->selecting();
    logo_->setVisible(!selecting);
    selectionTitle_->setVisible(selecting);
    if (selecting)
        selectionTitle_->setText(state_->l10n()->nSelected(int(state_->selected.size())));
    cancelSelection_->setVisible(selecting);
    search_->setVisible(!selecting);
    ask_->setVisible(!selecting);
    tasks_->setVisible(!selecting && state_->showTasks);
    more_->setVisible(!selecting);
    export_->setVisible(selecting && !state_->exporting);
    exportRing_->setVisible(selecting && state_->exporting);
    move_->setVisible(selecting);
    delete_->setVisible(selecting);
}

void HomeView::refreshRows()
{
    const home_list::MergedList& merged = state_->mergedList();
    std::vector<HomeRow> rows;
    if (state_->signInNudge)
        rows.emplace_back(HomeRow::Kind::SignInNudge);
    const bool tipShown = state_->tip && !mr::text(*state_->tip, "text").isEmpty();
    if (tipShown)
        rows.emplace_back(HomeRow::Kind::Tip);
    if ((state_->meetings && !state_->meetings->empty()) || !state_->folders.empty())
        rows.emplace_back(HomeRow::Kind::Chips);
    if (!state_->folderFilter) {
        for (const QString& draft : state_->drafts)
            rows.emplace_back(HomeRow::Kind::Draft, nullptr, 1, draft);
    }
    const auto meetingRows = home_list::meetingRows(merged, state_->threadIndex(), state_->filters());
    bool processing = false;
    rows.reserve(rows.size() + meetingRows.size() + 2);
    for (const auto& row : meetingRows) {
        rows.emplace_back(HomeRow::Kind::Meeting, row.meeting, row.threadSize);
        processing = processing || mr::text(*row.meeting, "status") == QLatin1String("processing");
    }
    if (meetingRows.empty() && (state_->folderFilter || state_->starredOnly))
        rows.emplace_back(HomeRow::Kind::FilterNote);
    rows.emplace_back(HomeRow::Kind::EndSpace);

    // Draft rows paint in the theme shown at the time, so a change of theme remakes only the other cards.
    const bool newRows = model_->setRows(std::move(rows));
    const bool newHeaders = newRows || restyled_;
    restyled_ = false;
    for (int i = 0; i < model_->headerCount(); ++i) {
        const QModelIndex index = model_->index(i, 0);
        switch (model_->row(i).kind) {
        case HomeRow::Kind::SignInNudge:
            if (newHeaders || !nudgeCard_) {
                nudgeCard_ = new SignInNudgeCard(state_);
                list_->setIndexWidget(index, nudgeCard_);
            }
            break;
        case HomeRow::Kind::Tip: {
            if (newHeaders || !tipCard_) {
                tipCard_ = new TipCard(state_);
                list_->setIndexWidget(index, tipCard_);
            }
            const QString before = tipCard_->cardKey();
            tipCard_->setTip(*state_->tip, state_->tipIndex);
            if (before != tipCard_->cardKey())
                emit delegate_->sizeHintChanged(index);
            break;
        }
        case HomeRow::Kind::Chips:
            if (newHeaders || !chips_) {
                chips_ = new FolderChipRow(state_);
                list_->setIndexWidget(index, chips_);
            }
            chips_->sync();
            break;
        case HomeRow::Kind::Draft:
            if (newRows || !list_->indexWidget(index))
                list_->setIndexWidget(index, new DraftCard(new DraftTile(state_->homeDrafts(), model_->row(i).draft,
                                                                         state_->l10n())));
            break;
        default:
            break;
        }
    }
    // Rows whose height follows the state (suggestions, selection, uploads) are measured again.
    list_->relayout();
    list_->viewport()->update();
    if (processing)
        spinner_.start();
    else
        spinner_.stop();
}

void HomeView::animateSpinners()
{
    if (!list_->isVisible())
        return;
    delegate_->tick();
    const QRect visible = list_->viewport()->rect();
    QModelIndex index = list_->indexAt(visible.topLeft());
    for (int row = index.isValid() ? index.row() : 0; row < model_->rowCount(); ++row) {
        const QRect r = list_->rowRect(row);
        if (r.top() > visible.bottom())
            break;
        const HomeRow& item = model_->row(row);
        const bool spinning = item.kind == HomeRow::Kind::Meeting && item.meeting &&
                              mr::text(*item.meeting, "status") == QLatin1String("processing") &&
                              !home_list::isLocalRow(*item.meeting);
        if (spinning)
            list_->viewport()->update(r);
    }
}

void HomeView::rowClicked(int row, HomeRowDelegate::Part part)
{
    const HomeRow& item = model_->row(row);
    if (item.kind != HomeRow::Kind::Meeting || !item.meeting)
        return;
    const Json meeting = *item.meeting;
    if (home_list::isLocalRow(meeting)) {
        detach(state_->openLocalMeeting(meeting));
        return;
    }
    const QString id = mr::id(meeting);
    switch (part) {
    case HomeRowDelegate::Part::Suggestion:
        detach(state_->acceptFolderSuggestion(id));
        return;
    case HomeRowDelegate::Part::DismissSuggestion:
        detach(state_->dismissFolderSuggestion(id));
        return;
    case HomeRowDelegate::Part::Row:
        detach(state_->openMeeting(meeting));
        return;
    }
}

void HomeView::rowLongPressed(int row)
{
    const HomeRow& item = model_->row(row);
    if (item.kind == HomeRow::Kind::Meeting && item.meeting && !home_list::isLocalRow(*item.meeting))
        state_->toggleSelect(mr::id(*item.meeting));
}

void HomeView::pullToRefresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    detach(state_->load(false));
    refresh(false);
}

void HomeView::placeOverlays()
{
    const QRect area = body_->geometry();
    const QSize buttons = bottom_->sizeHint();
    bottom_->setGeometry(area.left(), area.top() + area.height() - buttons.height() - kBarLift, area.width(),
                         buttons.height());
    bottom_->raise();
    // The list ends above the buttons, so its last row can scroll clear of them.
    list_->setBottomMargin(bottom_->isVisibleTo(this) ? buttons.height() + kBarLift : 0);
    refreshRing_->move(area.left() + (area.width() - refreshRing_->width()) / 2, area.top() + 12);
    refreshRing_->raise();
}

void HomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void HomeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || restyled_)
        return;
    // A change of theme: the widgets that took their colours when they were made are made again.
    restyled_ = true;
    emptyState_->setIcon(icons::icon(icons::Icon::SoundWave, toolkit::GlyphTone::Primary), 72);
    QTimer::singleShot(0, this, [this] {
        if (restyled_)
            refresh();
    });
}

bool HomeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}
