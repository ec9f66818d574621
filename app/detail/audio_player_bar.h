#pragma once

#include "platform/json.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class DetailScreen;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

namespace toolkit {
class ProgressRing;
}

// The rules of the playback bar at the foot of a meeting's page.
namespace audio_player_bar {

// The segment heard at `seconds`: the first whose [start, end) holds it; else the last that started before
// it (a gap or the time after the transcript); none before the first start. A segment without an end never
// holds a time but can still be the last one started.
std::optional<int> segmentForPosition(const Json& segments, double seconds);

// A length or position, whole seconds cut off: 0:00, 4:05, 59:59, 1:00:00, 1:02:03.
QString fmt(std::chrono::milliseconds duration);

} // namespace audio_player_bar

// The playback bar at the foot of a meeting's page: play/pause, the position, a seek slider and the length.
// It streams the recording from its address (which carries the token: never log it) and reports every
// position. When the recording cannot be loaded it says so once, calls onUnavailable and stays loading.
class AudioPlayerBar final : public QWidget
{
    Q_OBJECT
public:
    using OnPosition = std::function<void(std::chrono::milliseconds)>;

    AudioPlayerBar(QUrl url, std::optional<qint64> durationSec, OnPosition onPosition,
                   std::function<void()> onUnavailable, std::shared_ptr<const AppLocalizations> l10n,
                   QWidget* parent = nullptr);
    ~AudioPlayerBar() override;

    bool loading() const { return loading_; }
    bool playing() const { return playing_; }
    std::chrono::milliseconds position() const { return position_; }
    // The meeting's length when it gave one above 0, else the media's, else 0.
    std::chrono::milliseconds total() const;
    QMediaPlayer* player() const { return player_; }

    // Plays from `seconds` (rounded to whole milliseconds); nothing while loading.
    void seekTo(double seconds);
    // Play or pause.
    void toggle();

private:
    void redraw();
    void failed();
    // Sets the position, then plays when asked to.
    void moveTo(qint64 ms, bool play);

    QMediaPlayer* player_;
    QAudioOutput* output_;
    std::optional<qint64> durationSec_;
    OnPosition onPosition_;
    std::function<void()> onUnavailable_;
    std::shared_ptr<const AppLocalizations> l10n_;
    bool loading_ = true;
    bool playing_ = false;
    bool reportedFailure_ = false;
    std::chrono::milliseconds position_{0};
    std::optional<qint64> dragMs_;
    struct PendingSeek
    {
        qint64 ms;
        bool play;
    };
    std::optional<PendingSeek> pendingSeek_;
    QToolButton* play_;
    toolkit::ProgressRing* spinner_;
    QLabel* positionLabel_;
    QSlider* slider_;
    QLabel* totalLabel_;
};

// The bar for a meeting's page: the meeting's audio address and length, positions to the transcript's
// highlight, and the transcript's time chips to seekTo().
QWidget* makePlaybackBar(DetailScreen& page);
