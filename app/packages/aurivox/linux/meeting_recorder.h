#pragma once

#include "app/packages/aurivox/linux/late_sound.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QObject;
class QThread;
class TrackWriter;
struct TrackWriteError;

namespace pulse {
class Context;
class RecordStream;
struct Devices;
struct Event;
struct RecordCallbacks;
} // namespace pulse

// How long the recorder waits before it tries a lost side again and before it re-attaches the microphone
// to a new default input, how long it waits for the sound server to answer, how often it asks whether a
// sound server that went away is back, how long a stop waits for the sound still on its way, and how long a
// permission check waits for the server (at most serverTimeout); tests change them.
struct RecorderTiming
{
    std::chrono::milliseconds restartDelay{1000};
    std::chrono::milliseconds reattachDelay{300};
    std::chrono::milliseconds serverTimeout{5000};
    std::chrono::milliseconds serverPoll{100};
    pulse::LateSound lateSound{};
    std::chrono::milliseconds probeTimeout{2000};
};

// What the recorder tells its owner about the capture while it records. `paused`: a side that was recording
// is lost and is being tried again (the other side may still record); `recording`: every side is back;
// `stopped`: the capture has ended by itself (the microphone, or every side, is lost for good); `diskFull`,
// `writeFailed`: it ended because a track could not be written (the disk is full, or another failure).
// After any of the last three isRecording() is false, and stop() still mixes what was captured.
enum class RecorderState
{
    recording,
    paused,
    stopped,
    diskFull,
    writeFailed,
};

// Captures one recording: what the computer plays (the monitor of the sound server's default output) and
// the microphone (the default input, when it is no monitor), each into its own TrackWriter on the one
// monotonic time line, so that the two tracks stay aligned; on stop it mixes both into the requested file.
//
// The computer's audio is everything the default output plays, this program's own sound included: a
// monitor carries the mix of every stream on its output and cannot leave one application out. Nothing of
// ours plays during a recording, so in practice the track holds the call.
//
// While it records, it tries a side again when the server ends its stream (at most maxSystemRestarts tries
// per side and recording, one restartDelay after each loss or failed try; the microphone's first try comes
// reattachDelay after its loss). When the connection to the server breaks (a restart of PipeWire or
// PulseAudio, a crash, a suspend), it asks every serverPoll whether the server answers again, and at once
// when the server's socket on this computer appears, and takes both sides back the moment it does, each return counting as one try of each side; a server that stays away
// as long as the tries of a side would have lasted (maxSystemRestarts restartDelays) ends the capture. It also follows the default output when
// the user switches it, and re-attaches the microphone reattachDelay after the default input changes (a
// headset plugged in or out). A side that stays lost is reported (RecorderState); the computer's audio lost
// for good leaves the microphone recording alone, while a microphone lost for good ends the capture.
//
// What was captured is what the server delivered: a muted or silent stretch counts, a stretch in which a
// side delivered nothing does not (capturedSeconds()).
//
// A track that cannot be written (the disk is full) halts the recording at once: both streams close, both
// tracks keep every frame written so far, isRecording() turns false and the owner is told (diskFull or
// writeFailed). A stop then mixes what the tracks hold, as after any recording.
//
// Threads: start() and stop() may be called from any thread; they hand their work to the recorder's own
// control thread, which runs it one step at a time together with restarts and re-attachments, and their
// futures finish there. Captured blocks arrive on the sound-server thread, which only hands them to the
// writers' queues and reports a level. isRecording(), status(), capturedSeconds(), setOnLevel() and
// setOnState() may be used from any thread. The level callback runs on the sound-server thread and the
// state callback on the control thread: both must only hand what they get on. The owner
// destroys the recorder on its own thread, never from a continuation that runs on the control thread.
class MeetingRecorder final
{
public:
    using Timing = RecorderTiming;
    static constexpr int maxSystemRestarts = 20;
    // The length of the blocks each side hands to its track. Every block wakes the sound-server thread and the
    // track's thread, and the pieces of sound it gathered go back to the server at once, which wakes the server
    // too: a tenth of a second keeps those wakes few while the levels (one after each block of either side)
    // still reach the meter ten times a second.
    static constexpr std::chrono::milliseconds captureBlock{100};

    struct Permissions
    {
        bool system = false;   // a default output with a monitor to record
        bool mic = false;      // a reachable server with an input that is no monitor
        bool answered = false; // the server answered in time; without that the two above say nothing
    };

    // What runs right now.
    struct Status
    {
        bool systemRunning = false;
        std::string systemSource;
        int systemRestarts = 0;
        bool micRunning = false;
        std::string micSource;
        bool micUnavailable = false;
        int micRestarts = 0;
        bool ended = false; // the capture ended by itself
    };

    // Asks the sound server, without prompting anyone; a server that cannot be reached, or does not answer
    // within `timeout`, grants nothing and is not `answered`. Blocks for one short exchange with the server, at most `timeout`: never call it on the UI thread.
    static Permissions permissions(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Whether the sound server (PulseAudio, or PipeWire through its PulseAudio service) answers within
    // `timeout`. Blocks like permissions().
    static bool soundServerRunning(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // The same, answered on a thread that waits for the server, not one of the shared pool's.
    static QFuture<Permissions> requestPermissions(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    explicit MeetingRecorder(Timing timing = {});
    // Stops whatever still runs, without mixing: the track files stay on disk.
    ~MeetingRecorder();
    MeetingRecorder(const MeetingRecorder&) = delete;
    MeetingRecorder& operator=(const MeetingRecorder&) = delete;

    // Starts recording into the two track files. Fails with CaptureError::micPermissionDenied when no
    // microphone may be recorded, with pulse::Error when the sound server is not there or does not answer
    // within the timing's serverTimeout, with std::runtime_error when a track cannot be created or the
    // computer-audio stream does not start. Without a default output it records the microphone alone.
    // A recorder that already records finishes at once and changes nothing.
    QFuture<void> start(const QString& systemPath, const QString& micPath);
    // Stops both streams, finishes both tracks, mixes them into outputPath and deletes them. Fails with
    // CaptureError::notRecording when nothing records (nor ended by itself unstopped), or with the
    // mixdown's failure, in which case the tracks stay on disk.
    QFuture<void> stop(const QString& outputPath);

    // True while the capture runs: from the end of a successful start until the stop begins or the
    // capture ends by itself.
    bool isRecording() const { return recording_.load(); }
    // The recording's start on CLOCK_MONOTONIC (seconds): frame 0 of both tracks and of the mix.
    double startSeconds() const { return startSeconds_.load(); }
    void setOnLevel(std::function<void(float)> onLevel);
    void setOnState(std::function<void(RecorderState)> onState);
    Status status() const;
    // Seconds of sound captured so far: for each side that recorded from the start, the seconds of sound
    // the server delivered to it; the smaller of the two, and no more than the tracks' length.
    double capturedSeconds() const;
    // Seconds of sound the tracks hold: the longer of the two, a stretch only one side delivered included.
    double heldSeconds() const;

private:
    template <typename F>
    void post(F task);
    // Runs work on the control thread; the future finishes there with its outcome.
    QFuture<void> onControlThread(std::function<void()> work);
    void schedule(std::chrono::milliseconds delay, std::function<void()> task);

    // All of these run on the control thread.
    void startRecording(const QString& systemPath, const QString& micPath);
    void stopRecording(const QString& outputPath);
    void halt(const TrackWriteError& error);
    void abandon();
    void ensureContext();
    pulse::RecordCallbacks feeding(TrackWriter* track, std::atomic<std::int64_t>* delivered,
                                   std::function<void(const std::string&)> onEnded);
    enum class MicAttach { attached, noMicrophone, failed };

    // What came of attaching the sides asked for: why the computer audio did not start (nothing when it runs
    // or was not asked for), and the microphone's outcome.
    struct Attached
    {
        std::optional<std::string> systemFailure;
        MicAttach mic = MicAttach::attached;
    };
    void startSystemCapture();
    MicAttach startMicCapture();
    Attached attachSides(bool system, bool mic, const pulse::Devices* known = nullptr);
    void observeConfigurationChanges(pulse::Context& context);
    void onDeviceEvent(const pulse::Event& event);
    void onSystemEnded(int generation, const std::string& reason);
    void onMicEnded(int generation);
    void reattachMic(const std::string& source);
    void followDefaultOutput();
    void scheduleSystemRestart();
    void scheduleMicRestart(std::chrono::milliseconds delay);
    bool serverGone() const;
    void watchServer();
    void pollServer();
    void watchServerSocket();
    void stopWatchingServerSocket();
    bool tryServer();
    void takeBackLostSides();
    void cancelScheduled();
    void reportState();
    void emitState(RecorderState state);
    void endIfNothingRecords();
    void endCapture(const QString& why, RecorderState state = RecorderState::stopped);
    void closeStreams(std::optional<double> upTo = std::nullopt);
    void finishTracks();
    void teardownTracks();
    void publishStatus();

    // The sound-server thread.
    void emitLevel();

    const Timing timing_;
    QThread* thread_ = nullptr;
    QObject* controller_ = nullptr;

    std::atomic<bool> recording_{false};
    // The capture ended by itself; its tracks wait for stop() to mix them.
    std::atomic<bool> ended_{false};
    std::atomic<double> startSeconds_{0};
    // The moment the streams close at: sound from later on is left out. Infinite while the capture runs.
    std::atomic<double> endAt_{0};

    // Control thread only.
    std::unique_ptr<pulse::Context> context_;
    std::unique_ptr<pulse::RecordStream> systemStream_;
    std::unique_ptr<pulse::RecordStream> micStream_;
    int systemGeneration_ = 0;
    int micGeneration_ = 0;
    bool systemEnabled_ = false;
    int systemRestarts_ = 0;
    bool systemRetryPending_ = false;
    // Another look at a new default output is due: the last one went unanswered in time.
    bool systemFollowPending_ = false;
    // The microphone recorded from the start: its loss is reported and tried again.
    bool micExpected_ = false;
    // A microphone attached while recording, though none was there at the start (a headset plugged in): a
    // server that goes away and comes back takes it back too.
    bool micJoined_ = false;
    int micRestarts_ = 0;
    bool micRetryPending_ = false;
    // The microphone is being moved to a new default input: not a loss.
    bool micSwitching_ = false;
    bool micUnavailable_ = false;
    // A side is lost and `paused` has been reported.
    bool lossReported_ = false;
    // The connection to the server broke and the server has not answered since (from serverAwaySince_).
    bool serverAway_ = false;
    std::chrono::steady_clock::time_point serverAwaySince_;
    // Watches for the server's socket while the server is away.
    QObject* serverWatcher_ = nullptr;
    std::optional<QString> systemPath_;
    std::optional<QString> micPath_;

    // The writers and the level callback, shared with the sound-server thread. The writers change only
    // while no stream runs.
    mutable std::mutex levelMutex_;
    std::unique_ptr<TrackWriter> systemTrack_;
    std::unique_ptr<TrackWriter> micTrack_;
    std::function<void(float)> onLevel_;
    // Microseconds of sound the server delivered to each side, which of them count (the sides that
    // recorded from the start), and the tracks' length in frames once they are finished.
    std::atomic<std::int64_t> systemDelivered_{0};
    std::atomic<std::int64_t> micDelivered_{0};
    std::atomic<bool> systemCounts_{false};
    std::atomic<bool> micCounts_{false};
    std::atomic<std::int64_t> finishedFrames_{-1};

    mutable std::mutex stateMutex_;
    std::function<void(RecorderState)> onState_;

    mutable std::mutex statusMutex_;
    Status status_;
};
