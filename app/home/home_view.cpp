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
#include "app/home/draft_card.h"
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

// ---- HomeView ----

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
        page = state_->loadError ? errorPage() : progressView_;
        if (state_->loadError)
            errorLabel_->setText(*state_->loadError);
    } else if (state_->meetings && state_->meetings->empty() && state_->drafts.isEmpty() &&
               state_->mergedList().localRows.empty()) {
        page = emptyPage();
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

    // Draft rows paint in the theme shown at the time, so a change of theme remakes only the other cards. A card
    // is made only for a row that has none: each new widget shown under the pointer asks the X server where the
    // pointer is, and waits for its answer.
    // The meeting rows are put anew: the keyboard's current row would go to the row above them, and Return would
    // open nothing. It stays on the meeting it was on while the list still has it.
    puttingRows_ = true;
    const bool newRows = model_->setRows(std::move(rows));
    for (int i = model_->headerCount(); !currentMeeting_.isEmpty() && i < model_->rowCount(); ++i) {
        const HomeRow& row = model_->row(i);
        if (row.kind == HomeRow::Kind::Meeting && row.meeting && mr::id(*row.meeting) == currentMeeting_) {
            list_->selectionModel()->setCurrentIndex(model_->index(i, 0), QItemSelectionModel::NoUpdate);
            break;
        }
    }
    puttingRows_ = false;
    const bool newHeaders = newRows || restyled_;
    restyled_ = false;
    for (int i = 0; i < model_->headerCount(); ++i) {
        const QModelIndex index = model_->index(i, 0);
        QWidget* shown = list_->indexWidget(index);
        switch (model_->row(i).kind) {
        case HomeRow::Kind::SignInNudge:
            if (newHeaders || !nudgeCard_ || shown != nudgeCard_) {
                nudgeCard_ = new SignInNudgeCard(state_);
                list_->setIndexWidget(index, nudgeCard_);
            }
            break;
        case HomeRow::Kind::Tip: {
            if (newHeaders || !tipCard_ || shown != tipCard_) {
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
            if (newHeaders || !chips_ || shown != chips_) {
                chips_ = new FolderChipRow(state_);
                list_->setIndexWidget(index, chips_);
            }
            chips_->sync();
            break;
        case HomeRow::Kind::Draft:
            if (newRows || !shown)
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
    if (event->type() != QEvent::PaletteChange)
        return;
    // A change of theme: the widgets that took their colours when they were made are made again. The style sheet
    // sets a palette on the page as it polishes it for its first show, in the theme it was made in: that is no
    // change, and remaking the page then would lay its rows out twice before the first frame.
    const toolkit::Theme& theme = toolkit::Theme::current();
    if (theme.seed().rgba() == madeInSeed_ && theme.dark() == madeInDark_)
        return;
    madeInSeed_ = theme.seed().rgba();
    madeInDark_ = theme.dark();
    if (emptyState_)
        emptyState_->setIcon(icons::icon(icons::Icon::SoundWave, toolkit::GlyphTone::Primary), 72);
    // A remake already due reads the theme when it runs.
    if (restyled_)
        return;
    restyled_ = true;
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
