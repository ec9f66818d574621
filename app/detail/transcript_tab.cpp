#include "app/detail/transcript_tab.h"

#include "app/backend/meeting_record.h"
#include "app/common/app_l10n.h"
#include "app/common/screen_factory.h"
#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_delegate.h"
#include "app/detail/transcript_flows.h"
#include "app/detail/transcript_model.h"
#include "app/people/participants_row.h"
#include "platform/async.h"
#include "toolkit/long_press.h"
#include "toolkit/timings.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QVariantAnimation>

#include <cmath>

namespace mr = meeting_record;

namespace {

// Where a segment stands after a jump: this part of the list's height below its top.
constexpr double kJumpAt = 0.15;
constexpr int kJumpMs = 350;

} // namespace

TranscriptTab::TranscriptTab(DetailScreen& page, QWidget* parent)
    : QListView(parent), page_(&page), state_(page.state()),
      model_(new TranscriptModel(page.state(), app_l10n::shared(), this)), delegate_(new TranscriptDelegate(this))
{
    setObjectName(QStringLiteral("transcriptList"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setUniformItemSizes(false);
    // Rows are laid out a batch at a time, so the first screenful paints before a long transcript is measured.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    setResizeMode(QListView::Adjust);
    setItemDelegate(delegate_);
    setModel(model_);
    viewport()->setAutoFillBackground(false);

    auto* press = new toolkit::LongPress(viewport());
    connect(press, &toolkit::LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid() && index.row() > 0)
            emit fixRequested(index.row() - 1);
    });
    connect(this, &TranscriptTab::nameClicked, this, [this](int segment) {
        const QString label = model_->index(segment + 1).data(TranscriptModel::LabelRole).toString();
        if (page_)
            detach(transcript_flows::renameSpeaker(page_, label));
    });
    connect(this, &TranscriptTab::timeClicked, this, [this](int segment) {
        state_->seekTo(model_->index(segment + 1).data(TranscriptModel::StartRole).toDouble());
    });
    connect(this, &TranscriptTab::fixRequested, this, [this](int segment) {
        if (page_)
            detach(transcript_flows::fixSegment(page_, segment));
    });
    connect(state_, &DetailScreenState::changed, this, &TranscriptTab::follow);
    connect(state_, &DetailScreenState::playingChanged, model_, &TranscriptModel::refreshHighlight);
    connect(state_, &DetailScreenState::jumpRequested, this, [this](int segment) {
        model_->refreshHighlight();
        if (page_ && page_->tabs())
            page_->tabs()->setCurrentWidget(this);
        scrollToSegment(segment);
    });
    follow();
}

void TranscriptTab::follow()
{
    // A 3-hour transcript costs as much as the minutes: it is drawn once its tab shows.
    if (!state_->meeting || !isVisible())
        return;
    if (drawnFor_ == state_->contentVersion() && model_->index(0).data(Qt::DisplayRole).isValid()
        && model_->index(1).data(TranscriptModel::AudioRole).toBool() == state_->hasAudio()) {
        model_->refreshHighlight();
        return;
    }
    drawnFor_ = state_->contentVersion();
    const int keep = verticalScrollBar()->value();
    delegate_->forgetHeights();
    model_->rebuild();
    if (openingApplied_)
        verticalScrollBar()->setValue(keep);
    else
        applyOpeningPosition();
}

void TranscriptTab::applyOpeningPosition()
{
    if (!isVisible() || model_->rowCount() <= 1)
        return;
    openingApplied_ = true;
    if (state_->focusSegment && *state_->focusSegment + 1 < model_->rowCount()) {
        layOutAll();
        scrollTo(model_->index(*state_->focusSegment + 1), QAbstractItemView::PositionAtTop);
    }
}

void TranscriptTab::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    follow();
    if (!openingApplied_)
        applyOpeningPosition();
}

void TranscriptTab::resizeEvent(QResizeEvent* event)
{
    delegate_->forgetHeights();
    QListView::resizeEvent(event);
}

void TranscriptTab::layOutAll()
{
    // A place far down needs every row above it measured: from then on the list is laid out in one pass.
    if (layoutMode() == QListView::Batched)
        setLayoutMode(QListView::SinglePass);
    doItemsLayout();
}

void TranscriptTab::scrollToSegment(int segment)
{
    if (segment < 0 || segment + 1 >= model_->rowCount() || !isVisible())
        return;
    layOutAll();
    QScrollBar* bar = verticalScrollBar();
    const int from = bar->value();
    const int to = std::clamp(from + visualRect(model_->index(segment + 1)).top()
                                  - int(std::lround(viewport()->height() * kJumpAt)),
                              bar->minimum(), bar->maximum());
    if (scroll_)
        scroll_->stop();
    const int ms = toolkit::timings().animationMs(kJumpMs);
    if (ms == 0) {
        bar->setValue(to);
        return;
    }
    if (!scroll_) {
        scroll_ = new QVariantAnimation(this);
        scroll_->setEasingCurve(QEasingCurve::Linear);
        connect(scroll_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    }
    scroll_->setDuration(ms);
    scroll_->setStartValue(from);
    scroll_->setEndValue(to);
    scroll_->start();
}

QRect TranscriptTab::segmentRect(int segment) const
{
    return visualRect(model_->index(segment + 1));
}

QRect TranscriptTab::nameRect(int segment) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = segmentRect(segment);
    return delegate_->layout(option, model_->index(segment + 1)).name;
}

QRect TranscriptTab::timeRect(int segment) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = segmentRect(segment);
    return delegate_->layout(option, model_->index(segment + 1)).time;
}

void TranscriptTab::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() == 0)
        return;
    const int segment = index.row() - 1;
    if (nameRect(segment).contains(event->position().toPoint()))
        emit nameClicked(segment);
    else if (index.data(TranscriptModel::AudioRole).toBool() && timeRect(segment).contains(event->position().toPoint()))
        emit timeClicked(segment);
}

// ---- the plug-ins ----

void installTranscriptPlugins()
{
    DetailPlugins& plugins = detailPlugins();
    plugins.transcriptTab = [](DetailScreen& page) -> QWidget* { return new TranscriptTab(page); };
    plugins.participantsRow = [](DetailScreen& page) -> QWidget* {
        DetailScreenState* state = page.state();
        QPointer<DetailScreen> owner(&page);
        ParticipantsRow::Callbacks callbacks;
        callbacks.nameFor = [state](const QString& label) -> std::optional<QString> {
            return state->meeting ? mr::speakerName(*state->meeting, label) : std::nullopt;
        };
        callbacks.colorFor = [](const QString& label) { return detail_rules::speakerColor(label); };
        callbacks.autoLabels = [state] { return state->autoLabels(); };
        callbacks.onRename = [owner](const QString& label) -> QCoro::Task<> {
            if (owner)
                co_await transcript_flows::renameSpeaker(owner, label);
        };
        callbacks.onConfirm = [owner](const QString& label) -> QCoro::Task<> {
            if (owner)
                co_await transcript_flows::confirmSpeaker(owner, label);
        };
        callbacks.personPage = [](const QString& id, const std::optional<QString>& name) -> toolkit::Page* {
            return screens().person(id, name);
        };
        auto* row = new ParticipantsRow(page.meetingId, state->speakers(), std::move(callbacks), app_l10n::shared());
        // The names shown at once, as the page's record holds them, and the participants as the backend has them.
        QObject::connect(state, &DetailScreenState::speakersChanged, row, [row, state] {
            row->setSpeakers(state->speakers());
            detach(row->reload());
        });
        QObject::connect(state, &DetailScreenState::loaded, row, [row, state] { row->setSpeakers(state->speakers()); });
        return row;
    };
    plugins.playbackBar = [](DetailScreen& page) -> QWidget* { return makePlaybackBar(page); };
}
