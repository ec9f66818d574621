#include "app/recording/recording_screen.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/capture/meeting_capture.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_journal.h"
#include "app/reminders/notifier.h"
#include "app/shell/app_l10n.h"
#include "app/shell/intervals.h"
#include "app/shell/navigation.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool gRecordingActive = false;
// The page whose start sequence has begun, while it lives: the one the window's close guard asks.
QPointer<RecordingScreen> gActiveScreen;

// The end of a segment's name: an optional segment number, then the extension.
const QRegularExpression& segmentEnd()
{
    static const QRegularExpression re(QStringLiteral("(-p\\d+)?\\.(m4a|wav)$"));
    return re;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace recording_screen {

bool recordingActive()
{
    return gRecordingActive;
}

std::optional<std::vector<Json>>& templateCache()
{
    static std::optional<std::vector<Json>> cache;
    return cache;
}

QString recordingsFolder()
{
    const QString folder = drafts::recordingsFolder();
    QDir().mkpath(folder);
    return folder;
}

QString firstSegmentPath(const QString& folder, qint64 nowMs)
{
    return folder + QLatin1Char('/') + QString::number(nowMs) + QStringLiteral(".m4a");
}

QString segmentBase(const QString& path)
{
    QString base = path;
    base.remove(segmentEnd());
    return base;
}

QString segmentPath(const QString& path, int number)
{
    return segmentBase(path) + QStringLiteral("-p") + QString::number(number) + QStringLiteral(".m4a");
}

QStringList trackPaths(const QString& segmentPath)
{
    // The plug-in names the tracks after the segment's file name without its extension.
    const QFileInfo info(segmentPath);
    const QString stem = info.dir().filePath(info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName());
    return {stem + QStringLiteral(".system.caf"), stem + QStringLiteral(".mic.caf")};
}

QString clockText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h == 0)
        return twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

bool acceptsMark(const QList<int>& marks, int t)
{
    return marks.isEmpty() || t - marks.last() > 4;
}

qint64 capturedSeconds(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& file : files)
        total += QFileInfo(file).size() / 4000;
    return total;
}

bool asksPartialCapture(qint64 elapsedSec, qint64 capturedSec)
{
    return elapsedSec > 59 && capturedSec < 0.6 * elapsedSec;
}

int minutesRoundedUp(qint64 seconds)
{
    return int((seconds + 59) / 60);
}

bool writeMarks(const QString& path, const QList<int>& marks)
{
    Json array = Json::array();
    for (const int mark : marks)
        array.push_back(mark);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = array.dump();
    file.write(text.data(), qint64(text.size()));
    return file.commit();
}

void deleteRecording(const QStringList& segments, const QString& marksFile)
{
    for (const QString& segment : segments) {
        QFile::remove(segment);
        for (const QString& track : trackPaths(segment))
            QFile::remove(track);
    }
    if (!marksFile.isEmpty())
        QFile::remove(marksFile);
}

} // namespace recording_screen

// ---- the page --------------------------------------------------------------------------------------------

namespace {

const QString kRecordTeamId = QStringLiteral("record_team_id");
const QString kSelfTemplate = QStringLiteral("self");

// The level display: a filled disc with the microphone (or pause) sign inside a halo that grows and brightens
// with the input level, and under it the last levels as a row of bars, oldest at the left (places without a
// level yet are drawn faint).
//
// Levels arrive about forty times a second for as long as a recording runs, so the meter costs little: it
// repaints at most every kMinRepaint (the latest level wins), paints its own background so that nothing
// behind it repaints, and its signs are rendered once.
class LevelMeter final : public QWidget
{
public:
    static constexpr int kDisc = 210;
    static constexpr int kGap = 14;
    static constexpr int kBars = 36;
    static constexpr std::chrono::milliseconds kMinRepaint{45};

    explicit LevelMeter(QWidget* parent)
        : QWidget(parent),
          microphone_(toolkit::symbolicIcon(QStringLiteral("audio-input-microphone"), toolkit::GlyphTone::OnPrimary)),
          pause_(toolkit::symbolicIcon(QStringLiteral("media-playback-pause"), toolkit::GlyphTone::OnPrimary))
    {
        setObjectName(QStringLiteral("levelMeter"));
        setFixedSize(kDisc, kDisc + kGap + kBars);
        setAttribute(Qt::WA_OpaquePaintEvent);
        throttle_.setSingleShot(true);
        throttle_.setInterval(kMinRepaint);
        connect(&throttle_, &QTimer::timeout, this, [this] {
            if (!due_)
                return;
            due_ = false;
            update();
            throttle_.start();
        });
    }
    void set(double level, const std::vector<double>& history, bool paused)
    {
        level_ = std::clamp(level, 0.0, 1.0);
        history_ = history;
        paused_ = paused;
        if (throttle_.isActive()) {
            due_ = true;
            return;
        }
        update();
        throttle_.start();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        QPainter p(this);
        p.fillRect(event->rect(), palette().window());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);

        const QPointF centre(width() / 2.0, kDisc / 2.0);
        QColor halo = c.primary;
        halo.setAlphaF(float(0.1 + 0.25 * level_));
        p.setBrush(halo);
        const double haloRadius = (140 + 60 * level_) / 2;
        p.drawEllipse(centre, haloRadius, haloRadius);
        p.setBrush(c.primary);
        p.drawEllipse(centre, 60, 60);
        (paused_ ? pause_ : microphone_).paint(&p, QRect(int(centre.x()) - 24, int(centre.y()) - 24, 48, 48));

        const double barsLeft = (width() - (RecordingScreen::kLevelHistory * 6 - 3)) / 2.0;
        const double barsMiddle = kDisc + kGap + kBars / 2.0;
        for (int i = 0; i < RecordingScreen::kLevelHistory; ++i) {
            const bool known = i < int(history_.size());
            const double h = 4 + 28 * (known ? std::clamp(history_[size_t(i)], 0.0, 1.0) : 0.0);
            QColor color = c.primary;
            if (!known)
                color.setAlphaF(0.25f);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(barsLeft + i * 6, barsMiddle - h / 2, 3, h), 1.5, 1.5);
        }
    }

private:
    const QIcon microphone_;
    const QIcon pause_;
    QTimer throttle_;
    bool due_ = false; // a change arrived while the throttle ran
    double level_ = 0.0;
    std::vector<double> history_;
    bool paused_ = false;
};

// The consent toggle: a circle, ticked once consent is noted, before a line of text.
class ConsentToggle final : public QAbstractButton
{
public:
    explicit ConsentToggle(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("consent"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {24 + 8 + fm.horizontalAdvance(text()) + 16, std::max(36, fm.height() + 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSize hint = sizeHint();
        const int left = (width() - hint.width()) / 2 + 8;
        const QRectF circle(left + 2.5, (height() - 24) / 2.0 + 2.5, 19, 19);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(circle);
            toolkit::glyph(toolkit::Glyph::Check, toolkit::GlyphTone::OnPrimary)
                .paint(&p, circle.adjusted(2, 2, -2, -2).toRect());
        } else {
            p.setPen(QPen(c.onSurfaceVariant, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
        p.setPen(isChecked() ? c.primary : c.onSurfaceVariant);
        p.drawText(QRect(left + 32, 0, width() - left - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

toolkit::AlertSpec alertSpec(QString title, QString body, std::vector<toolkit::AlertAction> actions)
{
    toolkit::AlertSpec spec;
    spec.title = std::move(title);
    spec.body = std::move(body);
    spec.actions = std::move(actions);
    return spec;
}

// A row of chips that scrolls sideways when it is wider than the page.
QWidget* chipRow(const QString& name, QButtonGroup*& group, QWidget* owner)
{
    auto* scroller = new QScrollArea;
    scroller->setObjectName(name);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setFixedHeight(toolkit::Theme::current().metrics().chipHeight + 14);
    group = new QButtonGroup(owner);
    group->setExclusive(true);
    return scroller;
}

void fillChips(QWidget* row, QButtonGroup* group, const std::vector<std::pair<QString, bool>>& chips)
{
    auto* scroller = static_cast<QScrollArea*>(row);
    for (QAbstractButton* old : group->buttons())
        group->removeButton(old);
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(toolkit::Theme::current().metrics().gapS);
    layout->addStretch();
    int id = 0;
    for (const auto& [text, selected] : chips) {
        auto* chip = new toolkit::Chip(text, strip);
        chip->setCheckable(true);
        chip->setChecked(selected);
        group->addButton(chip, id++);
        layout->addWidget(chip);
    }
    layout->addStretch();
    scroller->setWidget(strip);
    row->setVisible(!chips.empty());
}

QString nameOf(const Json& record, std::string_view key)
{
    return meeting_record::string(record, key).value_or(QString());
}

// Stops a capture that nobody holds any more; what it wrote stays as a draft.
QCoro::Task<> stopQuietly(std::shared_ptr<MeetingCapture> capture)
{
    try {
        co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not stop the capture:" << e.what();
    }
}

// A segment whose file is missing while its tracks hold audio: its mix has not happened or failed.
bool leftUnmixed(const QString& segment)
{
    if (QFileInfo::exists(segment))
        return false;
    const QStringList tracks = recording_screen::trackPaths(segment);
    return QFileInfo(tracks[0]).size() > 0 || QFileInfo(tracks[1]).size() > 0;
}

} // namespace

RecordingScreen::RecordingScreen(Args args, QWidget* parent)
    : toolkit::Page(parent), args_(std::move(args)), l10n_(app_l10n::shared()), capture_(MeetingCapture::create())
{
    setObjectName(QStringLiteral("recordingScreen"));
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(intervals().recordingTick);
    connect(&ticker_, &QTimer::timeout, this, &RecordingScreen::tick);
    if (args_.selfNote)
        templateId_ = kSelfTemplate;
    else if (recording_screen::templateCache())
        templates_ = *recording_screen::templateCache();
    build();
    refresh();
}

RecordingScreen::~RecordingScreen()
{
    if (gActiveScreen == this || !gActiveScreen)
        gRecordingActive = false;
    ticker_.stop();
    levelSubscription_.cancel();
    stateSubscription_.cancel();
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    // Taken away while recording (a link closed every screen above home): what was recorded stays as a
    // draft. The capture outlives the page until it has written its file.
    if (startedAt_ && !finishing_ && !captureEnded_) {
        detach([](std::shared_ptr<MeetingCapture> capture) -> QCoro::Task<> {
            co_await stopQuietly(capture);
            recording_journal::clearRecordingJournal();
            capture->dispose();
        }(capture_));
        return;
    }
    capture_->dispose();
}

void RecordingScreen::showEvent(QShowEvent* event)
{
    toolkit::Page::showEvent(event);
    if (started_)
        return;
    started_ = true;
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            appResumed();
    });
    // Started from the event loop, not from inside the show: the sequence may close the page at once.
    QTimer::singleShot(0, this, [this] {
        detach(startSequence());
        if (!args_.selfNote) {
            if (!recording_screen::templateCache())
                detach(loadTemplates());
            detach(loadTeams());
        }
    });
}

bool RecordingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Close && startedAt_ && !finishing_) {
        event->ignore();
        detach(askBeforeWindowCloses());
        return true;
    }
    return toolkit::Page::eventFilter(watched, event);
}

// ---- starting ----

QCoro::Task<> RecordingScreen::startSequence()
{
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    gRecordingActive = true;
    gActiveScreen = this;

    const bool mayRecord = co_await capture->hasPermission();
    if (!mayRecord) {
        // Without a sound server there is nothing to permit: the settings would be the wrong place to look.
        const bool server = co_await capture->soundServerRunning();
        if (!self)
            co_return;
        showMessage(server ? l10n_->micPermissionNeeded() : l10n_->soundServerNotRunning());
        close(std::nullopt);
        co_return;
    }
    if (!self)
        co_return;

    const bool remoteAudio = co_await capture->remoteAudioReady();
    if (!remoteAudio) {
        if (!self)
            co_return;
        const toolkit::AlertSpec question = alertSpec(l10n_->onlyRoomRecordedTitle(), l10n_->onlyRoomRecordedBody(), {
            {l10n_->cancel(), QStringLiteral("cancel"), toolkit::Button::Variant::Text},
            {l10n_->openSettings(), QStringLiteral("settings"), toolkit::Button::Variant::Text},
            {l10n_->recordAnyway(), QStringLiteral("record"), toolkit::Button::Variant::Filled},
        });
        const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
        if (!self)
            co_return;
        if (answer == QStringLiteral("settings")) {
            try {
                co_await capture->openPrivacySettings();
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Tessaline] could not open the settings:" << e.what();
            }
            if (self)
                close(std::nullopt);
            co_return;
        }
        if (answer != QStringLiteral("record")) {
            close(std::nullopt);
            co_return;
        }
    }

    bool running = false;
    try {
        const QString path = recording_screen::firstSegmentPath(recording_screen::recordingsFolder(), Clock::instance().nowMs());
        currentPath_ = path;
        firstPath_ = path;
        co_await capture->start(path);
        running = co_await capture->isRecording();
        if (!running)
            qWarning().noquote() << "[Tessaline] recorder did not start";
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not start recording:" << e.what();
    }
    // The page went, or finishing began, while the capture was starting: nothing may go on recording.
    if (!self || closed_ || captureEnded_) {
        if (running)
            detach(stopQuietly(capture));
        co_return;
    }
    if (!running) {
        showMessage(l10n_->couldNotStartRecording());
        close(false);
        co_return;
    }

    startedAt_ = Clock::instance().now().toLocalTime();
    recording_journal::markRecordingStarted(*firstPath_, startedAt_);
    ticker_.start();
    levelSubscription_ = capture->levels([this](double level) { onLevel(level); });
    stateSubscription_ = capture->states([this](CaptureState state) { onState(state); });
    refresh();
    emit recordingStarted();
}

QCoro::Task<> RecordingScreen::loadTemplates()
{
    QPointer self(this);
    try {
        std::vector<Json> templates = co_await Api::instance().getTemplates();
        // A template without a label would be an empty chip that nobody can tell apart: it is not offered.
        std::erase_if(templates, [](const Json& entry) { return nameOf(entry, "label").trimmed().isEmpty(); });
        recording_screen::templateCache() = templates;
        if (!self || !shown())
            co_return;
        templates_ = templates;
        rebuildTemplateChips();
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tessaline] templates not loaded:" << e.what();
    }
}

QCoro::Task<> RecordingScreen::loadTeams()
{
    QPointer self(this);
    try {
        const std::vector<Json> teams = co_await Api::instance().listTeams();
        if (!self || !shown())
            co_return;
        const std::optional<QString> stored = Preferences::instance().getString(kRecordTeamId);
        teams_ = teams;
        teamId_.reset();
        for (const Json& team : teams_) {
            if (stored && nameOf(team, "id") == *stored)
                teamId_ = stored;
        }
        rebuildTeamChips();
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tessaline] teams not loaded:" << e.what();
    }
}

// ---- recording ----

void RecordingScreen::tick()
{
    if (paused_ || !shown())
        return;
    ++elapsed_;
    refresh();
}

void RecordingScreen::onLevel(double level)
{
    if (!shown())
        return;
    level_ = level;
    levelHistory_.push_back(paused_ ? 0.0 : level);
    if (levelHistory_.size() > size_t(kLevelHistory))
        levelHistory_.erase(levelHistory_.begin());
    static_cast<LevelMeter*>(levelMeter_)->set(level_, levelHistory_, paused_);
}

void RecordingScreen::mark()
{
    if (paused_ || finishing_ || !firstPath_)
        return;
    const int t = int(elapsed_);
    if (!recording_screen::acceptsMark(marks_, t))
        return;
    marks_.append(t);
    // A mark that cannot be written still counts: it travels with the upload.
    recording_screen::writeMarks(marksFile(), marks_);
    refresh();
}

QCoro::Task<bool> RecordingScreen::switchSegment()
{
    if (!currentPath_ || finishing_ || captureEnded_)
        co_return false;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    try {
        co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not close the segment:" << e.what();
    }
    // Finishing has begun meanwhile: it takes over the capture, and nothing may start again.
    if (!self || finishing_ || captureEnded_)
        co_return false;
    ++segmentNumber_;
    const QString next = recording_screen::segmentPath(*currentPath_, segmentNumber_);
    bool running = false;
    try {
        co_await capture->start(next);
        running = co_await capture->isRecording();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not start the next segment:" << e.what();
    }
    if (running && (!self || captureEnded_)) {
        detach(stopQuietly(capture));
        co_return false;
    }
    if (!self || !running)
        co_return false;
    if (!finishedSegments_.contains(*currentPath_))
        finishedSegments_.append(*currentPath_);
    currentPath_ = next;
    recording_journal::markRecordingSegment(int(finishedSegments_.size()) + 1);
    co_return true;
}

void RecordingScreen::appResumed()
{
    if (!startedAt_ || finishing_ || captureEnded_)
        return;
    detach(paused_ ? resumeCheck() : captureCheck());
}

QCoro::Task<> RecordingScreen::resumeCheck()
{
    if (busy_)
        co_return;
    busy_ = true;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    try {
        co_await capture->resume();
    } catch (const std::exception&) {
        // This capture cannot pause, so there is nothing to resume; the check below decides.
    }
    if (!self)
        co_return;
    bool ok = false;
    if (currentPath_) {
        ok = co_await capture->isRecording();
        if (!self)
            co_return;
    }
    if (!ok)
        ok = co_await switchSegment();
    if (!self)
        co_return;
    if (shown()) {
        if (ok) {
            paused_ = false;
            refresh();
        } else {
            showMessage(l10n_->couldNotRestartMic());
        }
    }
    busy_ = false;
}

QCoro::Task<> RecordingScreen::captureCheck()
{
    if (busy_)
        co_return;
    busy_ = true;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    const bool records = co_await capture->isRecording();
    if (!self)
        co_return;
    if (!records) {
        const bool ok = co_await switchSegment();
        if (!self)
            co_return;
        if (!ok && shown()) {
            paused_ = true;
            refresh();
            showMessage(l10n_->pausedTapResume());
        }
    }
    busy_ = false;
}

void RecordingScreen::onState(CaptureState state)
{
    if (!shown())
        return;
    switch (state) {
    case CaptureState::paused:
        if (!paused_) {
            paused_ = true;
            refresh();
            showMessage(l10n_->pausedInterrupted());
        }
        break;
    case CaptureState::recording:
        if (paused_ && !busy_) {
            paused_ = false;
            refresh();
            navigation::hideMessage(this);
            showMessage(l10n_->recordingResumed());
        }
        break;
    case CaptureState::stopped:
        if (startedAt_ && !finishing_ && !busy_ && !captureEnded_)
            detach(restartAfterStop());
        break;
    }
}

QCoro::Task<> RecordingScreen::restartAfterStop()
{
    busy_ = true;
    QPointer self(this);
    const bool ok = co_await switchSegment();
    if (!self)
        co_return;
    busy_ = false;
    if (!shown())
        co_return;
    paused_ = !ok;
    refresh();
    if (ok) {
        navigation::hideMessage(this);
        showMessage(l10n_->recordingResumed());
    } else {
        showMessage(l10n_->pausedUntilCallEnds());
    }
}

// ---- finishing ----

QCoro::Task<bool> RecordingScreen::mayGoBack()
{
    co_await exitQuestion();
    co_return false;
}

QCoro::Task<> RecordingScreen::exitQuestion()
{
    if (finishing_)
        co_return;
    QPointer self(this);
    const toolkit::AlertSpec question = alertSpec(l10n_->stopRecordingTitle(), l10n_->stopRecordingBody(), {
        {l10n_->cancel(), QStringLiteral("cancel"), toolkit::Button::Variant::Text},
        {l10n_->discard(), QStringLiteral("discard"), toolkit::Button::Variant::Danger},
        {l10n_->stopAndSave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
    });
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
    if (!self || !shown() || finishing_)
        co_return;
    if (answer == QStringLiteral("save"))
        detach(stopAndUpload());
    else if (answer == QStringLiteral("discard"))
        detach(discard());
}

void RecordingScreen::stopTicking()
{
    ticker_.stop();
    levelSubscription_.cancel();
    stateSubscription_.cancel();
}

void RecordingScreen::beginFinishing()
{
    stopTicking();
    finishing_ = true;
    refresh();
}

QCoro::Task<std::optional<QString>> RecordingScreen::stopCapture(bool retryMix)
{
    captureEnded_ = true;
    const std::shared_ptr<MeetingCapture> capture = capture_;
    const std::optional<QString> current = currentPath_;
    std::optional<QString> stopped;
    try {
        stopped = co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not stop the capture:" << e.what();
    }
    // A mix that failed leaves the segment's tracks behind: one more try before anything is given up.
    if (retryMix && !stopped && current && leftUnmixed(*current)) {
        try {
            stopped = co_await capture->recover(*current);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Tessaline] could not mix the recording:" << e.what();
        }
    }
    recording_journal::clearRecordingJournal();
    co_return stopped;
}

QStringList RecordingScreen::segmentList(const std::optional<QString>& stopped) const
{
    QStringList candidates = finishedSegments_;
    if (stopped && !candidates.contains(*stopped))
        candidates.append(*stopped);
    QStringList existing;
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            existing.append(path);
    }
    return existing;
}

QString RecordingScreen::marksFile() const
{
    return firstPath_ ? drafts::marksFile(*firstPath_) : QString();
}

QCoro::Task<> RecordingScreen::stopAndUpload()
{
    if (finishing_)
        co_return;
    QPointer self(this);
    beginFinishing();
    const std::optional<QString> stopped = co_await stopCapture(true);
    if (!self)
        co_return;
    const QStringList segments = segmentList(stopped);
    // Everything this recording may have left on disk, tracks of a failed mix included.
    QStringList everything = segments;
    if (currentPath_ && !everything.contains(*currentPath_))
        everything.append(*currentPath_);

    if (elapsed_ < 3) {
        recording_screen::deleteRecording(everything, marksFile());
        close(false);
        co_return;
    }
    if (currentPath_ && leftUnmixed(*currentPath_)) {
        // The last segment could not be mixed, twice. Its tracks stay; nothing is uploaded or deleted.
        // Finish tries the mix again, and the next start of the app does too.
        finishing_ = false;
        paused_ = true;
        refresh();
        showMessage(l10n_->couldNotSaveTryAgain());
        co_return;
    }
    if (segments.isEmpty()) {
        recording_screen::deleteRecording(everything, marksFile());
        close(false);
        co_return;
    }

    const qint64 captured = recording_screen::capturedSeconds(segments);
    if (recording_screen::asksPartialCapture(elapsed_, captured) && shown()) {
        const toolkit::AlertSpec question = alertSpec(l10n_->partNotCapturedTitle(), l10n_->partNotCapturedBody(recording_screen::minutesRoundedUp(captured),
                                                   recording_screen::minutesRoundedUp(elapsed_)), {
            {l10n_->discard(), QStringLiteral("discard"), toolkit::Button::Variant::Text},
            {l10n_->saveWhatWeHave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
        });
        const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(question);
        if (!self || !shown())
            co_return; // the files stay as a draft
        if (answer == QStringLiteral("discard")) {
            recording_screen::deleteRecording(everything, marksFile());
            close(false);
            co_return;
        }
    }

    const ProcessingOptions options = co_await processing_options::askProcessingOptions(this, *l10n_);
    if (!self || !shown())
        co_return; // the files stay as a draft

    UploadFields fields;
    fields.extraParts = segments.mid(1);
    fields.durationSec = elapsed_;
    fields.startedAt = startedAt_;
    fields.parentId = args_.parentId;
    fields.title = title_->text();
    fields.templateId = templateId_;
    fields.consentNoted = consentNoted_;
    fields.teamId = teamId_;
    for (const int mark : marks_)
        fields.marks.append(mark);
    const QString marks = marksFile();
    // A named callback, not a lambda inside the co_await: g++ 12 destroys such temporaries twice.
    const Api::Progress progress = [self](qint64 sent, qint64 total) {
        if (!self || total <= 0)
            return;
        self->uploadProgress_ = double(sent) / double(total);
        self->refresh();
    };
    try {
        const QString first = segments.first();
        co_await Api::instance().uploadMeeting(first, progress, options.language, options.tier, fields);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] upload failed, kept as a draft:" << e.what();
        if (self && shown()) {
            showMessage(l10n_->noConnectionDraftSaved());
            close(true);
        }
        co_return;
    }
    recording_screen::deleteRecording(segments, marks);
    detach([]() -> QCoro::Task<> {
        try {
            co_await Notifier::init();
        } catch (const std::exception& e) {
            qInfo().noquote() << "[Tessaline] notifications not set up:" << e.what();
        }
    }());
    if (self && shown())
        close(true);
}

QCoro::Task<> RecordingScreen::discard()
{
    if (finishing_)
        co_return;
    QPointer self(this);
    beginFinishing();
    const std::optional<QString> stopped = co_await stopCapture(false);
    if (!self)
        co_return;
    QStringList everything = finishedSegments_;
    for (const std::optional<QString>& path : {stopped, currentPath_}) {
        if (path && !everything.contains(*path))
            everything.append(*path);
    }
    // The tracks go too, or the next start would mix a discarded recording back into a draft.
    recording_screen::deleteRecording(everything, marksFile());
    close(false);
}

QCoro::Task<bool> RecordingScreen::keepAsDraft()
{
    beginFinishing();
    co_await stopCapture(true);
    // Whatever was mixed is a draft now; tracks of a mix that failed are mixed at the next start.
    co_return true;
}

QCoro::Task<bool> RecordingScreen::confirmClose()
{
    QPointer<RecordingScreen> screen = gActiveScreen;
    if (!screen || !screen->startedAt_ || screen->finishing_)
        co_return true;
    const AppLocalizations& t = *screen->l10n_;
    const toolkit::AlertSpec question = alertSpec(t.stopRecordingTitle(), t.stopRecordingBody(), {
        {t.cancel(), QStringLiteral("keep"), toolkit::Button::Variant::Text},
        {t.stopAndSave(), QStringLiteral("save"), toolkit::Button::Variant::Filled},
    });
    const QVariant answer = co_await toolkit::LayerManager::of(screen)->alert(question);
    if (!screen || screen->finishing_)
        co_return true;
    if (answer != QStringLiteral("save"))
        co_return false;
    const bool kept = co_await screen->keepAsDraft();
    co_return kept;
}

QCoro::Task<> RecordingScreen::askBeforeWindowCloses()
{
    QPointer<QWidget> window = watchedWindow_;
    const bool mayClose = co_await confirmClose();
    if (!mayClose || !window)
        co_return;
    // The recording is safe now; this close passes the guard.
    window->close();
}

void RecordingScreen::close(std::optional<bool> result)
{
    if (closed_)
        return;
    closed_ = true;
    stopTicking();
    finish(result ? QVariant(*result) : QVariant());
}

void RecordingScreen::showMessage(const QString& text)
{
    navigation::showMessage(this, text);
}

// ---- drawing ----

void RecordingScreen::build()
{
    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();

    appBar()->setTitle(args_.selfNote ? t.selfTitle() : t.recordingTitle());
    auto* closeButton = new toolkit::IconButton(toolkit::glyph(toolkit::Glyph::Close), t.cancel());
    closeButton->setObjectName(QStringLiteral("close"));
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
    levelMeter_ = new LevelMeter(content);
    column->addWidget(levelMeter_, 0, Qt::AlignHCenter);

    clock_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Display);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setAlignment(Qt::AlignCenter);
    QFont clockFont = clock_->font();
    clockFont.setPixelSize(m.fontDisplay + 12);
    clockFont.setWeight(QFont::Light);
    clock_->setFont(clockFont);
    column->addWidget(clock_);

    status_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    status_->setObjectName(QStringLiteral("status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    column->addWidget(status_);

    if (args_.parentTitle) {
        auto* followUp = new toolkit::ElidedLabel(t.followUpOf(*args_.parentTitle), 1, content);
        followUp->setObjectName(QStringLiteral("followUp"));
        column->addWidget(followUp);
    }

    if (args_.brief) {
        auto* card = new toolkit::Card(toolkit::Card::Variant::Tinted);
        card->setObjectName(QStringLiteral("lastTime"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        auto* cardScroll = new QScrollArea;
        cardScroll->setFrameShape(QFrame::NoFrame);
        cardScroll->setWidgetResizable(true);
        cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        cardScroll->setMaximumHeight(180);
        cardScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* lines = new QWidget;
        auto* lineColumn = new QVBoxLayout(lines);
        lineColumn->setContentsMargins(m.gapL, m.gapM, m.gapL, m.gapM);
        lineColumn->setSpacing(m.gapXs);
        lineColumn->addWidget(toolkit::makeLabel(t.lastTimeHeader(), toolkit::TextStyle::TitleSmall, toolkit::TextTone::Primary));
        for (const QString& decision : args_.brief->decisions.mid(0, 3))
            lineColumn->addWidget(new toolkit::ElidedLabel(QStringLiteral("✔ ") + decision, 2));
        for (const QString& action : args_.brief->openActions.mid(0, 4))
            lineColumn->addWidget(new toolkit::ElidedLabel(QStringLiteral("◻ ") + action, 2));
        cardScroll->setWidget(lines);
        cardColumn->addWidget(cardScroll);
        column->addWidget(card);
    }

    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("titleField"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setPlaceholderText(args_.selfNote ? t.nameThisNoteHint() : t.nameThisMeetingHint());
    column->addWidget(title_);

    teamRow_ = chipRow(QStringLiteral("teamChips"), teamGroup_, this);
    templateRow_ = chipRow(QStringLiteral("templateChips"), templateGroup_, this);
    column->addWidget(teamRow_);
    column->addWidget(templateRow_);
    connect(teamGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        Preferences& prefs = Preferences::instance();
        if (id <= 0 || id > int(teams_.size())) {
            teamId_.reset();
            prefs.remove(kRecordTeamId);
        } else {
            teamId_ = nameOf(teams_[size_t(id - 1)], "id");
            prefs.setString(kRecordTeamId, *teamId_);
        }
        prefs.sync();
    });
    connect(templateGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id <= 0 || id > int(templates_.size()))
            templateId_.reset();
        else
            templateId_ = nameOf(templates_[size_t(id - 1)], "id");
    });
    rebuildTeamChips();
    rebuildTemplateChips();

    if (!args_.selfNote) {
        consent_ = new ConsentToggle(content);
        column->addWidget(consent_);
        connect(consent_, &QAbstractButton::toggled, this, [this](bool on) {
            consentNoted_ = on;
            refresh();
        });
    }
    column->addStretch(1);
    scroller->setWidget(content);
    outer->addWidget(scroller, 1);

    // The bottom: Mark and Finish while recording, the upload's progress once finishing.
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottom"));
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(m.gapXxl, m.gapM, m.gapXxl, m.gapXxl);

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
    connect(markButton_, &QAbstractButton::clicked, this, &RecordingScreen::mark);
    connect(finishButton_, &QAbstractButton::clicked, this, [this] { detach(stopAndUpload()); });
    bottomColumn->addWidget(actions_);

    upload_ = new QWidget;
    auto* uploadColumn = new QVBoxLayout(upload_);
    uploadColumn->setContentsMargins(0, 0, 0, 0);
    uploadBar_ = new QProgressBar;
    uploadBar_->setObjectName(QStringLiteral("uploadBar"));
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

void RecordingScreen::rebuildTeamChips()
{
    std::vector<std::pair<QString, bool>> chips;
    if (!args_.selfNote && !teams_.empty()) {
        chips.emplace_back(l10n_->personal(), !teamId_);
        for (const Json& team : teams_) {
            const QString name = nameOf(team, "name");
            chips.emplace_back(name.isEmpty() ? l10n_->teamFallback() : name, teamId_ && nameOf(team, "id") == *teamId_);
        }
    }
    fillChips(teamRow_, teamGroup_, chips);
}

void RecordingScreen::rebuildTemplateChips()
{
    std::vector<std::pair<QString, bool>> chips;
    if (!args_.selfNote && !templates_.empty()) {
        chips.emplace_back(l10n_->templateGeneral(), !templateId_);
        for (const Json& entry : templates_)
            chips.emplace_back(nameOf(entry, "label"), templateId_ && nameOf(entry, "id") == *templateId_);
    }
    fillChips(templateRow_, templateGroup_, chips);
}

void RecordingScreen::refresh()
{
    const AppLocalizations& t = *l10n_;
    clock_->setText(recording_screen::clockText(elapsed_));
    if (paused_)
        status_->setText(t.paused());
    else
        status_->setText(args_.selfNote ? t.selfListeningHint() : t.meetingListeningHint());
    static_cast<LevelMeter*>(levelMeter_)->set(level_, levelHistory_, paused_);
    if (consent_) {
        consent_->setText(consentNoted_ ? t.consentNoted() : t.consentAsk());
        consent_->updateGeometry();
    }
    markButton_->setLabel(marks_.isEmpty() ? t.mark() : t.markN(int(marks_.size())));
    markButton_->setIcon(toolkit::symbolicIcon(marks_.isEmpty() ? QStringLiteral("non-starred") : QStringLiteral("starred"),
                                               toolkit::GlyphTone::Primary));
    actions_->setVisible(!finishing_);
    upload_->setVisible(finishing_);
    uploadBar_->setValue(int(std::lround(uploadProgress_ * 1000)));
    uploadText_->setText(t.uploadingPercent(int(std::lround(uploadProgress_ * 100))));
}
