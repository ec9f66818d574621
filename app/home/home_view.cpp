#include "app/home/home_view.h"

#include "app/backend/meeting_record.h"
#include "app/home/desktop_update.h"
#include "app/home/home_drafts.h"
#include "app/home/home_imports.h"
#include "app/home/home_list_model.h"
#include "app/home/home_router.h"
#include "app/home/home_row_delegate.h"
#include "app/home/home_screen_state.h"
#include "app/home/home_sheets.h"
#include "app/home/home_widgets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/layers.h"
#include "toolkit/long_press.h"
#include "toolkit/navigator.h"
#include "toolkit/progress_ring.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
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

// The cards' distance from the list's sides, and half the gap between two cards: the same as the rows'.
int cardX()
{
    return HomeRowDelegate::cardMargins().left();
}

int cardY()
{
    return HomeRowDelegate::cardMargins().top();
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
        p.setBrush(toolkit::withAlpha(c.shadow, 0.18));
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
        layout->setContentsMargins(cardX() - 4, cardY() + 6, cardX() - 4, cardY() + 6);
        layout->addWidget(tile);
    }
    DraftTile* tile() const { return tile_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(cardX() + 0.5, cardY() + 0.5, -cardX() - 0.5,
                                                     -cardY() - 0.5),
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
    // A long list is measured a batch of rows per turn of the event loop, so the window keeps painting while it is
    // laid out; the rows on screen are in the first batch.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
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
    emit rowClicked(index.row(), delegate_->hit(visualRect(index), index, at));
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

// ---- TipCard ----

TipCard::TipCard(HomeScreenState* state, QWidget* parent) : QFrame(parent), state_(state)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cardX() + 14, 4 + 8, cardX() + 4, 4 + 8);
    row->setSpacing(12);
    // The bulb takes the tip's own colour; the card paints it.
    bulb_ = new QWidget(this);
    bulb_->setFixedSize(22, 22);
    label_ = new toolkit::ElidedLabel({}, 2, this);
    label_->setFont(toolkit::sizedFont(font(), Theme::current().metrics().fontBody));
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
    path.addRoundedRect(QRectF(rect()).adjusted(cardX() + dragX_, 4, -cardX() + dragX_, -4), 12, 12);
    p.fillPath(path, toolkit::withAlpha(color_, 0.12));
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
    row->setContentsMargins(cardX() + 14, 4 + 12, cardX() + 4, 4 + 12);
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
    path.addRoundedRect(QRectF(rect()).adjusted(cardX(), 4, -cardX(), -4), 12, 12);
    p.fillPath(path, toolkit::withAlpha(Theme::current().colors().primary, 0.08));
}

void SignInNudgeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detach(state_->signInFromNudge());
}

// ---- FolderChipRow ----

namespace {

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
    chips->setContentsMargins(cardX(), 8, cardX(), 8);
    chips->setSpacing(8);
    scroller_->setWidget(strip_);
    outer->addWidget(scroller_, 1);
    // The wheel scrolls the chips sideways.
    scroller_->viewport()->installEventFilter(this);
    leftFade_ = new EdgeFade(Qt::LeftEdge, this);
    rightFade_ = new EdgeFade(Qt::RightEdge, this);
    QScrollBar* bar = scroller_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &FolderChipRow::placeFades);
    connect(bar, &QScrollBar::rangeChanged, this, &FolderChipRow::placeFades);
    scroller_->installEventFilter(this);
    placeFades();
}

void FolderChipRow::placeFades()
{
    // Scrolled to its start the strip hides chips at its end; right to left its start is the right side.
    const QScrollBar* bar = scroller_->horizontalScrollBar();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool hiddenAtStart = bar->value() > bar->minimum();
    const bool hiddenAtEnd = bar->value() < bar->maximum();
    const QRect area = scroller_->geometry();
    leftFade_->setGeometry(area.left(), area.top(), leftFade_->width(), area.height());
    rightFade_->setGeometry(area.right() + 1 - rightFade_->width(), area.top(), rightFade_->width(), area.height());
    leftFade_->setVisible(rtl ? hiddenAtEnd : hiddenAtStart);
    rightFade_->setVisible(rtl ? hiddenAtStart : hiddenAtEnd);
    leftFade_->raise();
    rightFade_->raise();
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
        connect(add, &QAbstractButton::clicked, this, [this] { detach(home_sheets::newFolder(state_, this)); });
        for (auto* chip : {all, starred, shared})
            layout->addWidget(chip);
        layout->addStretch(1);
        auto* outer = static_cast<QHBoxLayout*>(this->layout());
        outer->addSpacing(8);
        outer->addWidget(add);
        outer->addSpacing(cardX());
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
            connect(chip, &toolkit::Chip::longPressed, this, [this, folder] { detach(home_sheets::folderMenu(state_, this, folder)); });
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
    if (watched == scroller_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFades();
    if (watched == scroller_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = scroller_->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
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
    // The banner's Record goes the way every other request to record goes: never past a recording
    // screen that is open already, and home reloads only when the page answers.
    banner_ = new DesktopBanner(
        [this] {
            detach(state_->homeRouter().record(false));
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
    // The label is as wide as its longest line, and Qt draws a wrapped right-to-left text up to a space's width
    // past the label's side: room for that on each side keeps the line's last letter whole.
    const int space = hintText->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    hintText->setContentsMargins(space, 0, space, 0);
    hintRow->addWidget(hintText);
    hintRow->addStretch(1);
    empty->addWidget(hint);
    auto* emptyArea = scrolling(empty);
    emptyView_ = emptyArea;
    body_->addWidget(emptyView_);

    // The list.
    list_ = new HomeListView;
    model_ = new HomeListModel(state, list_);
    delegate_ = new HomeRowDelegate(list_);
    list_->setModel(model_);
    list_->setRowDelegate(delegate_);
    body_->addWidget(list_);
    connect(list_, &HomeListView::rowClicked, this, &HomeView::rowClicked);
    connect(list_, &HomeListView::rowLongPressed, this, &HomeView::rowLongPressed);
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list_), static_cast<QAbstractScrollArea*>(errorArea),
                                      static_cast<QAbstractScrollArea*>(emptyArea)}) {
        auto* pull = new toolkit::PullToRefresh(area);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, this, &HomeView::pullToRefresh);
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
            [this] { detach(state_->pushScreen(screens().self(), true)); });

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
        detach(state_->pushScreen(screens().search(), false));
    });
    connect(ask_, &QToolButton::clicked, this, [this] { detach(state_->pushScreen(screens().ask(), false)); });
    connect(tasks_, &QToolButton::clicked, this, [this] { detach(state_->pushScreen(screens().tasks(), false)); });
    connect(export_, &QToolButton::clicked, this, [this] { detach(state_->exportSelected()); });
    connect(move_, &QToolButton::clicked, this, [this] { detach(home_sheets::moveSelected(state_, this)); });
    connect(delete_, &QToolButton::clicked, this, [this] { detach(home_sheets::deleteSelected(state_, this)); });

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
            screen = screens().teams();
        else if (value == QLatin1String("people"))
            screen = screens().people();
        else if (value == QLatin1String("stats"))
            screen = screens().stats();
        else if (value == QLatin1String("settings"))
            screen = screens().settings();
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

void HomeView::refreshRow(const QString& meetingId)
{
    refreshAppBar();
    model_->meetingChanged(meetingId);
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
    // A long list that is still being built for the first time shows as loading.
    if ((!state_->meetings || !state_->listBuilt()) && state_->drafts.isEmpty()) {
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
    const std::vector<home_list::MeetingRow>& meetingRows = state_->meetingRows();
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
    bottom_->setGeometry(area.left(), area.top() + area.height() - buttons.height() - Theme::current().metrics().gapXl, area.width(),
                         buttons.height());
    bottom_->raise();
    // The list ends above the buttons, so its last row can scroll clear of them.
    list_->setBottomMargin(bottom_->isVisibleTo(this) ? buttons.height() + Theme::current().metrics().gapXl : 0);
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
