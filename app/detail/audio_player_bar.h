#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class DetailScreen;
class QLabel;
class MediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;
class QSlider;
class QTemporaryFile;
class QTimer;
class QToolButton;

namespace toolkit {
class ProgressRing;
}

// The rules of the playback bar at the foot of a meeting's page.
namespace audio_player_bar {

// A length or position, whole seconds cut off: 0:00, 4:05, 59:59, 1:00:00, 1:02:03.
QString fmt(std::chrono::milliseconds duration);

// Where a jump to `ms` lands in a recording of `lengthMs`: inside it, the last millisecond at the latest, so
// that a quote or a time past the end plays the recording's last moment instead of reading past its end. A
// length of 0 or less (not known) leaves the time as it is, only never below 0.
qint64 seekTarget(qint64 ms, qint64 lengthMs);

// The slider's style sheet: its track, the played part in the accent colour and its thumb. Right to left the
// slider runs from the right, and the played part is the one on the handle's right.
QString sliderStyle(bool rightToLeft);

// Where a bar gets its players: once `ready` has answered, `make` makes each player on the window's thread, a
// child of the bar. The screen factory hands the program's own to each meeting's page, and the page to its bar;
// tests hand in stand-ins.
struct Players
{
    std::function<QFuture<bool>()> ready;
    std::function<MediaPlayer*(QObject* parent)> make;
    // How long a player that has begun to play may go without reporting a new position before the bar takes it
    // for stuck. Qt's player can stop short of the end, still saying it plays, after a jump near it.
    std::chrono::milliseconds standstill{5'000};
};
// The program's own: they wait for the warm-up of the player's module and the media backend, and make Qt
// Multimedia's players.
Players programPlayers();

} // namespace audio_player_bar

// The playback bar at the foot of a meeting's page: play/pause, the position, a seek slider and the length.
// It fetches the recording from its address (which carries the token: never log it) with the app's own HTTP
// client into a private file, and the player plays that file: the player is never handed the address, and its
// backends' own HTTP streaming has crashed when made to seek near the end of a stream. It reports every
// position. When the recording cannot be loaded it says so once, calls onUnavailable and stays loading.
//
// A jump after playing loads the recording into a fresh player; the one it replaces (and the bar's last one when
// the bar goes) is paused, muted and let go only after a rest. A player's sound-server stream can still call back
// into its audio sink for a moment after it went quiet, and a sink deleted meanwhile crashes the program: players
// made and dropped at the rate of taps must not take their sinks down with them.
class AudioPlayerBar final : public QWidget
{
    Q_OBJECT
public:
    using OnPosition = std::function<void(std::chrono::milliseconds)>;

    AudioPlayerBar(QUrl url, QNetworkAccessManager& network, std::optional<qint64> durationSec,
                   OnPosition onPosition, std::function<void()> onUnavailable,
                   std::shared_ptr<const AppLocalizations> l10n, audio_player_bar::Players players,
                   QWidget* parent = nullptr);
    ~AudioPlayerBar() override;

    bool loading() const { return loading_; }
    bool playing() const { return playing_; }
    std::chrono::milliseconds position() const { return position_; }
    // The meeting's length when it gave one above 0, else the media's, else 0.
    std::chrono::milliseconds total() const;
    // The player playing the recording now: a jump after playing replaces it. Null until the player's module
    // has loaded and the bar has been painted.
    MediaPlayer* player() const { return player_; }

    // Plays from `seconds` (rounded to whole milliseconds, kept inside the recording). While the player is being
    // made or loads the recording, the jump waits for it; the last one asked for is the one played.
    void seekTo(double seconds);
    // Play or pause; after the end, play from the start.
    void toggle();
    // Pauses what plays, and a jump on its way lands without playing.
    void pause();

signals:
    // The bar has shown and reported a position.
    void positionShown(std::chrono::milliseconds position);
    // The recording has played to its end.
    void ended();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the bar's player once the player's module has loaded and the bar has been painted.
    void startPlayer();
    QCoro::Task<> makeAfterPaint();
    // Makes the bar's player, and hands it the recording on a later pass if it is here.
    void startMaking();
    // A player and its output, wired to the bar.
    MediaPlayer* makePlayer();
    // Takes up the jump that waited for the player, once it has loaded the recording and can seek.
    void takeUpPendingSeek();
    // Quiets a player the bar no longer uses and lets it go after a rest.
    void retire(MediaPlayer* player);
    // Hands the position to the page and to those who listen to the bar.
    void report();
    void fetch(QNetworkAccessManager& network, const QUrl& url);
    void fetched();
    void redraw();
    void failed();
    // Sets the position (kept inside the recording), then plays when asked to.
    void moveTo(qint64 ms, bool play);
    // The recording has played to its end: the bar rests at the start, ready to play again.
    void restAtStart();
    // Whether `ms` lies within the recording's last moment, where a player standing still has played it.
    bool nearTheEnd(qint64 ms) const;
    // The player has said nothing new for a while as it plays: near the end the recording has ended, elsewhere
    // it plays on from where it stood on a fresh player.
    void standingStill();

    audio_player_bar::Players players_;
    MediaPlayer* player_ = nullptr;
    std::optional<qint64> durationSec_;
    OnPosition onPosition_;
    std::function<void()> onUnavailable_;
    std::shared_ptr<const AppLocalizations> l10n_;
    bool loading_ = true;
    bool playing_ = false;
    bool reportedFailure_ = false;
    // The player has played to the end and not moved since: the bar rests at the start.
    bool atEnd_ = false;
    // The player has played since it last loaded the recording.
    bool played_ = false;
    // A jump is loading the recording afresh.
    bool reloading_ = false;
    // Where the last jump lands, until the player has reported a position there.
    std::optional<qint64> landing_;
    QTemporaryFile* file_ = nullptr;
    // What the player plays: the private file once it holds the whole recording.
    QUrl source_;
    QNetworkReply* reply_ = nullptr;
    bool writeFailed_ = false;
    std::chrono::milliseconds position_{0};
    std::optional<qint64> dragMs_;
    struct PendingSeek
    {
        qint64 ms;
        bool play;
    };
    // A jump asked for while the player was made, loading the recording or not yet seekable.
    std::optional<PendingSeek> pendingSeek_;
    // The window the bar shows in: the recording pauses when it closes.
    QPointer<QWidget> window_;
    // Runs while the player plays on from where it landed, started again at each new position.
    QTimer* standstill_;
    QToolButton* play_;
    toolkit::ProgressRing* spinner_;
    QLabel* positionLabel_;
    QSlider* slider_;
    QLabel* totalLabel_;
};

// The bar for a meeting's page: the meeting's audio address and length, positions to the transcript's
// highlight, and the transcript's time chips to seekTo().
QWidget* makePlaybackBar(DetailScreen& page);
