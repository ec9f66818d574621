#include "app/detail/detail_screen.h"

#include "app/backend/meeting_record.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_sheets.h"
#include "app/common/detail_widgets.h"
#include "app/detail/minutes_tab.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/busy_button.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// Runs a plug-in's action for the page, if the page is still there when it is clicked.
void runAction(const DetailPlugins::Action& action, DetailScreen* page)
{
    if (action)
        detach(action(*page));
}

} // namespace

DetailScreen::DetailScreen(QString meetingId, std::optional<Json> focusTask, QWidget* parent, DetailHooks hooks,
                           audio_player_bar::Players players)
    : toolkit::Page(parent), meetingId(meetingId), focusTask(focusTask), l10n_(app_l10n::shared()),
      players_(std::move(players)),
      state_(new DetailScreenState(std::move(meetingId), std::move(focusTask), std::move(hooks), this))
{
    setObjectName(QStringLiteral("detailScreen"));
    buildAppBar();

    stack_ = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerPage);
    auto* ring = new toolkit::ProgressRing(36, 3);
    ring->setObjectName(QStringLiteral("loadingSpinner"));
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(ring, 0, Qt::AlignCenter);
    // The poll goes on trying; meanwhile the last failure and a way to try at once show under the spinner.
    loadError_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    loadError_->setObjectName(QStringLiteral("loadError"));
    loadError_->setAlignment(Qt::AlignCenter);
    loadError_->setWordWrap(true);
    spinnerColumn->addWidget(loadError_);
    retry_ = new toolkit::Button(toolkit::Button::Variant::Text, l10n_->retryAction());
    retry_->setObjectName(QStringLiteral("retryLoad"));
    spinnerColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    connect(retry_, &QPushButton::clicked, state_, &DetailScreenState::retry);
    stack_->addWidget(spinnerPage);
    buildProcessingView();
    buildMeetingView();
    setBody(stack_);

    // The state never calls its page: the page follows it.
    connect(state_, &DetailScreenState::changed, this, &DetailScreen::redraw);
    connect(state_, &DetailScreenState::ticked, this, &DetailScreen::redrawProcessing);
    connect(state_, &DetailScreenState::message, this,
            [this](const QString& text) { navigation::showMessage(this, text); });
    connect(state_, &DetailScreenState::jumpRequested, this, &DetailScreen::showSegment);
    redraw();
    state_->start();
}

DetailScreen::~DetailScreen()
{
    state_->dispose();
}

void DetailScreen::buildAppBar()
{
    const AppLocalizations& t = *l10n_;
    toolkit::AppBar* bar = appBar();
    const auto add = [&](const QIcon& icon, const QString& tip, const char* name) {
        QToolButton* button = bar->addAction(icon, tip);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    // The title takes one line and ends with an ellipsis when the meeting's title is longer.
    title_ = new toolkit::ElidedLabel({}, 1);
    title_->setObjectName(QStringLiteral("detailTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(toolkit::Theme::current().metrics().fontTitleLarge);
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->setTitleWidget(title_);
    const DetailPlugins& plugins = detailPlugins();
    ask_ = add(icons::icon(icons::Icon::Ask), t.askThisMeeting(), "ask");
    bookmark_ = add(toolkit::symbolicIcon(QStringLiteral("non-starred")), t.bookmark(), "bookmark");
    edit_ = add(icons::icon(icons::Icon::Edit), t.editMinutes(), "edit");
    fixTerm_ = add(toolkit::symbolicIcon(QStringLiteral("edit-find-replace")), t.fixMisheardTerm(), "fixTerm");
    language_ = add(icons::icon(icons::Icon::Translate), t.viewInAnotherLanguage(), "language");
    share_ = add(icons::icon(icons::Icon::Shared), t.share(), "share");
    more_ = add(icons::icon(icons::Icon::More), t.more(), "more");

    connect(ask_, &QToolButton::clicked, this, [this] { runAction(detailPlugins().ask, this); });
    connect(edit_, &QToolButton::clicked, this, [this] { runAction(detailPlugins().edit, this); });
    connect(fixTerm_, &QToolButton::clicked, this, [this] { runAction(detailPlugins().fixTerm, this); });
    connect(language_, &QToolButton::clicked, this, [this] { runAction(detailPlugins().language, this); });
    connect(share_, &QToolButton::clicked, this, [this] { runAction(detailPlugins().share, this); });
    connect(bookmark_, &QToolButton::clicked, this, [this] { detach(state_->toggleBookmark()); });
    connect(more_, &QToolButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("moreMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QString& entry : moreEntries()) {
            const QString text = entry == QLatin1String("vibe") ? l10n_->meetingVibe() : l10n_->deleteRecording();
            QAction* action = menu->addAction(text);
            action->setObjectName(entry);
            connect(action, &QAction::triggered, this, [this, entry] { chooseMore(entry); });
        }
        menu->popup(more_->mapToGlobal(QPoint(more_->width() - menu->sizeHint().width(), more_->height())));
    });
    // Actions whose feature is not there yet are not offered.
    ask_->setProperty("plugged", bool(plugins.ask));
    edit_->setProperty("plugged", bool(plugins.edit));
    fixTerm_->setProperty("plugged", bool(plugins.fixTerm));
    language_->setProperty("plugged", bool(plugins.language));
    share_->setProperty("plugged", bool(plugins.share));
}

void DetailScreen::buildProcessingView()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    processingView_ = new QWidget;
    processingView_->setObjectName(QStringLiteral("processingView"));
    auto* column = new QVBoxLayout(processingView_);
    column->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapXxl);
    column->setSpacing(m.gapM);
    column->addStretch(1);
    progress_ = new detail_widgets::FillBar(8, {}, 900);
    progress_->setObjectName(QStringLiteral("processingProgress"));
    progress_->setFixedWidth(220);
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    column->addSpacing(m.gapS);
    const auto line = [&](const char* name, toolkit::TextStyle style, toolkit::TextTone tone) {
        QLabel* label = toolkit::makeLabel({}, style, tone);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    headline_ = line("processingHeadline", toolkit::TextStyle::TitleMedium, toolkit::TextTone::Normal);
    QFont bold = headline_->font();
    bold.setBold(true);
    headline_->setFont(bold);
    eta_ = line("processingEta", toolkit::TextStyle::Body, toolkit::TextTone::Primary);
    body_ = line("processingBody", toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    working_ = line("processingWorking", toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    column->addStretch(2);
    stack_->addWidget(processingView_);
}

void DetailScreen::buildMeetingView()
{
    meetingView_ = new QWidget;
    meetingView_->setObjectName(QStringLiteral("meetingView"));
    meetingColumn_ = new QVBoxLayout(meetingView_);
    meetingColumn_->setContentsMargins(0, 0, 0, 0);
    meetingColumn_->setSpacing(0);
    // The bar's actions leave its title a few letters at the window's usual width: the meeting's title gets the
    // page's whole width under them, on up to two lines.
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    meetingTitle_ = new toolkit::ElidedLabel({}, 2);
    meetingTitle_->setObjectName(QStringLiteral("meetingTitle"));
    meetingTitle_->setFont(title_->font());
    auto* titleRow = new QWidget;
    auto* titleColumn = new QVBoxLayout(titleRow);
    titleColumn->setContentsMargins(m.gapXl, 0, m.gapXl, m.gapS);
    titleColumn->addWidget(meetingTitle_);
    meetingColumn_->addWidget(titleRow);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("detailTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(true);
    minutes_ = new MinutesTab(state_, l10n_);
    tabs_->addTab(minutes_, l10n_->tabMinutes());
    QWidget* transcript = nullptr;
    if (detailPlugins().transcriptTab)
        transcript = detailPlugins().transcriptTab(*this);
    if (!transcript) {
        transcriptFallback_ = new QPlainTextEdit;
        transcriptFallback_->setObjectName(QStringLiteral("transcriptText"));
        transcriptFallback_->setReadOnly(true);
        transcriptFallback_->setFrameShape(QFrame::NoFrame);
        transcript = transcriptFallback_;
    }
    tabs_->addTab(transcript, l10n_->tabTranscript());
    meetingColumn_->addWidget(tabs_, 1);
    connect(tabs_, &QTabWidget::currentChanged, this, &DetailScreen::fillTranscriptIfShown);
    connect(minutes_, &MinutesTab::threadRequested, this, [this] { detach(showThread()); });
    connect(minutes_, &MinutesTab::followUpRequested, this, [this] { detach(recordFollowUp()); });
    connect(minutes_, &MinutesTab::sharePdfRequested, this, [this] { runAction(detailPlugins().sharePdf, this); });
    connect(minutes_, &MinutesTab::shareMdRequested, this, [this] { runAction(detailPlugins().shareMd, this); });
    stack_->addWidget(meetingView_);
}

void DetailScreen::redraw()
{
    if (!state_->meeting)
        view_ = View::Loading;
    else if (state_->processing())
        view_ = View::Processing;
    else
        view_ = View::Meeting;

    const bool meetingShown = view_ == View::Meeting;
    ask_->setVisible(meetingShown && ask_->property("plugged").toBool());
    bookmark_->setVisible(meetingShown);
    edit_->setVisible(meetingShown && edit_->property("plugged").toBool());
    fixTerm_->setVisible(meetingShown && fixTerm_->property("plugged").toBool());
    language_->setVisible(meetingShown && language_->property("plugged").toBool());
    share_->setVisible(meetingShown && share_->property("plugged").toBool());
    more_->setVisible(meetingShown);

    switch (view_) {
    case View::Loading:
        appBar()->setTitle({});
        title_->setText({});
        loadError_->setText(state_->loadError.value_or(QString()));
        loadError_->setVisible(state_->loadError.has_value());
        retry_->setVisible(state_->loadError.has_value());
        stack_->setCurrentIndex(0);
        break;
    case View::Processing:
        appBar()->setTitle(l10n_->workingOnIt());
        title_->setText(l10n_->workingOnIt());
        stack_->setCurrentWidget(processingView_);
        redrawProcessing();
        break;
    case View::Meeting:
        stack_->setCurrentWidget(meetingView_);
        redrawMeeting();
        break;
    }
}

void DetailScreen::redrawProcessing()
{
    if (view_ != View::Processing)
        return;
    const detail_rules::ProcessingView shown = state_->processingView(*l10n_);
    progress_->setValue(shown.progress);
    headline_->setText(shown.headline);
    eta_->setText(shown.eta.value_or(QString()));
    eta_->setVisible(shown.eta.has_value());
    body_->setText(shown.body);
    working_->setVisible(shown.workingMinutes > 0);
    if (shown.workingMinutes > 0)
        working_->setText(l10n_->workingForMin(int(std::min<qint64>(shown.workingMinutes, INT_MAX))));
}

void DetailScreen::redrawMeeting()
{
    const Json& meeting = *state_->meeting;
    appBar()->setTitle(meeting_record::text(meeting, "title", l10n_->meetingFallbackTitle()));
    title_->setText({});
    meetingTitle_->setText(appBar()->title());

    const bool starred = state_->bookmarked();
    bookmark_->setIcon(toolkit::symbolicIcon(starred ? QStringLiteral("starred") : QStringLiteral("non-starred"),
                                             starred ? toolkit::GlyphTone::Primary : toolkit::GlyphTone::OnSurfaceVariant));
    bookmark_->setToolTip(starred ? l10n_->removeBookmark() : l10n_->bookmark());
    language_->setEnabled(!state_->translating);
    language_->setIcon(icons::icon(icons::Icon::Translate, state_->translatedLanguage ? toolkit::GlyphTone::Primary
                                                                                      : toolkit::GlyphTone::OnSurfaceVariant));
    share_->setEnabled(!state_->sharing);
    // A document, a link or a translation takes up to a minute and a half: a spinner says it is coming.
    toolkit::showBusy(language_, state_->translating);
    toolkit::showBusy(share_, state_->sharing);

    if (!meetingShownOnce_) {
        meetingShownOnce_ = true;
        if (detailPlugins().participantsRow)
            if (QWidget* row = detailPlugins().participantsRow(*this))
                minutes_->setParticipantsRow(row);
        tabs_->setCurrentIndex(state_->initialTab());
    }
    if (minutesDrawnFor_ != state_->contentVersion()) {
        minutesDrawnFor_ = state_->contentVersion();
        companionsDrawnFor_ = state_->companionsVersion();
        minutes_->rebuild();
    } else if (companionsDrawnFor_ != state_->companionsVersion()) {
        companionsDrawnFor_ = state_->companionsVersion();
        minutes_->refreshCompanions();
    }
    fillTranscriptIfShown();

    // The playback bar follows the audio: it goes when the recording was deleted or cannot be loaded.
    if (state_->hasAudio() && !playback_ && detailPlugins().playbackBar) {
        playback_ = detailPlugins().playbackBar(*this);
        if (playback_)
            meetingColumn_->addWidget(playback_);
    } else if (!state_->hasAudio() && playback_) {
        delete playback_;
    }
}

// A 3-hour transcript takes as long to set as the whole minutes tab: it is set when its tab shows.
void DetailScreen::fillTranscriptIfShown()
{
    if (!transcriptFallback_ || !state_->meeting || view_ != View::Meeting
        || tabs_->currentWidget() != transcriptFallback_ || transcriptDrawnFor_ == state_->contentVersion())
        return;
    transcriptDrawnFor_ = state_->contentVersion();
    fillTranscriptFallback();
}

void DetailScreen::fillTranscriptFallback()
{
    QStringList lines;
    const Json& segments = meeting_record::segments(*state_->meeting);
    const std::optional<Json>& translation = state_->translation;
    lines.reserve(qsizetype(segments.size()));
    std::size_t index = 0;
    for (const Json& segment : segments) {
        const QString text = translation ? meeting_record::segmentText(segment, index, *translation)
                                         : meeting_record::text(segment, "text");
        ++index;
        lines << detail_rules::displayName(*state_->meeting, meeting_record::text(segment, "speaker"))
                     + QStringLiteral(": ") + text;
    }
    transcriptFallback_->setPlainText(lines.join(QLatin1Char('\n')));
    if (state_->focusSegment) {
        QTextCursor cursor(transcriptFallback_->document()->findBlockByNumber(*state_->focusSegment));
        cursor.select(QTextCursor::BlockUnderCursor);
        transcriptFallback_->setTextCursor(cursor);
        transcriptFallback_->centerCursor();
    }
}

void DetailScreen::showSegment(int index)
{
    if (view_ != View::Meeting)
        return;
    tabs_->setCurrentIndex(1);
    if (!transcriptFallback_)
        return;
    const QTextBlock block = transcriptFallback_->document()->findBlockByNumber(index);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.select(QTextCursor::BlockUnderCursor);
    transcriptFallback_->setTextCursor(cursor);
    // The segment's top stands 15 % of the list's height below its top.
    const int lineHeight = std::max(1, transcriptFallback_->fontMetrics().lineSpacing());
    const int linesAbove = int(std::lround(0.15 * transcriptFallback_->viewport()->height() / lineHeight));
    transcriptFallback_->verticalScrollBar()->setValue(std::max(0, index - linesAbove));
}

QStringList DetailScreen::moreEntries() const
{
    QStringList entries{QStringLiteral("vibe")};
    if (state_->hasAudio())
        entries << QStringLiteral("delete-audio");
    return entries;
}

void DetailScreen::chooseMore(const QString& entry)
{
    if (entry == QLatin1String("vibe"))
        detach(showVibe());
    else if (entry == QLatin1String("delete-audio") && state_->hasAudio())
        detach(confirmDeleteRecording());
}

QCoro::Task<> DetailScreen::showVibe()
{
    QPointer self(this);
    const std::optional<Json> vibe = co_await state_->readVibe();
    if (!self || !vibe)
        co_return;
    QWidget* content = detail_sheets::vibeSheet(*vibe, *l10n_);
    co_await toolkit::LayerManager::of(this)->showSheet(content);
}

QCoro::Task<> DetailScreen::confirmDeleteRecording()
{
    QPointer self(this);
    toolkit::AlertSpec spec;
    spec.title = l10n_->deleteRecordingTitle();
    spec.body = l10n_->deleteRecordingBody();
    spec.actions = {{l10n_->cancel(), false}, {l10n_->delete_(), true, toolkit::Button::Variant::Filled}};
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
    if (!self || answer != QVariant(true))
        co_return;
    co_await state_->deleteRecording();
}

QCoro::Task<> DetailScreen::showThread()
{
    QPointer self(this);
    if (!state_->allMeetings)
        co_return;
    // The thread as it is when the sheet opens.
    std::vector<Json> members;
    for (const int position : state_->thread())
        members.push_back((*state_->allMeetings)[std::size_t(position)]);
    if (members.empty())
        co_return;
    QWidget* content = detail_sheets::threadSheet(members, meetingId, *l10n_);
    const QVariant chosen = co_await toolkit::LayerManager::of(this)->showSheet(content);
    if (!self || !chosen.isValid() || !navigator())
        co_return;
    const int index = chosen.toInt();
    if (index < 0 || index >= int(members.size()))
        co_return;
    navigation::open(navigator(), screens().detail(meeting_record::id(members[std::size_t(index)])));
}

QCoro::Task<> DetailScreen::recordFollowUp()
{
    QPointer self(this);
    if (!navigator() || !state_->meeting)
        co_return;
    toolkit::Page* recording = screens().recording(state_->followUpArgs());
    const QVariant kept = co_await navigator()->push(recording);
    // A follow-up that was kept and sent closes the meeting it followed up too.
    if (self && kept.metaType() == QMetaType::fromType<bool>() && kept.toBool())
        finish();
}
