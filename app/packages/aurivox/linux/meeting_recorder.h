#pragma once

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QObject;
class QThread;
class TrackWriter;

namespace pulse {
class Context;
class RecordStream;
struct Event;
struct Frames;
struct RecordCallbacks;
} // namespace pulse

// How long the recorder waits before it restarts the computer-audio stream and before it re-attaches the
// microphone; tests shorten them.
struct RecorderTiming
{
    std::chrono::milliseconds restartDelay{1000};
    std::chrono::milliseconds reattachDelay{300};
};

// Captures one recording: what the computer plays (the monitor of the sound server's default output) and
// the microphone (the default input, when it is no monitor), each into its own TrackWriter on the one
// monotonic time line, so that the two tracks stay aligned; on stop it mixes both into the requested file.
//
// The computer's audio is everything the default output plays, this program's own sound included: a
// monitor carries the mix of every stream on its output and cannot leave one application out. Nothing of
// ours plays during a recording, so in practice the track holds the call.
//
// While it records, it restarts the computer-audio stream when the server ends it (at most
// maxSystemRestarts times per recording, each one restartDelay after the loss), follows the default output
// when the user switches it, and re-attaches the microphone reattachDelay after the default input changes
// or goes away (a headset plugged in or out).
//
// Threads: start() and stop() may be called from any thread; they hand their work to the recorder's own
// control thread, which runs it one step at a time together with restarts and re-attachments, and their
// futures finish there. Captured blocks arrive on the sound-server thread, which only hands them to the
// writers' queues and reports a level. isRecording(), status() and setOnLevel() may be used from any
// thread. The level callback runs on the sound-server thread: it must only hand the level on. The owner
// destroys the recorder on its own thread, never from a continuation that runs on the control thread.
class MeetingRecorder final
{
public:
    using Timing = RecorderTiming;
    static constexpr int maxSystemRestarts = 20;

    struct Permissions
    {
        bool system = false; // a default output with a monitor to record
        bool mic = false;    // a reachable server with an input that is no monitor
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
    };

    // Asks the sound server, without prompting anyone; a server that cannot be reached grants nothing.
    // Blocks for one short exchange with the server.
    static Permissions permissions();
    // Whether the sound server (PulseAudio, or PipeWire through its PulseAudio service) answers.
    static bool soundServerRunning();
    // The same, answered on a worker thread.
    static QFuture<Permissions> requestPermissions();

    explicit MeetingRecorder(Timing timing = {});
    // Stops whatever still runs, without mixing: the track files stay on disk.
    ~MeetingRecorder();
    MeetingRecorder(const MeetingRecorder&) = delete;
    MeetingRecorder& operator=(const MeetingRecorder&) = delete;

    // Starts recording into the two track files. Fails with CaptureError::micPermissionDenied when no
    // microphone may be recorded, with std::runtime_error when a track cannot be created or the
    // computer-audio stream does not start. Without a default output it records the microphone alone.
    // A recorder that already records finishes at once and changes nothing.
    QFuture<void> start(const QString& systemPath, const QString& micPath);
    // Stops both streams, finishes both tracks, mixes them into outputPath and deletes them. Fails with
    // CaptureError::notRecording when nothing records, or with the mixdown's failure, in which case the
    // tracks stay on disk.
    QFuture<void> stop(const QString& outputPath);

    bool isRecording() const { return recording_.load(); }
    void setOnLevel(std::function<void(float)> onLevel);
    Status status() const;

private:
    template <typename F>
    void post(F task);
    // Runs work on the control thread; the future finishes there with its outcome.
    QFuture<void> onControlThread(std::function<void()> work);
    void schedule(std::chrono::milliseconds delay, std::function<void()> task);

    // All of these run on the control thread.
    void startRecording(const QString& systemPath, const QString& micPath);
    void stopRecording(const QString& outputPath);
    void abandon();
    void ensureContext();
    pulse::RecordCallbacks feeding(TrackWriter* track, std::function<void(const std::string&)> onEnded);
    void startSystemCapture();
    void startMicCapture();
    void observeConfigurationChanges();
    void onDeviceEvent(const pulse::Event& event);
    void onSystemEnded(int generation, const std::string& reason);
    void onMicEnded(int generation);
    void reattachMic();
    void followDefaultOutput();
    void scheduleSystemRestart();
    void closeStreams();
    void finishTracks();
    void teardownTracks();
    void publishStatus();

    // The sound-server thread.
    void emitLevel();

    const Timing timing_;
    QThread* thread_ = nullptr;
    QObject* controller_ = nullptr;

    std::atomic<bool> recording_{false};

    // Control thread only.
    std::unique_ptr<pulse::Context> context_;
    std::unique_ptr<pulse::RecordStream> systemStream_;
    std::unique_ptr<pulse::RecordStream> micStream_;
    int systemGeneration_ = 0;
    int micGeneration_ = 0;
    bool systemEnabled_ = false;
    int systemRestarts_ = 0;
    bool micUnavailable_ = false;
    std::optional<QString> systemPath_;
    std::optional<QString> micPath_;

    // The writers and the level callback, shared with the sound-server thread. The writers change only
    // while no stream runs.
    mutable std::mutex levelMutex_;
    std::unique_ptr<TrackWriter> systemTrack_;
    std::unique_ptr<TrackWriter> micTrack_;
    std::function<void(float)> onLevel_;

    mutable std::mutex statusMutex_;
    Status status_;
};
