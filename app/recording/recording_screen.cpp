/*
 * Draws the page for one recording and puts its questions to the user, while the
 * RecordingScreenState it owns holds the data and carries out the choices. The constructor makes
 * the state, then the widgets, then fills them once; the first show sets up the window guard and
 * begins the state from the event loop. From there the state's signals lead to refresh, showClock
 * or the chip rebuilds, and clicks and edits go back to the state. The questions are coroutines
 * that wait for an alert, so after each wait they must check that the page still lives before they
 * touch it. gActiveScreen lets the static confirmClose find the page without being handed one.
 */
#include "app/recording/recording_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/consent_toggle.h"
#include "app/recording/level_meter.h"
#include "app/recording/processing_options.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options_sheet.h"
#include "app/recording/recording_activity.h"
#include "app/recording/recording_files.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/chip_strip.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The page whose start sequence has begun, while it lives: the one the window's close guard asks.
QPointer<RecordingScreen> gActiveScreen;

} // namespace

// ---- the page --------------------------------------------------------------------------------------------

namespace {

toolkit::AlertSpec alertSpec(QString title, QString body, std::vector<toolkit::AlertAction> actions)
{
    toolkit::AlertSpec spec;
    spec.title = std::move(title);
    spec.body = std::move(body);
    spec.actions = std::move(actions);
    return spec;
}

// A row of chips of which one is chosen, in one strip that scrolls sideways when it is wider than the page.
toolkit::ChipStrip* chipRow(const QString& name, toolkit::ChoiceChipModel*& model, QWidget* owner)
{
    // Made without a parent; the strip gets one when build adds it to the column.
    auto* strip = new toolkit::ChipStrip;
    strip->setObjectName(name);
    strip->setCentred(true);
    strip->setChipGap(toolkit::Theme::current().metrics().gapS);
    strip->setFixedHeight(toolkit::Theme::current().metrics().chipHeight + 14);
    // The model belongs to the owner, not to the strip, and reaches the caller through the
    // reference, so the caller's member is set before a rebuild needs it.
    model = new toolkit::ChoiceChipModel(owner);
    strip->setModel(model);
    // Stays hidden until a rebuild has chips to put in it.
    strip->hide();
    return strip;
}

// Reads any string field of a record, not just a name: the callers use it for "id", "name" and
// "label". A field that is missing comes back as an empty string.
QString nameOf(const Json& record, std::string_view key)
{
    return meeting_record::string(record, key).value_or(QString());
}

} // namespace

// The order matters: build reads the state, and refresh writes into the widgets that build makes.
// Signals are connected last, so nothing the state emits can reach a widget that does not exist
// yet.
RecordingScreen::RecordingScreen(Args args, QWidget* parent) : toolkit::Page(parent)
{
    setObjectName(QStringLiteral("recordingScreen"));
    RecordingQuestions questions;
    questions.onlyRoomRecorded = [this]() { return askOnlyRoomRecorded(); };
    questions.discardPartialCapture = [this](qint64 captured, qint64 elapsed) {
        return askDiscardPartialCapture(captured, elapsed);
    };
    questions.processingOptions = [this]() { return processing_options::askProcessingOptions(this, state_->l10n()); };
    // As a child of the page the state outlives the destructor's body and goes with the page's
    // other children, so the raw pointer needs no delete.
    state_ = new RecordingScreenState(std::move(args), std::move(questions), this);
    build();
    refresh();
    // The state never calls its page: the page follows it.
    connect(state_, &RecordingScreenState::changed, this, &RecordingScreen::refresh);
    // Levels bypass refresh: only the meter is updated, and the labels and buttons stay untouched.
    connect(state_, &RecordingScreenState::levelChanged, this, [this] {
        levelMeter_->set(state_->level(), state_->levelHistory(), state_->isPaused());
    });
    // Every second of a recording: the clock alone changes, and nothing else of the page is looked at.
    connect(state_, &RecordingScreenState::clockTicked, this, [this] {
        // A tick missed while the window is away is not lost, because setOnScreen runs a full
        // refresh when it comes back and reads the elapsed time anew.
        if (onScreen_)
            showClock(recording_files::clockText(state_->elapsedSeconds()));
    });
    // The chip rows are filled here and not in refresh, so a plain change of the state does not
    // rebuild them.
    connect(state_, &RecordingScreenState::teamsChanged, this, &RecordingScreen::rebuildTeamChips);
    connect(state_, &RecordingScreenState::templatesChanged, this, &RecordingScreen::rebuildTemplateChips);
    connect(state_, &RecordingScreenState::message, this,
            [this](const QString& text) { navigation::showMessage(this, text); });
    connect(state_, &RecordingScreenState::messageHidden, this, [this] { navigation::hideMessage(this); });
    connect(state_, &RecordingScreenState::closeRequested, this, [this](const QVariant& result) { finish(result); });
    connect(state_, &RecordingScreenState::recordingStarted, this, &RecordingScreen::recordingStarted);
}

RecordingScreen::~RecordingScreen()
{
    // A QPointer is cleared only in the base class destructors, so it still names this page here.
    // The flag is dropped when this page is the active one or when none is; if another page has
    // taken over since, its flag must stay set.
    if (gActiveScreen == this || !gActiveScreen)
        recording_activity::setActive(false);
    // The window may have been destroyed before the page, in which case the pointer is null and
    // there is no filter left to remove.
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
}

void RecordingScreen::tick()
{
    state_->tick();
}

void RecordingScreen::appResumed()
{
    state_->appResumed();
}

// Answers with the id of the chosen action: "cancel", "settings" or "record". An answer that holds
// no string becomes an empty one, which matches none of the three.
QCoro::Task<QString> RecordingScreen::askOnlyRoomRecorded()
{
    const AppLocalizations& t = state_->l10n();
    const toolkit::AlertSpec question = alertSpec(t.onlyRoomRecordedTitle(), t.onlyRoomRecordedBody(), {
        {t.cancel(), QStringLiteral("cancel"), toolkit::Button::Variant::Text},
        {t.openSettings(), QStringLiteral("settings"), toolkit::Button::Variant::Text},
        {t.recordAnyway(), QStringLiteral("record"), toolkit::Button::Variant::Filled},
    });
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
    co_return answer.toString();
}

// Both lengths are shown as minutes rounded up. Only an explicit "discard" gives true; any other
// answer, an empty one included, counts as keeping what was captured.
QCoro::Task<bool> RecordingScreen::askDiscardPartialCapture(qint64 captured, qint64 elapsed)
{
    const AppLocalizations& t = state_->l10n();
    const toolkit::AlertSpec question =
        alertSpec(t.partNotCapturedTitle(),
                  t.partNotCapturedBody(recording_files::minutesRoundedUp(captured),
                                        recording_files::minutesRoundedUp(elapsed)),
                  {
                      {t.discard(), QStringLiteral("discard"), toolkit::Button::Variant::Text},
                      {t.saveWhatWeHave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
                  });
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
    co_return answer == QStringLiteral("discard");
}

void RecordingScreen::showEvent(QShowEvent* event)
{
    toolkit::Page::showEvent(event);
    // A page can be shown many times, for instance after it was hidden, but the filter, the
    // connections and the start sequence below must be set up once.
    if (started_)
        return;
    started_ = true;
    // Asked here and not in the constructor, since the page has its top-level window only once it
    // has been placed in one.
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
    // Without a native handle no visibility changes are followed, and onScreen_ keeps its initial
    // true, so the page goes on drawing.
    if (QWindow* handle = watchedWindow_->windowHandle()) {
        connect(handle, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            setOnScreen(visibility != QWindow::Hidden && visibility != QWindow::Minimized);
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            state_->appResumed();
    });
    // Started from the event loop, not from inside the show: the sequence may close the page at once.
    QTimer::singleShot(0, this, [this] {
        // Set before begin, because recoverLeftoverTracks returns at once while the flag is up: a
        // recovery started later must not take the tracks of the running capture for leftovers.
        // The timer has the page as its context, so none of this runs if the page is gone by then.
        recording_activity::setActive(true);
        gActiveScreen = this;
        state_->begin();
    });
}

// Holds a close back only while a recording runs that is not being finished yet; any other event
// takes the usual way. An event filter cannot wait for an answer, so it refuses this close and
// starts the question on its own, which closes the window again if the answer allows it. Returning
// true keeps the event from the window itself.
bool RecordingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Close && state_->recording() &&
        !state_->isFinishing()) {
        event->ignore();
        detach(askBeforeWindowCloses());
        return true;
    }
    return toolkit::Page::eventFilter(watched, event);
}

// ---- the questions of finishing ----

QCoro::Task<bool> RecordingScreen::mayGoBack()
{
    // The answer is false whatever the user picks: saving and discarding end in the state's
    // closeRequested signal, and it is finish that then takes the page away.
    co_await exitQuestion();
    co_return false;
}

// Asks whether to go on, discard or save, and acts on the answer. Does nothing when finishing has
// begun, as there is no longer a choice to make.
QCoro::Task<> RecordingScreen::exitQuestion()
{
    if (state_->isFinishing())
        co_return;
    // The page can be destroyed while the alert waits, and this coroutine would then resume with a
    // dangling this.
    QPointer self(this);
    const AppLocalizations& t = state_->l10n();
    const toolkit::AlertSpec question = alertSpec(t.stopRecordingTitle(), t.stopRecordingBody(), {
        {t.cancel(), QStringLiteral("cancel"), toolkit::Button::Variant::Text},
        {t.discard(), QStringLiteral("discard"), toolkit::Button::Variant::Danger},
        {t.stopAndSave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
    });
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
    // The pointer is tested first, since state_ is a member of the page and must not be read once
    // the page has gone. The state may also have closed or begun to finish while the question was
    // open, and the answer then comes too late.
    if (!self || state_->isClosed() || state_->isFinishing())
        co_return;
    // Detached, so the question ends here and back does not wait for the upload. "cancel" matches
    // neither branch and the recording simply goes on.
    if (answer == QStringLiteral("save"))
        detach(state_->stopAndUpload());
    else if (answer == QStringLiteral("discard"))
        detach(state_->discard());
}

QCoro::Task<bool> RecordingScreen::confirmClose()
{
    // A copy of its own for the whole wait: the global can come to name another page while the
    // alert is open, but the answer belongs to the page that was asked about.
    QPointer<RecordingScreen> screen = gActiveScreen;
    if (!screen || !screen->state_->recording() || screen->state_->isFinishing())
        co_return true;
    const AppLocalizations& t = screen->state_->l10n();
    const toolkit::AlertSpec question = alertSpec(t.stopRecordingTitle(), t.stopRecordingBody(), {
        {t.cancel(), QStringLiteral("keep"), toolkit::Button::Variant::Text},
        {t.stopAndSave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
    });
    const QVariant answer = co_await toolkit::LayerManager::of(screen)->alert(question);
    // With the page gone or already finishing, the answer has nothing left to act on, so the
    // window is free to close.
    if (!screen || screen->state_->isFinishing())
        co_return true;
    // "keep" and an empty answer both leave the window open.
    if (answer != QStringLiteral("save"))
        co_return false;
    // The window waits for the draft: when keepAsDraft answers false, the close is refused and the
    // window stays.
    const bool kept = co_await screen->state_->keepAsDraft();
    co_return kept;
}

QCoro::Task<> RecordingScreen::askBeforeWindowCloses()
{
    // Copied into the coroutine before the wait. Keeping the draft may end the page, and
    // watchedWindow_ could not be read through it afterwards, while this local pointer stays valid
    // and turns null if the window goes.
    QPointer<QWidget> window = watchedWindow_;
    const bool mayClose = co_await confirmClose();
    if (!mayClose || !window)
        co_return;
    // The recording is safe now; this close passes the guard.
    window->close();
}

// ---- drawing ----

void RecordingScreen::build()
{
    const AppLocalizations& t = state_->l10n();
    const RecordingScreenArgs& args = state_->args();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();

    appBar()->setTitle(args.selfNote ? t.selfTitle() : t.recordingTitle());
    auto* closeButton = new toolkit::IconButton(toolkit::glyph(toolkit::Glyph::Close), t.cancel());
    closeButton->setObjectName(QStringLiteral("close"));
    // Takes the same way as back, so the button cannot skip the exit question.
    connect(closeButton, &QAbstractButton::clicked, this, [this] {
        if (toolkit::Navigator* nav = navigator())
            nav->back();
    });
    appBar()->setLeading(closeButton);

    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(m.gapXxl, m.gapS, m.gapXxl, m.gapL);
    column->setSpacing(m.gapM);

    // The content sits in the middle of the free height, the bottom buttons at the bottom.
    column->addStretch(1);
    auto* meter = new LevelMeter(content);
    // The meter itself offers to resume a paused recording and reports the tap through this
    // callback.
    meter->onResume = [this] { state_->resumeTapped(); };
    levelMeter_ = meter;
    column->addWidget(levelMeter_, 0, Qt::AlignHCenter);

    clock_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Display);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setAlignment(Qt::AlignCenter);
    QFont clockFont = clock_->font();
    clockFont.setPixelSize(m.fontDisplay + 12);
    clockFont.setWeight(QFont::Light);
    clock_->setFont(clockFont);
    column->addWidget(clock_, 0, Qt::AlignHCenter);

    status_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    status_->setObjectName(QStringLiteral("status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    column->addWidget(status_);

    // Present only when the recording follows up an earlier one.
    if (args.parentTitle) {
        auto* followUp = new toolkit::ElidedLabel(t.followUpOf(*args.parentTitle), 1, content);
        followUp->setObjectName(QStringLiteral("followUp"));
        column->addWidget(followUp);
    }

    if (args.brief) {
        auto* card = new toolkit::Card(toolkit::Card::Variant::Tinted);
        card->setObjectName(QStringLiteral("lastTime"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        auto* cardScroll = new QScrollArea;
        cardScroll->setFrameShape(QFrame::NoFrame);
        cardScroll->setWidgetResizable(true);
        cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A longer list scrolls inside the card instead of pushing the title and the chips down
        // the page.
        cardScroll->setMaximumHeight(180);
        // Without this the scroll area and the widget inside it could paint their own background
        // over the card's tint.
        cardScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* lines = new QWidget;
        auto* lineColumn = new QVBoxLayout(lines);
        lineColumn->setContentsMargins(m.gapL, m.gapM, m.gapL, m.gapM);
        lineColumn->setSpacing(m.gapXs);
        lineColumn->addWidget(toolkit::makeLabel(t.lastTimeHeader(), toolkit::TextStyle::TitleSmall, toolkit::TextTone::Primary));
        // The first three decisions and, below, the first four open actions. mid takes what there
        // is when the list is shorter, so no length check is needed.
        for (const QString& decision : args.brief->decisions.mid(0, 3))
            lineColumn->addWidget(new toolkit::ElidedLabel(QStringLiteral("✔ ") + decision, 2));
        for (const QString& action : args.brief->openActions.mid(0, 4))
            lineColumn->addWidget(new toolkit::ElidedLabel(QStringLiteral("◻ ") + action, 2));
        cardScroll->setWidget(lines);
        cardColumn->addWidget(cardScroll);
        column->addWidget(card);
    }

    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("titleField"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setPlaceholderText(args.selfNote ? t.nameThisNoteHint() : t.nameThisMeetingHint());
    column->addWidget(title_);
    // Passed on with every edit, so the state has the current title whichever way the recording
    // ends.
    connect(title_, &QLineEdit::textChanged, state_, &RecordingScreenState::setTitle);

    // Fills teamChips_ through the reference; the connections and rebuilds below rely on both
    // models being set.
    teamRow_ = chipRow(QStringLiteral("teamChips"), teamChips_, this);
    templateRow_ = chipRow(QStringLiteral("templateChips"), templateChips_, this);
    column->addWidget(teamRow_);
    column->addWidget(templateRow_);
    // Chip 0 is "personal" or "general"; chip i the (i-1)th team or template.
    connect(teamRow_, &toolkit::ChipStrip::chosen, this, [this](const QModelIndex& chip) {
        // Read at the moment of the click, so the row is matched against the current list. With
        // three teams, row 2 picks teams[1]; row 0, an invalid index (-1) or a row past the end
        // picks no team.
        const std::vector<Json>& teams = state_->teams();
        const int row = chip.row();
        if (row <= 0 || row > int(teams.size()))
            state_->chooseTeam(std::nullopt);
        else
            state_->chooseTeam(nameOf(teams[size_t(row - 1)], "id"));
        // The choice is marked in the model here, since choosing a chip does not rebuild the row
        // in this handler.
        teamChips_->setChosen(row);
    });
    connect(templateRow_, &toolkit::ChipStrip::chosen, this, [this](const QModelIndex& chip) {
        const std::vector<Json>& templates = state_->templates();
        const int row = chip.row();
        if (row <= 0 || row > int(templates.size()))
            state_->chooseTemplate(std::nullopt);
        else
            state_->chooseTemplate(nameOf(templates[size_t(row - 1)], "id"));
        templateChips_->setChosen(row);
    });
    // Shows what the state already holds; lists that arrive later come through teamsChanged and
    // templatesChanged.
    rebuildTeamChips();
    rebuildTemplateChips();

    // A note to self has no consent toggle, so consent_ stays null and must be tested before use,
    // as refresh does.
    if (!args.selfNote) {
        consent_ = new ConsentToggle(content);
        column->addWidget(consent_);
        connect(consent_, &QAbstractButton::toggled, state_, &RecordingScreenState::setConsentNoted);
    }
    // Together with the stretch above the meter this shares the free height equally, which centres
    // the content.
    column->addStretch(1);
    scroller->setWidget(content);
    outer->addWidget(scroller, 1);

    // The bottom: Mark and Finish while recording, the upload's progress once finishing.
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottom"));
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(m.gapXxl, m.gapM, m.gapXxl, m.gapXxl);

    // The buttons and the upload's progress share this place: refresh shows one and hides the
    // other, depending on whether the recording is finishing.
    actions_ = new QWidget;
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m.gapM);
    markButton_ = new toolkit::Button(toolkit::Button::Variant::Outlined);
    markButton_->setObjectName(QStringLiteral("mark"));
    finishButton_ = new toolkit::Button(toolkit::Button::Variant::Filled, t.finish());
    finishButton_->setObjectName(QStringLiteral("finish"));
    finishButton_->setIcon(toolkit::symbolicIcon(QStringLiteral("media-playback-stop"), toolkit::GlyphTone::OnPrimary));
    for (toolkit::Button* button : {markButton_, finishButton_}) {
        button->setMinimumHeight(m.controlHeight + m.gapM);
        button->setIconSize(QSize(m.iconSize - 4, m.iconSize - 4));
        row->addWidget(button, 1);
    }
    connect(markButton_, &QAbstractButton::clicked, state_, &RecordingScreenState::mark);
    connect(finishButton_, &QAbstractButton::clicked, this, [this] { detach(state_->stopAndUpload()); });
    bottomColumn->addWidget(actions_);

    upload_ = new QWidget;
    auto* uploadColumn = new QVBoxLayout(upload_);
    uploadColumn->setContentsMargins(0, 0, 0, 0);
    uploadBar_ = new QProgressBar;
    uploadBar_->setObjectName(QStringLiteral("uploadBar"));
    // Finer than whole percents, so the bar moves smoothly. refresh scales the progress to match:
    // 0.42 sets the bar to 420 and the text to 42.
    uploadBar_->setRange(0, 1000);
    uploadBar_->setTextVisible(false);
    uploadBar_->setFixedHeight(6);
    uploadText_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    uploadText_->setObjectName(QStringLiteral("uploadText"));
    uploadText_->setAlignment(Qt::AlignCenter);
    uploadColumn->addWidget(uploadBar_);
    uploadColumn->addWidget(uploadText_);
    bottomColumn->addWidget(upload_);
    outer->addWidget(bottom);

    setBody(body);
}

// Builds the row anew from the state's list and marks the chosen team. It stays empty, and so
// hidden, for a note to self or when there are no teams. If the chosen id is not in the list, the
// first chip is marked, but the state's choice is left as it is.
void RecordingScreen::rebuildTeamChips()
{
    const AppLocalizations& t = state_->l10n();
    const std::optional<QString>& chosen = state_->teamId();
    QStringList chips;
    int selected = 0;
    if (!state_->args().selfNote && !state_->teams().empty()) {
        chips.reserve(qsizetype(state_->teams().size()) + 1);
        chips << t.personal();
        for (const Json& team : state_->teams()) {
            const QString name = nameOf(team, "name");
            // The size before the append is the index this team's chip is about to get: with
            // "personal" and one team in the list, the second team gets 2.
            if (chosen && nameOf(team, "id") == *chosen)
                selected = int(chips.size());
            chips << (name.isEmpty() ? t.teamFallback() : name);
        }
    }
    // Must come before the next line, which moves the chips away and leaves nothing reliable to
    // test.
    teamRow_->setVisible(!chips.isEmpty());
    teamChips_->setChips(std::move(chips), selected);
}

// Works like rebuildTeamChips, with "general" as the first chip for no template chosen. The list
// is also moved into the model last, after its emptiness has decided whether the row shows.
void RecordingScreen::rebuildTemplateChips()
{
    const std::optional<QString>& chosen = state_->templateId();
    QStringList chips;
    int selected = 0;
    if (!state_->args().selfNote && !state_->templates().empty()) {
        chips.reserve(qsizetype(state_->templates().size()) + 1);
        chips << state_->l10n().templateGeneral();
        for (const Json& entry : state_->templates()) {
            if (chosen && nameOf(entry, "id") == *chosen)
                selected = int(chips.size());
            chips << nameOf(entry, "label");
        }
    }
    templateRow_->setVisible(!chips.isEmpty());
    templateChips_->setChips(std::move(chips), selected);
}

// A hidden or minimised window shows nothing: the meter takes no levels and the page is left as it is until
// the window shows again, which brings it up to date.
void RecordingScreen::setOnScreen(bool onScreen)
{
    // The window also reports changes between, say, normal and maximised, which make no difference
    // here and must not cause another refresh.
    if (onScreen == onScreen_)
        return;
    // Set before refresh is called, which returns at once while this is false.
    onScreen_ = onScreen;
    state_->setLevelsShown(onScreen);
    if (onScreen)
        refresh();
}

// The clock changes every second. A label sized to its text would lay the page out again each time; one of a
// fixed size, wide enough for the widest digits of the time's shape, only repaints itself. Its size changes
// when the shape does (at the first hour, at ten hours).
void RecordingScreen::showClock(const QString& text)
{
    // The shape is just the number of characters, so a text of the same length skips the fitting.
    // The initial -1 matches no text, which makes the first call fit the label.
    if (text.size() != clockShape_) {
        clockShape_ = int(text.size());
        // The label measures each sample itself, so the size holds its margins and line height as it draws them;
        // free of the old size first, which a wrapping label would measure within.
        clock_->setMinimumSize(0, 0);
        // Undoes the maximum that the last setFixedSize left behind; the minimum was released just
        // before.
        clock_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QSize fitted;
        // Digits can differ in width in a proportional font, so each one is tried in every digit's
        // place: "12:34" is measured as "00:00", "11:11" and so on up to "99:99". Separators stay
        // as they are.
        for (char digit = '0'; digit <= '9'; ++digit) {
            QString sample = text;
            for (QChar& c : sample)
                if (c.isDigit())
                    c = QLatin1Char(digit);
            clock_->setText(sample);
            const QSize hint = clock_->sizeHint();
            // Keeps the largest width and the largest height seen. The height for that width
            // counts too, as a wrapping label may need more than its hint; where a label has none
            // it is -1, and the hint wins.
            fitted = fitted.expandedTo(QSize(hint.width(), std::max(hint.height(), clock_->heightForWidth(hint.width()))));
        }
        clock_->setFixedSize(fitted);
    }
    // Also needed right after a fitting, which leaves the last sample in the label.
    clock_->setText(text);
}

// Brings the page in line with the state, apart from the title and the chip rows. While the window
// is away it does nothing, so callers may call it at any time; setOnScreen calls it again once the
// window shows.
void RecordingScreen::refresh()
{
    if (!onScreen_)
        return;
    const RecordingScreenState& r = *state_;
    const AppLocalizations& t = r.l10n();
    showClock(recording_files::clockText(r.elapsedSeconds()));
    if (r.isPaused())
        status_->setText(t.paused());
    else
        status_->setText(r.args().selfNote ? t.selfListeningHint() : t.meetingListeningHint());
    levelMeter_->set(r.level(), r.levelHistory(), r.isPaused());
    // What has not changed is left alone, since a new icon or a new size hint lays the page out again.
    if (consent_) {
        // The button's own text serves as the record of what is shown, and updateGeometry is
        // called only when a different text may need a different size.
        const QString consent = r.consentNoted() ? t.consentNoted() : t.consentAsk();
        if (consent_->text() != consent) {
            consent_->setText(consent);
            consent_->updateGeometry();
        }
    }
    const QList<int>& marks = r.marks();
    markButton_->setLabel(marks.isEmpty() ? t.mark() : t.markN(int(marks.size())));
    // The icon changes only between no marks and some. On the first refresh the value is unset, so
    // an icon is set in any case; the first mark then turns false into true and swaps the star,
    // while a second mark changes the label alone.
    if (!markStarred_ || *markStarred_ != !marks.isEmpty()) {
        markStarred_ = !marks.isEmpty();
        markButton_->setIcon(toolkit::symbolicIcon(*markStarred_ ? QStringLiteral("starred") : QStringLiteral("non-starred"),
                                                   toolkit::GlyphTone::Primary));
    }
    actions_->setVisible(!r.isFinishing());
    upload_->setVisible(r.isFinishing());
    // Rounded to the nearest step and not cut off, so a product a hair below a whole number
    // because of floating point still shows that number.
    uploadBar_->setValue(int(std::lround(r.uploadProgress() * 1000)));
    uploadText_->setText(t.uploadingPercent(int(std::lround(r.uploadProgress() * 100))));
}
