#include "app/detail/audio_player_bar.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/detail/detail_screen.h"
#include "app/common/app_l10n.h"
#include "app/common/navigation.h"
#include "toolkit/controls.h"
#include "toolkit/first_paint.h"
#include "toolkit/glyphs.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "platform/async.h"
#include "platform/folders.h"
#include "platform/media_backend.h"
#include "platform/media_player.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSlider>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace audio_player_bar {

QString fmt(std::chrono::milliseconds duration)
{
    const qint64 whole = std::max<qint64>(0, qint64(duration.count() / 1000));
    const qint64 hours = whole / 3600, minutes = whole / 60 % 60, seconds = whole % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

qint64 seekTarget(qint64 ms, qint64 lengthMs)
{
    if (lengthMs <= 0)
        return std::max<qint64>(0, ms);
    return std::clamp<qint64>(ms, 0, lengthMs - 1);
}

QString sliderStyle(bool rightToLeft)
{
    const QString track = toolkit::Theme::current().colors().outlineVariant.name();
    const QString accent = QColor::fromRgba(0xFF4F46E5).name();
    // The sub-page lies left of the handle and the add-page right of it, whichever way the slider runs.
    const QString left = rightToLeft ? track : accent;
    const QString right = rightToLeft ? accent : track;
    return QStringLiteral("QSlider::groove:horizontal{height:3px;background:%1;border-radius:1px}"
                          "QSlider::sub-page:horizontal{background:%2;border-radius:1px}"
                          "QSlider::add-page:horizontal{background:%3;border-radius:1px}"
                          "QSlider::handle:horizontal{background:%4;width:14px;height:14px;"
                          "margin:-6px 0;border-radius:7px}")
        .arg(track, left, right, accent);
}

Players programPlayers()
{
    return {[] {
                // Qt Multimedia plays through the backend the app chose, set before its first player.
                media_backend::choose();
                return media_backend::warmUp({});
            },
            &media_player::make};
}

} // namespace audio_player_bar

// ---- the bar ----

namespace {

// A fetch that has heard nothing for this long has failed.
constexpr int kFetchStallMs = 30'000;

// What the fetch holds of the recording at a time: each piece is written to the file on a turn of its own, so a
// recording of an hour is neither held in memory whole nor copied out and written in one turn of the window.
constexpr qint64 kFetchPieceBytes = 256 * 1024;

// How long a replaced player rests, paused and muted, before it is deleted: its sound-server stream has long
// finished answering by then, even on a busy machine.
constexpr int kRetiredPlayerRestMs = 4'000;

// A player standing still this close to the recording's end has played it.
constexpr qint64 kEndsWithinMs = 1'000;

} // namespace

AudioPlayerBar::AudioPlayerBar(QUrl url, QNetworkAccessManager& network, std::optional<qint64> durationSec,
                               OnPosition onPosition, std::function<void()> onUnavailable,
                               std::shared_ptr<const AppLocalizations> l10n, audio_player_bar::Players players,
                               QWidget* parent)
    : QWidget(parent), players_(std::move(players)), durationSec_(durationSec), onPosition_(std::move(onPosition)),
      onUnavailable_(std::move(onUnavailable)), l10n_(std::move(l10n))
{
    setObjectName(QStringLiteral("playbackBar"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    setFixedHeight(m.listRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m.gapS, 0, m.gapL, 0);
    row->setSpacing(m.gapS);
    play_ = new QToolButton;
    play_->setObjectName(QStringLiteral("playPause"));
    play_->setAutoRaise(true);
    play_->setIconSize(QSize(34, 34));
    spinner_ = new toolkit::ProgressRing(m.iconSize - m.gapXs, 2);
    spinner_->setObjectName(QStringLiteral("playbackLoading"));
    auto* button = new QWidget;
    auto* stack = new QHBoxLayout(button);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(play_);
    stack->addWidget(spinner_);
    button->setFixedSize(m.iconButtonSize + m.gapS, m.iconButtonSize + m.gapS);
    row->addWidget(button);
    positionLabel_ = toolkit::makeLabel(QStringLiteral("0:00"), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    positionLabel_->setObjectName(QStringLiteral("playbackPosition"));
    row->addWidget(positionLabel_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("playbackSlider"));
    row->addWidget(slider_, 1);
    totalLabel_ = toolkit::makeLabel(QStringLiteral("0:00"), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    totalLabel_->setObjectName(QStringLiteral("playbackTotal"));
    row->addWidget(totalLabel_);
    // Labels hold their width while the figures change.
    const int figures = positionLabel_->fontMetrics().horizontalAdvance(QStringLiteral("0:00:00"));
    positionLabel_->setMinimumWidth(figures);
    totalLabel_->setMinimumWidth(figures);
    // The slider in the accent colour, its track 3 high and its thumb 7 in radius.
    slider_->setStyleSheet(audio_player_bar::sliderStyle(isRightToLeft()));

    standstill_ = new QTimer(this);
    standstill_->setSingleShot(true);
    standstill_->setInterval(players_.standstill);
    connect(standstill_, &QTimer::timeout, this, &AudioPlayerBar::standingStill);

    connect(play_, &QToolButton::clicked, this, &AudioPlayerBar::toggle);
    connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
        dragMs_ = value;
        redraw();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        // A release moves the position without starting playback, nor stopping it: a jump after playing lands
        // on a fresh player, which plays only when asked to.
        const qint64 to = dragMs_.value_or(slider_->value());
        dragMs_.reset();
        if (!loading_)
            moveTo(to, playing_);
        position_ = std::chrono::milliseconds(to);
        redraw();
    });

    redraw();
    fetch(network, url);
    startPlayer();
}

void AudioPlayerBar::startPlayer()
{
    // The program loads the player's module after its first frame; a page opened before that has ended waits for
    // it, while the recording is fetched, rather than load it on the window's thread. The player itself, with
    // Qt Multimedia's backend at the first one, is made after the bar has been painted, on a pass of the event
    // loop of its own, so that the window is not held for both at once. A page closed meanwhile takes the watcher
    // with it, and no player is made.
    auto* ready = new QFutureWatcher<bool>(this);
    connect(ready, &QFutureWatcher<bool>::finished, this, [this, ready] {
        ready->deleteLater();
        detach(makeAfterPaint());
    });
    ready->setFuture(players_.ready());
}

QCoro::Task<> AudioPlayerBar::makeAfterPaint()
{
    QPointer<AudioPlayerBar> self(this);
    // Not in the pass of the loop that paints the page: after the bar's next paint where it shows.
    update();
    QCoro::Task<bool> painted = toolkit::afterFirstPaint(this);
    co_await std::move(painted);
    if (self)
        startMaking();
}

void AudioPlayerBar::startMaking()
{
    if (player_)
        return;
    player_ = makePlayer();
    if (source_.isEmpty())
        return;
    // The player opens the file and reads its header on the window's thread: not in the pass that made it.
    QPointer<MediaPlayer> made(player_);
    afterWaitingEvents(this, [this, made] {
        if (made && made == player_)
            made->setSource(source_);
    });
}

MediaPlayer* AudioPlayerBar::makePlayer()
{
    MediaPlayer* player = players_.make(this);
    connect(player, &MediaPlayer::mediaStatusChanged, this, [this](MediaPlayer::Status status) {
        switch (status) {
        case MediaPlayer::Status::invalidMedia:
            failed();
            return;
        case MediaPlayer::Status::loaded:
            // Only now are the length and the seeking known; buffering reports come before.
            if (loading_ && !reportedFailure_) {
                loading_ = false;
                redraw();
            }
            if (player_->mediaStatus() == MediaPlayer::Status::loaded)
                reloading_ = false;
            takeUpPendingSeek();
            return;
        case MediaPlayer::Status::endOfMedia:
            restAtStart();
            return;
        default:
            return;
        }
    });
    connect(player, &MediaPlayer::failed, this, [this] {
        if (loading_)
            failed();
    });
    connect(player, &MediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (loading_ || atEnd_ || reloading_ || pendingSeek_)
            return;
        // A fresh load can still report where the player was before the jump: the bar waits for the jump's.
        if (landing_ && (ms < *landing_ - 500 || ms > *landing_ + 10'000))
            return;
        // Played on from where the last jump landed: the watch for a standstill starts, or starts over. A
        // landing proves nothing, and a player that has not yet begun to play (its sound output still opening on
        // a busy machine) is left to begin, unless it landed where there is next to nothing left to play.
        const bool landed = std::exchange(landing_, std::nullopt).has_value();
        if (playing_ && ms != position_.count() && (!landed || nearTheEnd(ms)))
            standstill_->start();
        position_ = std::chrono::milliseconds(ms);
        redraw();
        report();
    });
    connect(player, &MediaPlayer::durationChanged, this, [this] { redraw(); });
    connect(player, &MediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable)
            takeUpPendingSeek();
    });
    connect(player, &MediaPlayer::playbackStateChanged, this, [this](MediaPlayer::State state) {
        if (state == MediaPlayer::State::playing)
            played_ = true;
        // While a jump's fresh load is on its way the bar shows what the jump asked for.
        if (reloading_)
            return;
        playing_ = state == MediaPlayer::State::playing && !atEnd_;
        if (!playing_)
            standstill_->stop();
        redraw();
    });
    return player;
}

void AudioPlayerBar::takeUpPendingSeek()
{
    if (!pendingSeek_ || loading_ || reloading_ || !player_->isSeekable())
        return;
    const PendingSeek seek = *std::exchange(pendingSeek_, std::nullopt);
    moveTo(seek.ms, seek.play);
}

void AudioPlayerBar::retire(MediaPlayer* player)
{
    if (!player)
        return;
    player->disconnect(this);
    player->setMuted(true);
    // Paused, not stopped nor emptied: either would take its audio sink down at once.
    if (player->playbackState() == MediaPlayer::State::playing)
        player->pause();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        delete player;
        return;
    }
    // It outlives the bar: the application holds it through its rest.
    player->setParent(app);
    QTimer::singleShot(kRetiredPlayerRestMs, player, &QObject::deleteLater);
}

void AudioPlayerBar::report()
{
    if (onPosition_)
        onPosition_(position_);
    emit positionShown(position_);
}

void AudioPlayerBar::fetch(QNetworkAccessManager& network, const QUrl& url)
{
    file_ = new QTemporaryFile(folders::privateTemp() + QStringLiteral("/recording-XXXXXX"), this);
    if (!file_->open()) {
        failed();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchStallMs);
    reply_ = network.get(request);
    reply_->setParent(this);
    reply_->setReadBufferSize(kFetchPieceBytes);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        const QByteArray bytes = reply_->readAll();
        if (file_->write(bytes) != bytes.size())
            writeFailed_ = true;
    });
    connect(reply_, &QNetworkReply::finished, this, &AudioPlayerBar::fetched);
}

void AudioPlayerBar::fetched()
{
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const QByteArray rest = reply->readAll();
    if (file_->write(rest) != rest.size())
        writeFailed_ = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200 || writeFailed_ || !file_->flush()
        || file_->size() == 0) {
        failed();
        return;
    }
    // The player opens the file and reads its header on the window's thread: on a turn after the last piece's.
    afterWaitingEvents(this, [this] {
        source_ = QUrl::fromLocalFile(file_->fileName());
        if (player_)
            player_->setSource(source_);
    });
}

AudioPlayerBar::~AudioPlayerBar()
{
    if (window_)
        window_->removeEventFilter(this);
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    // The player rests before it goes, as a replaced one does; it keeps the removed file open until then.
    retire(player_);
}

std::chrono::milliseconds AudioPlayerBar::total() const
{
    if (durationSec_ && *durationSec_ > 0) {
        // Turned into milliseconds, a length beyond them would come out negative and hide every position.
        if (*durationSec_ > std::chrono::milliseconds::max().count() / 1000)
            return std::chrono::milliseconds::max();
        return std::chrono::seconds(*durationSec_);
    }
    if (!loading_ && player_->duration() > 0)
        return std::chrono::milliseconds(player_->duration());
    return std::chrono::milliseconds(0);
}

void AudioPlayerBar::seekTo(double seconds)
{
    if (reportedFailure_ || !std::isfinite(seconds))
        return;
    const double ms = std::clamp(seconds * 1000.0, 0.0, double(std::numeric_limits<qint64>::max() / 2));
    if (loading_) {
        // Played once the player has loaded the recording: a time chip tapped as the page opens is not lost.
        pendingSeek_ = PendingSeek{std::llround(ms), true};
        return;
    }
    moveTo(std::llround(ms), true);
}

void AudioPlayerBar::moveTo(qint64 ms, bool play)
{
    // Watched again once it plays on from where it lands.
    standstill_->stop();
    ms = audio_player_bar::seekTarget(ms, player_->duration());
    // A player that has played jumps on a fresh load of the recording: once it has played, a jump near or past
    // the end can leave it standing still at the jump's place, or ending again at once without a sound.
    // The fresh load is a fresh player: the one that played rests before it goes.
    if (played_ && !reloading_) {
        played_ = false;
        retire(std::exchange(player_, makePlayer()));
        reloading_ = true;
        player_->setSource(source_);
    }
    if (reloading_ || !player_->isSeekable()) {
        // Taken up once the recording is loaded again, or seekable.
        pendingSeek_ = PendingSeek{ms, play || (pendingSeek_ && pendingSeek_->play)};
        return;
    }
    pendingSeek_.reset();
    atEnd_ = false;
    landing_ = ms;
    player_->setPosition(ms);
    if (play)
        player_->play();
}

void AudioPlayerBar::restAtStart()
{
    // The player itself is left alone until the next play or jump, which loads the recording afresh.
    atEnd_ = true;
    playing_ = false;
    standstill_->stop();
    position_ = std::chrono::milliseconds(0);
    redraw();
    report();
    emit ended();
}

bool AudioPlayerBar::nearTheEnd(qint64 ms) const
{
    const qint64 length = player_ && player_->duration() > 0 ? player_->duration() : total().count();
    return length > 0 && ms >= length - kEndsWithinMs;
}

void AudioPlayerBar::standingStill()
{
    if (!playing_ || !player_ || loading_ || reloading_ || pendingSeek_)
        return;
    if (nearTheEnd(position_.count())) {
        player_->pause();
        restAtStart();
        return;
    }
    moveTo(position_.count(), true);
}

void AudioPlayerBar::toggle()
{
    if (loading_)
        return;
    if (pendingSeek_) {
        // A jump on its way: it plays, or only moves, as the last press says.
        pendingSeek_->play = !playing_;
        playing_ = pendingSeek_->play;
        redraw();
        return;
    }
    if (playing_)
        player_->pause();
    else if (atEnd_)
        moveTo(0, true);
    else
        player_->play();
}

void AudioPlayerBar::pause()
{
    if (pendingSeek_) {
        pendingSeek_->play = false;
        playing_ = false;
        redraw();
        return;
    }
    if (player_ && player_->playbackState() == MediaPlayer::State::playing)
        player_->pause();
}

void AudioPlayerBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window();
    window_->installEventFilter(this);
}

bool AudioPlayerBar::eventFilter(QObject* watched, QEvent* event)
{
    // A closed window may only be hidden while reminders wait, the page living on behind it with nothing on
    // screen to stop the recording. Minimised, the window sees a hide of the desktop's own, and a page pushed on
    // top hides the bar alone: the recording plays on under both, as the user left it.
    if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous())
        pause();
    return QWidget::eventFilter(watched, event);
}

void AudioPlayerBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        slider_->setStyleSheet(audio_player_bar::sliderStyle(isRightToLeft()));
}

void AudioPlayerBar::failed()
{
    if (reportedFailure_)
        return;
    reportedFailure_ = true;
    loading_ = true;
    redraw();
    navigation::showMessage(this, l10n_->recordingNoLongerStored());
    // The page takes the bar away in answer: not from inside the player's own signal.
    QPointer self(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [self, unavailable = onUnavailable_] {
        if (self && unavailable)
            unavailable();
    });
}

void AudioPlayerBar::redraw()
{
    const qint64 totalMs = total().count();
    play_->setVisible(!loading_);
    spinner_->setVisible(loading_);
    play_->setEnabled(!loading_);
    play_->setIcon(toolkit::symbolicIcon(playing_ ? QStringLiteral("media-playback-pause")
                                                  : QStringLiteral("media-playback-start"),
                                         toolkit::GlyphTone::Primary));
    play_->setToolTip(playing_ ? l10n_->pauseTooltip() : l10n_->playRecordingTooltip());
    const qint64 shown = totalMs <= 0 ? 0 : std::clamp<qint64>(dragMs_.value_or(position_.count()), 0, totalMs);
    // The position is shown rounded to the nearest second.
    positionLabel_->setText(audio_player_bar::fmt(std::chrono::milliseconds((shown + 500) / 1000 * 1000)));
    totalLabel_->setText(audio_player_bar::fmt(std::chrono::milliseconds(totalMs)));
    const QSignalBlocker quiet(slider_);
    slider_->setEnabled(!loading_ && totalMs > 0);
    slider_->setRange(0, totalMs > 0 ? int(std::min<qint64>(totalMs, INT_MAX)) : 1000);
    if (!slider_->isSliderDown())
        slider_->setValue(totalMs > 0 ? int(shown) : 0);
}

QWidget* makePlaybackBar(DetailScreen& page)
{
    DetailScreenState* state = page.state();
    if (!state->meeting)
        return nullptr;
    const QUrl url(Api::instance().audioUrl(page.meetingId));
    QPointer<DetailScreenState> owner(state);
    auto* bar = new AudioPlayerBar(
        url, Api::instance().network(), meeting_record::wholeNumber(*state->meeting, "duration_sec"),
        [owner](std::chrono::milliseconds position) {
            if (owner)
                owner->onAudioPosition(position);
        },
        [owner] {
            if (owner)
                owner->setAudioUnavailable();
        },
        app_l10n::shared(), page.players());
    QObject::connect(state, &DetailScreenState::seekRequested, bar, &AudioPlayerBar::seekTo);
    return bar;
}
