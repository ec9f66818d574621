#include "app/packages/aurivox/linux/meeting_recorder.h"

#include "app/packages/aurivox/linux/aac_output.h"
#include "app/packages/aurivox/linux/audio_buffer.h"
#include "app/packages/aurivox/linux/background.h"
#include "app/packages/aurivox/linux/capture_error.h"
#include "app/packages/aurivox/linux/mixdown.h"
#include "app/packages/aurivox/linux/pulse_audio.h"
#include "app/packages/aurivox/linux/track_writer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const std::string kClientName = "Tessaline";

void logLine(const QString& line)
{
    qWarning().noquote() << "[Tessaline]" << line;
}

AudioBuffer toBuffer(const pulse::Frames& frames)
{
    const AudioFormat format { SampleFormat::float32, frames.sampleRate, frames.channels };
    return AudioBuffer::copyOf(format, frames.samples, std::int64_t(frames.frameCount), frames.time);
}

} // namespace

MeetingRecorder::Permissions MeetingRecorder::permissions(std::chrono::milliseconds timeout)
{
    try {
        auto context = pulse::Context::connect(kClientName, timeout);
        const pulse::Devices devices = context->devices();
        return { !devices.defaultSinkMonitor.empty(), devices.hasInputSource, true };
    } catch (const pulse::Error&) {
        return {};
    }
}

bool MeetingRecorder::soundServerRunning(std::chrono::milliseconds timeout)
{
    try {
        pulse::Context::connect(kClientName, timeout);
        return true;
    } catch (const pulse::Error&) {
        return false;
    }
}

QFuture<MeetingRecorder::Permissions> MeetingRecorder::requestPermissions(std::chrono::milliseconds timeout)
{
    return waitingForTheServer(std::function<Permissions()>([timeout] { return permissions(timeout); }));
}

MeetingRecorder::MeetingRecorder(Timing timing) : timing_(timing)
{
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("recorder"));
    controller_ = new QObject;
    controller_->moveToThread(thread_);
    thread_->start();
}

MeetingRecorder::~MeetingRecorder()
{
    QMetaObject::invokeMethod(controller_, [this] { abandon(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete controller_;
    delete thread_;
}

template <typename F>
void MeetingRecorder::post(F task)
{
    QMetaObject::invokeMethod(controller_, std::move(task), Qt::QueuedConnection);
}

// Control thread: a one-shot timer owned by the controller, so that abandon() can cancel what is pending.
void MeetingRecorder::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    auto* timer = new QTimer(controller_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, controller_, [timer, task = std::move(task)] {
        timer->deleteLater();
        task();
    });
    timer->start(delay);
}

QFuture<void> MeetingRecorder::onControlThread(std::function<void()> work)
{
    return futureOf([this](std::function<void()> task) { post(std::move(task)); }, std::move(work));
}

QFuture<void> MeetingRecorder::start(const QString& systemPath, const QString& micPath)
{
    return onControlThread([this, systemPath, micPath] { startRecording(systemPath, micPath); });
}

QFuture<void> MeetingRecorder::stop(const QString& outputPath)
{
    return onControlThread([this, outputPath] { stopRecording(outputPath); });
}

void MeetingRecorder::setOnLevel(std::function<void(float)> onLevel)
{
    std::lock_guard lock(levelMutex_);
    onLevel_ = std::move(onLevel);
}

void MeetingRecorder::setOnState(std::function<void(RecorderState)> onState)
{
    std::lock_guard lock(stateMutex_);
    onState_ = std::move(onState);
}

MeetingRecorder::Status MeetingRecorder::status() const
{
    std::lock_guard lock(statusMutex_);
    return status_;
}

double MeetingRecorder::heldSeconds() const
{
    std::int64_t frames = finishedFrames_.load();
    if (frames < 0) {
        std::lock_guard lock(levelMutex_);
        frames = std::max(systemTrack_ ? systemTrack_->framesWritten() : 0, micTrack_ ? micTrack_->framesWritten() : 0);
    }
    return double(std::max<std::int64_t>(frames, 0)) / TrackWriter::sampleRate;
}

double MeetingRecorder::capturedSeconds() const
{
    double seconds = heldSeconds();
    if (systemCounts_)
        seconds = std::min(seconds, double(systemDelivered_.load()) / 1e6);
    if (micCounts_)
        seconds = std::min(seconds, double(micDelivered_.load()) / 1e6);
    return seconds;
}

void MeetingRecorder::publishStatus()
{
    Status s;
    s.systemRunning = systemStream_ != nullptr;
    s.systemSource = systemStream_ ? systemStream_->source() : std::string();
    s.systemRestarts = systemRestarts_;
    s.micRunning = micStream_ != nullptr;
    s.micSource = micStream_ ? micStream_->source() : std::string();
    s.micUnavailable = micUnavailable_;
    s.micRestarts = micRestarts_;
    s.ended = ended_;
    std::lock_guard lock(statusMutex_);
    status_ = s;
}

void MeetingRecorder::startRecording(const QString& systemPath, const QString& micPath)
{
    if (recording_ || ended_)
        return;

    // On this desktop nobody grants or refuses the microphone: it may be recorded when the server has an input
    // that is no monitor. A server that is not there, or does not answer in time (a busy machine can hold it
    // back), refuses nothing: the start fails with the server's own failure.
    std::unique_ptr<pulse::Context> context;
    pulse::Devices devices;
    try {
        context = pulse::Context::connect(kClientName, timing_.serverTimeout);
        // Before the devices are read: a default that changes after that look is then told, and the side on
        // the device it left moves, as it does during the recording. The news comes once the start is over.
        observeConfigurationChanges(*context);
        devices = context->devices();
    } catch (const pulse::Error& e) {
        logLine(QStringLiteral("sound server unavailable: ") + QString::fromStdString(e.what()));
        throw;
    }
    if (!devices.hasInputSource)
        throw CaptureError(CaptureError::micPermissionDenied);
    // Without a default output there is nothing to take the computer's audio from: the recording goes
    // ahead with the microphone alone, and no restart is ever tried.
    systemEnabled_ = !devices.defaultSinkMonitor.empty();

    const double startSeconds = pulse::monotonicSeconds();
    startSeconds_ = startSeconds;
    endAt_ = std::numeric_limits<double>::infinity();
    systemPath_ = systemPath;
    micPath_ = micPath;
    // A writer reports from its own queue; the halt happens here, one step among the others.
    const TrackWriter::OnFailure onFailure = [this](const TrackWriteError& error) {
        post([this, error] { halt(error); });
    };
    std::unique_ptr<TrackWriter> system = TrackWriter::create(systemPath, startSeconds, QStringLiteral("system"), onFailure);
    std::unique_ptr<TrackWriter> mic;
    try {
        mic = TrackWriter::create(micPath, startSeconds, QStringLiteral("mic"), onFailure);
    } catch (...) {
        // The first track is empty and would only be left lying beside the recordings.
        system.reset();
        QFile::remove(systemPath);
        systemPath_.reset();
        micPath_.reset();
        throw;
    }
    {
        std::lock_guard lock(levelMutex_);
        systemTrack_ = std::move(system);
        micTrack_ = std::move(mic);
    }
    context_ = std::move(context);

    // A monitor as the default input is what a computer without a microphone offers: that recording
    // holds the computer's audio alone, and no microphone is missed. A microphone that is there but does
    // not attach is lost from the start, and tried again like any lost side.
    const Attached attached = attachSides(systemEnabled_, true, &devices);
    if (attached.systemFailure) {
        micStream_.reset();
        teardownTracks();
        context_.reset();
        publishStatus();
        throw pulse::Error(*attached.systemFailure);
    }
    const MicAttach micAttached = attached.mic;
    micExpected_ = micAttached != MicAttach::noMicrophone;
    systemCounts_ = systemEnabled_;
    micCounts_ = micExpected_;
    recording_ = true;
    publishStatus();
    // The encoder is needed only at the end; loading FFmpeg now, beside the recording, spares the wait then.
    preloadAacOutput();
    if (micAttached == MicAttach::failed) {
        reportState();
        scheduleMicRestart(timing_.restartDelay);
    }
}

void MeetingRecorder::ensureContext()
{
    if (context_ && context_->isConnected())
        return;
    // Streams of a lost connection end by themselves; their own handlers close them.
    context_.reset();
    context_ = pulse::Context::connect(kClientName, timing_.serverTimeout);
    if (recording_)
        observeConfigurationChanges(*context_);
}

// A stream's blocks go to its writer's queue and then to the level meter, both on the sound-server thread;
// its end is handled on the control thread. The writer outlives the stream: writers are released only
// after their streams are closed.
pulse::RecordCallbacks MeetingRecorder::feeding(TrackWriter* track, std::atomic<std::int64_t>* delivered,
                                                std::function<void(const std::string&)> onEnded)
{
    pulse::RecordCallbacks callbacks;
    callbacks.onFrames = [this, track, delivered](const pulse::Frames& given) {
        // Nothing after the moment the recording stopped: a stop that waits for late sound gets some of what
        // followed it too.
        pulse::Frames frames = given;
        const double endAt = endAt_.load();
        if (frames.sampleRate <= 0 || frames.time >= endAt)
            return;
        // While the recording runs the end is infinitely far, a length no count can hold: only an end inside this
        // piece shortens it.
        if (const double untilEnd = std::ceil((endAt - frames.time) * frames.sampleRate); untilEnd < double(frames.frameCount))
            frames.frameCount = std::size_t(untilEnd);
        track->append(toBuffer(frames));
        delivered->fetch_add(std::int64_t(double(frames.frameCount) * 1e6 / frames.sampleRate));
        emitLevel();
    };
    callbacks.onEnded = [this, onEnded = std::move(onEnded)](const std::string& reason) {
        post([onEnded, reason] { onEnded(reason); });
    };
    return callbacks;
}

void MeetingRecorder::startSystemCapture()
{
    if (const Attached attached = attachSides(true, false); attached.systemFailure)
        throw pulse::Error(*attached.systemFailure);
}

MeetingRecorder::MicAttach MeetingRecorder::startMicCapture() { return attachSides(false, true).mic; }

// Both sides start together where both are asked for: one question about the devices and one exchange that
// connects both streams, since each exchange waits for a server that a busy machine may hold back.
MeetingRecorder::Attached MeetingRecorder::attachSides(bool system, bool mic, const pulse::Devices* known)
{
    Attached outcome;
    const auto micFailed = [&](const std::string& why) {
        micUnavailable_ = true;
        logLine(QStringLiteral("mic engine failed to start: ") + QString::fromStdString(why));
        outcome.mic = MicAttach::failed;
    };
    pulse::Devices devices;
    try {
        ensureContext();
        devices = known ? *known : context_->devices();
    } catch (const std::exception& e) {
        if (system)
            outcome.systemFailure = e.what();
        if (mic)
            micFailed(e.what());
        publishStatus();
        return outcome;
    }

    std::vector<pulse::RecordRequest> requests;
    std::optional<std::size_t> systemAt;
    std::optional<std::size_t> micAt;
    if (system) {
        if (devices.defaultSinkMonitor.empty()) {
            outcome.systemFailure = "no default output to record";
        } else {
            const int generation = ++systemGeneration_;
            systemAt = requests.size();
            requests.push_back({ devices.defaultSinkMonitor, "Tessaline computer audio",
                                 feeding(systemTrack_.get(), &systemDelivered_,
                                         [this, generation](const std::string& reason) {
                                             onSystemEnded(generation, reason);
                                         }),
                                 captureBlock });
        }
    }
    if (mic) {
        // A monitor as the default input would only put the computer's audio in twice.
        if (devices.defaultSource.empty() || devices.defaultSourceIsMonitor) {
            micUnavailable_ = true;
            logLine(QStringLiteral("no microphone input device; recording system audio only"));
            outcome.mic = MicAttach::noMicrophone;
        } else {
            const int generation = ++micGeneration_;
            micAt = requests.size();
            requests.push_back({ devices.defaultSource, "Tessaline microphone",
                                 feeding(micTrack_.get(), &micDelivered_,
                                         [this, generation](const std::string&) { onMicEnded(generation); }),
                                 captureBlock });
        }
    }

    std::vector<pulse::RecordOutcome> started(requests.size());
    if (!requests.empty()) {
        try {
            started = context_->record(std::move(requests));
        } catch (const std::exception& e) {
            for (pulse::RecordOutcome& one : started)
                one.error = e.what();
        }
    }
    if (systemAt) {
        if (started[*systemAt].stream)
            systemStream_ = std::move(started[*systemAt].stream);
        else
            outcome.systemFailure = started[*systemAt].error;
    }
    if (micAt) {
        if (started[*micAt].stream) {
            micStream_ = std::move(started[*micAt].stream);
            micUnavailable_ = false;
            if (recording_ && !micExpected_)
                micJoined_ = true;
        } else {
            micFailed(started[*micAt].error);
        }
    }
    publishStatus();
    return outcome;
}

void MeetingRecorder::observeConfigurationChanges(pulse::Context& context)
{
    try {
        context.setEventHandler([this](const pulse::Event& event) {
            post([this, event] { onDeviceEvent(event); });
        });
    } catch (const pulse::Error& e) {
        logLine(QStringLiteral("cannot follow device changes: ") + QString::fromStdString(e.what()));
    }
}

void MeetingRecorder::onDeviceEvent(const pulse::Event& event)
{
    if (!recording_)
        return;
    switch (event.kind) {
    case pulse::Event::Kind::DefaultSourceChanged:
        reattachMic(event.name);
        break;
    case pulse::Event::Kind::DefaultSinkChanged:
        followDefaultOutput();
        break;
    case pulse::Event::Kind::ConnectionLost:
        // Every stream of the connection ends with it; both sides come back with the server.
        logLine(QStringLiteral("sound server connection lost"));
        watchServer();
        break;
    case pulse::Event::Kind::SinkRemoved:
    case pulse::Event::Kind::SourceRemoved:
        break; // a stream on the removed device ends by itself
    }
}

// A new default input: the microphone moves to it after reattachDelay. The move is no loss; a move that
// finds no microphone there is, and is tried again.
void MeetingRecorder::reattachMic(const std::string& source)
{
    // The news of a change comes late from a busy server: a try made meanwhile may already record the new
    // default, and taking it down would only lose the sound until the move.
    if (micStream_ && micStream_->source() == source)
        return;
    logLine(QStringLiteral("audio configuration changed; re-attaching the microphone"));
    micStream_.reset();
    publishStatus();
    if (micRetryPending_)
        return; // a try is due anyway, and takes the new default
    micRetryPending_ = true;
    micSwitching_ = true;
    schedule(timing_.reattachDelay, [this] {
        micRetryPending_ = false;
        micSwitching_ = false;
        if (!recording_ || micStream_)
            return;
        const MicAttach attached = startMicCapture();
        reportState();
        if (attached != MicAttach::attached)
            scheduleMicRestart(timing_.restartDelay);
    });
}

void MeetingRecorder::onMicEnded(int generation)
{
    if (!recording_ || !micStream_ || generation != micGeneration_)
        return;
    logLine(QStringLiteral("microphone stream stopped"));
    micStream_.reset();
    publishStatus();
    reportState();
    if (serverGone())
        watchServer();
    else
        scheduleMicRestart(timing_.reattachDelay);
}

// Tries the microphone again `delay` from now; each try counts against the same budget as the computer
// audio's restarts.
void MeetingRecorder::scheduleMicRestart(std::chrono::milliseconds delay)
{
    if (!recording_ || micStream_ || micRetryPending_ || serverAway_)
        return;
    if (micRestarts_ >= maxSystemRestarts) {
        logLine(QStringLiteral("microphone: giving up after %1 tries").arg(micRestarts_));
        if (micExpected_)
            endCapture(QStringLiteral("the microphone is gone"));
        else
            endIfNothingRecords();
        return;
    }
    ++micRestarts_;
    micRetryPending_ = true;
    publishStatus();
    schedule(delay, [this] {
        micRetryPending_ = false;
        if (!recording_ || micStream_)
            return;
        if (startMicCapture() == MicAttach::attached) {
            logLine(QStringLiteral("microphone re-attached (%1)").arg(micRestarts_));
            reportState();
            return;
        }
        if (serverGone())
            watchServer();
        else
            scheduleMicRestart(timing_.restartDelay);
    });
}

// The call's sound goes wherever the default output is: when the user switches it (a headset plugged
// in), the computer's audio is taken from the new one's monitor at once.
void MeetingRecorder::followDefaultOutput()
{
    if (!systemEnabled_ || !systemStream_)
        return; // nothing runs, or a restart is pending and will take the new default anyway
    try {
        const pulse::Devices devices = context_->devices();
        if (devices.defaultSinkMonitor == systemStream_->source())
            return;
    } catch (const pulse::Error&) {
        // A lost connection comes back with both sides on the defaults of then. A server that only answered too
        // late sends no further news of this default: the old output's monitor would stay recorded while the
        // call plays on the new one, so the look is tried again while the stream goes on where it is.
        if (!serverGone() && !systemFollowPending_) {
            systemFollowPending_ = true;
            schedule(timing_.restartDelay, [this] {
                systemFollowPending_ = false;
                followDefaultOutput();
            });
        }
        return;
    }
    systemStream_.reset();
    try {
        startSystemCapture();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("capture stream restart failed: ") + QString::fromUtf8(e.what()));
        reportState();
        scheduleSystemRestart();
    }
    publishStatus();
}

void MeetingRecorder::onSystemEnded(int generation, const std::string& reason)
{
    logLine(QStringLiteral("capture stream stopped: ") + QString::fromStdString(reason));
    if (!recording_ || !systemStream_ || generation != systemGeneration_)
        return;
    systemStream_.reset();
    publishStatus();
    reportState();
    if (serverGone())
        watchServer();
    else
        scheduleSystemRestart();
}

void MeetingRecorder::scheduleSystemRestart()
{
    if (!recording_ || systemStream_ || systemRetryPending_ || serverAway_)
        return;
    if (systemRestarts_ >= maxSystemRestarts) {
        // The recording goes on with the microphone alone, if it still has one, as one started without an
        // output does: the computer's audio is no longer a side that is lost, and the recording is no longer
        // reported paused for it.
        logLine(QStringLiteral("capture stream: giving up after %1 restarts").arg(systemRestarts_));
        systemEnabled_ = false;
        endIfNothingRecords();
        reportState();
        return;
    }
    ++systemRestarts_;
    systemRetryPending_ = true;
    publishStatus();
    schedule(timing_.restartDelay, [this] {
        systemRetryPending_ = false;
        if (!recording_ || systemStream_)
            return;
        try {
            startSystemCapture();
            logLine(QStringLiteral("capture stream restarted (%1)").arg(systemRestarts_));
            reportState();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("capture stream restart failed: ") + QString::fromUtf8(e.what()));
            if (serverGone())
                watchServer();
            else
                scheduleSystemRestart();
        }
    });
}

bool MeetingRecorder::serverGone() const
{
    return !context_ || !context_->isConnected();
}

// The server went away: waiting one restartDelay before each try would lose that much sound after its return,
// and each try would only find it absent. Instead the server is asked every serverPoll, a connection attempt
// that a missing server refuses at once, and its return takes every side back.
void MeetingRecorder::watchServer()
{
    if (!recording_ || serverAway_)
        return;
    serverAway_ = true;
    serverAwaySince_ = std::chrono::steady_clock::now();
    cancelScheduled();
    micSwitching_ = false;
    // The streams of the lost connection deliver nothing more.
    micStream_.reset();
    systemStream_.reset();
    context_.reset();
    publishStatus();
    reportState();
    watchServerSocket();
    pollServer();
}

void MeetingRecorder::pollServer()
{
    schedule(timing_.serverPoll, [this] {
        if (!recording_ || !serverAway_ || tryServer())
            return;
        // As long as a side's tries would have lasted, and then the capture is over.
        const auto away = std::chrono::steady_clock::now() - serverAwaySince_;
        if (away < maxSystemRestarts * timing_.restartDelay) {
            pollServer();
            return;
        }
        serverAway_ = false;
        stopWatchingServerSocket();
        logLine(QStringLiteral("sound server: giving up after %1 s without it")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(away).count()));
        endCapture(QStringLiteral("the sound server is gone"));
    });
}

// A server on this computer comes back by making its socket again: a watch on the socket's folder asks the
// server the moment it appears, rather than at the next poll.
void MeetingRecorder::watchServerSocket()
{
    stopWatchingServerSocket();
    const QString socket = QString::fromStdString(pulse::localServerSocket());
    if (socket.isEmpty())
        return;
    auto* watcher = new QFileSystemWatcher(controller_);
    if (!watcher->addPath(QFileInfo(socket).absolutePath())) {
        delete watcher;
        return;
    }
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, controller_, [this, socket] {
        if (recording_ && serverAway_ && QFileInfo::exists(socket))
            tryServer();
    });
    serverWatcher_ = watcher;
}

void MeetingRecorder::stopWatchingServerSocket()
{
    // Not deleted at once: this may run inside its own signal.
    if (serverWatcher_)
        serverWatcher_->deleteLater();
    serverWatcher_ = nullptr;
}

// Asks whether the server is back; when it is, both sides are taken back at once.
bool MeetingRecorder::tryServer()
{
    try {
        context_ = pulse::Context::connect(kClientName, timing_.serverTimeout);
    } catch (const pulse::Error&) {
        return false;
    }
    serverAway_ = false;
    stopWatchingServerSocket();
    logLine(QStringLiteral("sound server answers again"));
    observeConfigurationChanges(*context_);
    takeBackLostSides();
    return true;
}

// Each side that was recording gets its try at once, both in the same exchange with the server; one that
// fails goes on with its usual tries. The microphone comes first: a microphone that has used up its tries ends
// the capture, and a computer audio that has used up its tries ends it when nothing else records.
void MeetingRecorder::takeBackLostSides()
{
    if (micExpected_ && !micStream_ && micRestarts_ >= maxSystemRestarts) {
        scheduleMicRestart(timing_.restartDelay); // gives up
        if (!recording_)
            return;
    }
    const bool micTry = (micExpected_ || micJoined_) && !micStream_ && micRestarts_ < maxSystemRestarts;
    const bool systemTry = systemEnabled_ && !systemStream_ && systemRestarts_ < maxSystemRestarts;
    if (micTry)
        ++micRestarts_;
    if (systemTry)
        ++systemRestarts_;
    const Attached attached = micTry || systemTry ? attachSides(systemTry, micTry) : Attached {};
    if (micTry) {
        if (attached.mic == MicAttach::attached) {
            logLine(QStringLiteral("microphone re-attached (%1)").arg(micRestarts_));
        } else if (serverGone()) {
            watchServer();
            return;
        } else {
            scheduleMicRestart(timing_.restartDelay);
        }
    }
    if (systemTry) {
        if (!attached.systemFailure) {
            logLine(QStringLiteral("capture stream restarted (%1)").arg(systemRestarts_));
        } else {
            logLine(QStringLiteral("capture stream restart failed: ") + QString::fromStdString(*attached.systemFailure));
            if (serverGone()) {
                watchServer();
                return;
            }
            scheduleSystemRestart();
        }
    } else if (recording_ && systemEnabled_ && !systemStream_) {
        scheduleSystemRestart(); // gives up
    }
    publishStatus();
    reportState();
}

// A side that was recording and is lost is reported once, and its return once every side is back.
void MeetingRecorder::reportState()
{
    if (!recording_)
        return;
    const bool systemLost = systemEnabled_ && !systemStream_;
    const bool micLost = micExpected_ && !micStream_ && !micSwitching_;
    const bool lost = systemLost || micLost;
    if (lost == lossReported_)
        return;
    lossReported_ = lost;
    emitState(lost ? RecorderState::paused : RecorderState::recording);
}

void MeetingRecorder::emitState(RecorderState state)
{
    std::function<void(RecorderState)> onState;
    {
        std::lock_guard lock(stateMutex_);
        onState = onState_;
    }
    if (onState)
        onState(state);
}

void MeetingRecorder::endIfNothingRecords()
{
    if (!systemStream_ && !systemRetryPending_ && !micStream_ && !micRetryPending_)
        endCapture(QStringLiteral("no side records any more"));
}

// The capture cannot go on: everything captured so far goes into the tracks, which wait for stop() to
// mix them, and the owner learns that the capture stopped, and why (`state`).
void MeetingRecorder::endCapture(const QString& why, RecorderState state)
{
    logLine(QStringLiteral("capture ended: ") + why);
    recording_ = false;
    ended_ = true;
    closeStreams();
    context_.reset();
    finishTracks();
    publishStatus();
    emitState(state);
}

// Both streams keep the sound up to the same moment, `upTo` (now, when none is given): the second does not
// run on for as long as the first waited for its last sound, and still waits for its own late sound while it
// keeps coming.
void MeetingRecorder::closeStreams(std::optional<double> upTo)
{
    const double moment = upTo.value_or(pulse::monotonicSeconds());
    endAt_ = moment;
    if (context_)
        context_->setEventHandler({});
    if (micStream_)
        micStream_->closeAt(moment, timing_.lateSound);
    if (systemStream_)
        systemStream_->closeAt(moment, timing_.lateSound);
    micStream_.reset();
    systemStream_.reset();
    // Pending restarts and re-attachments would find nothing to do; cancel them all the same.
    cancelScheduled();
    micSwitching_ = false;
    serverAway_ = false;
}

// Cancels every pending try, re-attachment and question to the server. Not deleted at once: this may run
// inside one of their own timeouts.
void MeetingRecorder::cancelScheduled()
{
    for (QTimer* timer : controller_->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        timer->stop();
        timer->deleteLater();
    }
    stopWatchingServerSocket();
    systemRetryPending_ = false;
    systemFollowPending_ = false;
    micRetryPending_ = false;
}

// Every block handed over so far goes into the files before the writers are released, which closes them.
// Called once no stream feeds the writers any more.
void MeetingRecorder::finishTracks()
{
    std::unique_ptr<TrackWriter> system;
    std::unique_ptr<TrackWriter> mic;
    {
        std::lock_guard lock(levelMutex_);
        system = std::move(systemTrack_);
        mic = std::move(micTrack_);
    }
    if (system)
        system->drain();
    if (mic)
        mic->drain();
    if (system || mic)
        finishedFrames_ = std::max(system ? system->framesWritten() : 0, mic ? mic->framesWritten() : 0);
}

void MeetingRecorder::teardownTracks()
{
    finishTracks();
    if (systemPath_)
        QFile::remove(*systemPath_);
    if (micPath_)
        QFile::remove(*micPath_);
    systemPath_.reset();
    micPath_.reset();
}

void MeetingRecorder::stopRecording(const QString& outputPath)
{
    const double stopAt = pulse::monotonicSeconds();
    if (!recording_ && !ended_)
        throw CaptureError(CaptureError::notRecording);
    // First, so that a restart or re-attachment that comes due from here on does nothing.
    recording_ = false;
    ended_ = false;
    // The sound up to the stop is waited for, even from a server that a busy machine holds back.
    closeStreams(stopAt);
    context_.reset();
    publishStatus();

    finishTracks();
    if (!systemPath_ || !micPath_)
        throw CaptureError(CaptureError::notRecording);

    // A failed mix keeps both tracks, so the recording is not lost with it.
    Mixdown::mix(*systemPath_, *micPath_, outputPath);
    QFile::remove(*systemPath_);
    QFile::remove(*micPath_);
    systemPath_.reset();
    micPath_.reset();
}

// Nothing more reaches the tracks: both streams close and both writers finish what they hold, so the files
// keep every frame written. The paths stay for the stop, which mixes them once there is room again.
void MeetingRecorder::halt(const TrackWriteError& error)
{
    if (!recording_)
        return; // stopped meanwhile, or halted by the other track
    endCapture(QStringLiteral("a track could not be written: ") + QString::fromStdString(error.reason),
               error.noSpace ? RecorderState::diskFull : RecorderState::writeFailed);
}

void MeetingRecorder::abandon()
{
    recording_ = false;
    ended_ = false;
    closeStreams();
    context_.reset();
    finishTracks();
}

void MeetingRecorder::emitLevel()
{
    std::lock_guard lock(levelMutex_);
    if (!onLevel_)
        return;
    const float s = systemTrack_ ? systemTrack_->lastLevel() : 0.0f;
    const float m = micTrack_ ? micTrack_->lastLevel() : 0.0f;
    onLevel_(std::min(1.0f, 4.0f * std::max(s, m)));
}
