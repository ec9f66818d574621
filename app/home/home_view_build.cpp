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
#include "app/home/float_disc.h"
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
#include <QItemSelectionModel>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace mr = meeting_record;
using toolkit::Theme;

namespace {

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

// Until the home has shown its first load; at once when it is gone.
QCoro::Task<> settledOrGone(QPointer<HomeScreenState> state)
{
    if (state)
        co_await state->untilSettled();
}

} // namespace

// ---- HomeView: building the widgets ----

HomeView::HomeView(HomeScreenState* state, QWidget* page)
    : QWidget(page), state_(state), page_(page), madeInSeed_(toolkit::Theme::current().seed().rgba()),
      madeInDark_(toolkit::Theme::current().dark())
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
    // The offers wait until the home has shown its first load.
    banner_->startAfter([state = QPointer<HomeScreenState>(state_)] { return settledOrGone(state); });
    column->addWidget(banner_);

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    // Progress.
    progressView_ = centered(new toolkit::ProgressRing(36, 3));
    body_->addWidget(progressView_);

    // The list.
    list_ = new HomeListView;
    model_ = new HomeListModel(state, list_);
    delegate_ = new HomeRowDelegate(list_);
    list_->setModel(model_);
    list_->setRowDelegate(delegate_);
    body_->addWidget(list_);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        // Rows that are being put anew move the current row on their own; the keys' meeting stays what it was.
        if (puttingRows_)
            return;
        const bool meeting = now.isValid() && model_->row(now.row()).kind == HomeRow::Kind::Meeting;
        currentMeeting_ = meeting ? now.data(HomeListModel::IdRole).toString() : QString();
    });
    connect(list_, &HomeListView::rowClicked, this, &HomeView::rowClicked);
    connect(list_, &HomeListView::rowLongPressed, this, &HomeView::rowLongPressed);
    pullToRefreshOn(list_);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, page);
    connect(refreshKey, &QShortcut::activated, this, [this, page] {
        // A sheet or dialog over the page keeps the keys to itself.
        if (toolkit::LayerManager::of(page)->layerCount() == 0)
            pullToRefresh();
    });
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
    auto* importDisc = new FloatDisc(importButton_, bottom_);
    auto* record = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.recordMeeting(), bottom_);
    record->setIcon(icons::icon(icons::Icon::Mic, toolkit::GlyphTone::OnPrimary));
    record->setIconSize(QSize(20, 20));
    record->setMinimumHeight(52);
    record->setMinimumWidth(196);
    record->setCursor(Qt::PointingHandCursor);
    record_ = record;
    self_ = new toolkit::IconButton(icons::icon(icons::Icon::Person, toolkit::GlyphTone::Primary), l10n.selfFabTooltip());
    auto* selfDisc = new FloatDisc(self_, bottom_);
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

void HomeView::pullToRefreshOn(QAbstractScrollArea* area)
{
    auto* pull = new toolkit::PullToRefresh(area);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, this, &HomeView::pullToRefresh);
}

// The error and empty pages are made the first time the home shows one: a start with a cached list shows
// neither, and their texts would cost the first frame their fonts and layouts.
QWidget* HomeView::errorPage()
{
    if (errorView_)
        return errorView_;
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
    pullToRefreshOn(errorArea);
    return errorView_;
}

QWidget* HomeView::emptyPage()
{
    if (emptyView_)
        return emptyView_;
    const AppLocalizations& l10n = *state_->l10n();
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
    pullToRefreshOn(emptyArea);
    return emptyView_;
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
