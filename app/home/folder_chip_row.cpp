#include "app/home/folder_chip_row.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_row_delegate.h"
#include "app/home/home_screen_state.h"
#include "app/home/home_sheets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/chip.h"
#include "toolkit/long_press.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace mr = meeting_record;
using toolkit::Theme;

namespace folder_chips {

std::vector<Entry> entries(const std::vector<Json>& folders, const home_list::Filters& filters,
                           const AppLocalizations& l10n)
{
    std::vector<Entry> all;
    all.reserve(folders.size() + 3);
    all.push_back({QStringLiteral("chipAll"), l10n.chipAll(), !filters.any()});
    all.push_back({QStringLiteral("chipStarred"), l10n.chipStarred(), filters.starredOnly});
    all.push_back({QStringLiteral("chipShared"), l10n.chipSharedWithMe(), filters.sharedOnly});
    for (const Json& folder : folders) {
        const QString id = mr::text(folder, "id");
        all.push_back({QStringLiteral("folder:") + id, mr::text(folder, "name"), filters.folder == id});
    }
    return all;
}

} // namespace folder_chips

namespace {

constexpr int kSpacing = 8;

// The space before the first chip and after the last, as the cards below it.
int endMargin()
{
    return HomeRowDelegate::cardMargins().left();
}

// Each chip's item holds the chip and the gap after it; the first also the margin before it, the last the margin
// after it.
class ChipDelegate final : public QStyledItemDelegate
{
public:
    explicit ChipDelegate(FolderChipStrip* strip) : QStyledItemDelegate(strip), strip_(strip) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int before = index.row() == 0 ? endMargin() : 0;
        const int after = index.row() == index.model()->rowCount() - 1 ? endMargin() : kSpacing;
        return {before + chipSize(look(index)).width() + after, strip_->viewport()->height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        toolkit::ChipLook chip = look(index);
        chip.hovered = option.state.testFlag(QStyle::State_MouseOver);
        chip.focused = option.state.testFlag(QStyle::State_HasFocus);
        chip.down = strip_->pressedRow() == index.row();
        chip.direction = strip_->layoutDirection();
        chip.devicePixelRatio = strip_->devicePixelRatioF();
        const QSize size = chipSize(chip);
        const int before = index.row() == 0 ? endMargin() : 0;
        const QRect logical(option.rect.left() + before, option.rect.top() + (option.rect.height() - size.height()) / 2,
                            size.width(), size.height());
        toolkit::paintChip(*painter, QStyle::visualRect(chip.direction, option.rect, logical), chip, strip_->font());
    }

private:
    toolkit::ChipLook look(const QModelIndex& index) const
    {
        toolkit::ChipLook chip;
        chip.text = index.data(Qt::DisplayRole).toString();
        chip.checked = index.data(FolderChipModel::CheckedRole).toBool();
        const QString key = index.data(FolderChipModel::KeyRole).toString();
        if (key == QLatin1String("chipStarred"))
            chip.icon = icons::icon(icons::Icon::Star);
        else if (key == QLatin1String("chipShared"))
            chip.icon = icons::icon(icons::Icon::Shared);
        return chip;
    }

    QSize chipSize(const toolkit::ChipLook& chip) const { return toolkit::chipSize(chip, strip_->font()); }

    FolderChipStrip* strip_;
};

// A band over one end of the chip strip that goes from clear to the row's background towards the edge, so a
// chip cut by the edge fades out instead of looking hidden behind the next control.
class EdgeFade final : public QWidget
{
public:
    EdgeFade(Qt::Edge edge, QWidget* parent) : QWidget(parent), edge_(edge)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(Theme::current().metrics().gapXxl + Theme::current().metrics().gapS);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor background = parentWidget()->palette().color(QPalette::Window);
        const bool towardsRight = edge_ == Qt::RightEdge;
        QLinearGradient fade(towardsRight ? 0 : width(), 0, towardsRight ? width() : 0, 0);
        fade.setColorAt(0.0, toolkit::withAlpha(background, 0.0));
        fade.setColorAt(0.75, background);
        fade.setColorAt(1.0, background);
        p.fillRect(rect(), fade);
    }

private:
    Qt::Edge edge_;
};

} // namespace

// ---- FolderChipModel ----

int FolderChipModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant FolderChipModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const folder_chips::Entry& entry = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.text;
    case KeyRole:
        return entry.key;
    case CheckedRole:
        return entry.checked;
    default:
        return {};
    }
}

void FolderChipModel::setEntries(std::vector<folder_chips::Entry> entries)
{
    const bool sameChips = entries.size() == entries_.size() &&
                           std::equal(entries.begin(), entries.end(), entries_.begin(), [](const auto& a, const auto& b) {
                               return a.key == b.key && a.text == b.text;
                           });
    if (!sameChips) {
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].checked == entries_[i].checked)
            continue;
        entries_[i].checked = entries[i].checked;
        const QModelIndex at = index(int(i), 0);
        emit dataChanged(at, at, {CheckedRole});
    }
}

QModelIndex FolderChipModel::indexOf(const QString& key) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key == key)
            return index(int(i), 0);
    }
    return {};
}

// ---- FolderChipStrip ----

FolderChipStrip::FolderChipStrip(QWidget* parent) : QListView(parent)
{
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setItemDelegate(new ChipDelegate(this));
    setCursor(Qt::PointingHandCursor);
    auto* longPress = new toolkit::LongPress(viewport());
    connect(longPress, &toolkit::LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        pressedRow_ = -1;
        viewport()->update();
        if (index.isValid())
            emit menuAsked(index.data(FolderChipModel::KeyRole).toString());
    });
}

void FolderChipStrip::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    QListView::mousePressEvent(event);
    viewport()->update();
}

void FolderChipStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int pressed = std::exchange(pressedRow_, -1);
    QListView::mouseReleaseEvent(event);
    viewport()->update();
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == pressed)
        emit chosen(index.data(FolderChipModel::KeyRole).toString());
}

void FolderChipStrip::keyPressEvent(QKeyEvent* event)
{
    const bool activate =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (activate && currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
        emit chosen(currentIndex().data(FolderChipModel::KeyRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool FolderChipStrip::viewportEvent(QEvent* event)
{
    // The wheel scrolls the chips sideways.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QListView::viewportEvent(event);
}

// ---- FolderChipRow ----

FolderChipRow::FolderChipRow(HomeScreenState* state, QWidget* parent) : QWidget(parent), state_(state)
{
    setFixedHeight(48);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    model_ = new FolderChipModel(this);
    strip_ = new FolderChipStrip(this);
    strip_->setModel(model_);
    outer->addWidget(strip_, 1);
    // Outside the scrolling strip: however many folders there are, a new one can always be made.
    newFolder_ = new toolkit::Chip(state_->l10n()->chipNewFolder(), this);
    newFolder_->setObjectName(QStringLiteral("chipNew"));
    newFolder_->setIcon(icons::icon(icons::Icon::Add));
    outer->addSpacing(kSpacing);
    outer->addWidget(newFolder_);
    outer->addSpacing(endMargin());
    connect(newFolder_, &QAbstractButton::clicked, this, [this] { detach(home_sheets::newFolder(state_, this)); });
    connect(strip_, &FolderChipStrip::chosen, this, &FolderChipRow::choose);
    connect(strip_, &FolderChipStrip::menuAsked, this, [this](const QString& key) {
        if (!key.startsWith(QLatin1String("folder:")))
            return;
        const QString id = key.mid(7);
        for (const Json& folder : state_->folders) {
            if (mr::text(folder, "id") == id) {
                detach(home_sheets::folderMenu(state_, this, folder));
                return;
            }
        }
    });

    leftFade_ = new EdgeFade(Qt::LeftEdge, this);
    rightFade_ = new EdgeFade(Qt::RightEdge, this);
    QScrollBar* bar = strip_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &FolderChipRow::placeFades);
    connect(bar, &QScrollBar::rangeChanged, this, &FolderChipRow::placeFades);
    strip_->installEventFilter(this);
    placeFades();
}

void FolderChipRow::choose(const QString& key)
{
    if (key == QLatin1String("chipAll"))
        state_->showAll();
    else if (key == QLatin1String("chipStarred"))
        state_->setStarredOnly(!state_->starredOnly);
    else if (key == QLatin1String("chipShared"))
        state_->setSharedOnly(!state_->sharedOnly);
    else if (key.startsWith(QLatin1String("folder:")))
        state_->setFolderFilter(key.mid(7));
}

void FolderChipRow::placeFades()
{
    // Scrolled to its start the strip hides chips at its end; right to left its start is the right side.
    const QScrollBar* bar = strip_->horizontalScrollBar();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool hiddenAtStart = bar->value() > bar->minimum();
    const bool hiddenAtEnd = bar->value() < bar->maximum();
    const QRect area = strip_->geometry();
    leftFade_->setGeometry(area.left(), area.top(), leftFade_->width(), area.height());
    rightFade_->setGeometry(area.right() + 1 - rightFade_->width(), area.top(), rightFade_->width(), area.height());
    leftFade_->setVisible(rtl ? hiddenAtEnd : hiddenAtStart);
    rightFade_->setVisible(rtl ? hiddenAtStart : hiddenAtEnd);
    leftFade_->raise();
    rightFade_->raise();
}

void FolderChipRow::sync()
{
    const bool wasChecked = model_->rowCount() > 0;
    std::vector<folder_chips::Entry> entries = folder_chips::entries(state_->folders, state_->filters(), *state_->l10n());
    model_->setEntries(std::move(entries));
    // A selected chip shows a check mark, which widens it.
    if (wasChecked)
        strip_->relayout();
}

bool FolderChipRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == strip_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFades();
    return QWidget::eventFilter(watched, event);
}

void FolderChipRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        placeFades();
    QWidget::changeEvent(event);
}
