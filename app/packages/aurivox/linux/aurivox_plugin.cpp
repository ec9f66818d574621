#include "app/packages/aurivox/linux/aurivox_plugin.h"

#include "app/packages/aurivox/linux/background.h"
#include "app/packages/aurivox/linux/capture_error.h"
#include "app/packages/aurivox/linux/mixdown.h"

#include "engine/plugin_registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// A probe that the sound server did not answer (none runs, or it is too busy to answer in time) adds
// "server": false: its two permissions then tell nothing, and it is no refusal.
EncodableValue permissionMap(const MeetingRecorder::Permissions& p)
{
    EncodableMap map { { "system", p.system }, { "mic", p.mic } };
    if (!p.answered)
        map.emplace("server", false);
    return map;
}

std::string describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The operation could not be completed.";
    }
}

// The outcome of a finished future: nothing, or its failure.
std::exception_ptr failureOf(const QFuture<void>& future)
{
    try {
        QFuture<void>(future).waitForFinished();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// The two track files of a recording lie beside its output file: 1234.m4a records into 1234.system.caf and
// 1234.mic.caf (rec, without an extension, into rec.system.caf and rec.mic.caf).
std::pair<QString, QString> trackPaths(const QString& output)
{
    const QFileInfo info(output);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    return { stem + QStringLiteral(".system.caf"), stem + QStringLiteral(".mic.caf") };
}

const std::string* outputPathOf(const EncodableValue& arguments)
{
    const EncodableValue* path = arguments.find("outputPath");
    return path ? path->text() : nullptr;
}

// The seconds noted for the output the arguments name; null for one this run did not record.
void answerSeconds(const std::map<QString, double>& seconds, const EncodableValue& arguments, MethodReply reply)
{
    const std::string* path = outputPathOf(arguments);
    if (!path) {
        reply.error("bad_args", "outputPath is required");
        return;
    }
    const auto found = seconds.find(QString::fromStdString(*path));
    if (found == seconds.end())
        reply.success();
    else
        reply.success(found->second);
}

const char* stateName(RecorderState state)
{
    switch (state) {
    case RecorderState::recording:
        return "recording";
    case RecorderState::paused:
        return "paused";
    case RecorderState::stopped:
        return "stopped";
    case RecorderState::diskFull:
        return "disk_full";
    case RecorderState::writeFailed:
        return "write_failed";
    }
    return "stopped";
}

} // namespace

// The levels a recorder reports from the sound-server thread, gathered until a batch is due. Each level
// comes with a block of sound, forty a second for two sources; sending each on its own woke the window's
// thread as often, for a meter that shows a few of them a second. A due batch goes from the sound-server
// thread straight to the listener (an event sink may be used from any thread): a stop on the main thread on
// the way would wake the window's thread once more for each batch.
struct LevelBatch
{
    std::mutex mutex;
    std::optional<EventSink> sink; // the listener; while nobody listens, levels are dropped where they come from
    std::vector<float> levels;
    std::chrono::steady_clock::time_point sent;

    // Keeps a level, and sends the batch when it is due (the first level after a pause goes at once).
    void add(float level)
    {
        std::optional<EventSink> to;
        EncodableList event;
        {
            std::lock_guard lock(mutex);
            if (!sink)
                return;
            levels.push_back(level);
            const auto now = std::chrono::steady_clock::now();
            if (now - sent < AurivoxPlugin::levelBatchInterval)
                return;
            sent = now;
            event.reserve(levels.size());
            for (const float l : levels)
                event.emplace_back(double(l));
            levels.clear();
            to = sink;
        }
        to->success(EncodableValue(std::move(event)));
    }

    void listen(std::optional<EventSink> listener)
    {
        std::lock_guard lock(mutex);
        sink = std::move(listener);
        levels.clear();
    }
};

void AurivoxPlugin::registerWith(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_shared<AurivoxPlugin>(registrar.messenger()));
}

extern "C" void tessaline_capture_register(PluginRegistrar* registrar)
{
    AurivoxPlugin::registerWith(*registrar);
}

AurivoxPlugin::AurivoxPlugin(BinaryMessenger& messenger, MeetingRecorder::Timing timing)
    : messenger_(&messenger), timing_(timing), levelBatch_(std::make_shared<LevelBatch>())
{
    MethodChannel(messenger, methodChannelName).setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
        handle(call, std::move(reply));
    });
    const auto sinkInto = [this](std::optional<EventSink> AurivoxPlugin::*slot) {
        return StreamHandler { [this, slot](const EncodableValue&, EventSink sink) -> std::optional<MethodError> {
                                  this->*slot = std::move(sink);
                                  return std::nullopt;
                              },
                               [this, slot](const EncodableValue&) -> std::optional<MethodError> {
                                   (this->*slot).reset();
                                   return std::nullopt;
                               } };
    };
    EventChannel(messenger, levelChannelName)
        .setStreamHandler(StreamHandler { [this](const EncodableValue&, EventSink sink) -> std::optional<MethodError> {
                                             levelBatch_->listen(std::move(sink));
                                             return std::nullopt;
                                         },
                                          [this](const EncodableValue&) -> std::optional<MethodError> {
                                              levelBatch_->listen(std::nullopt);
                                              return std::nullopt;
                                          } });
    EventChannel(messenger, stateChannelName).setStreamHandler(sinkInto(&AurivoxPlugin::stateSink_));
}

AurivoxPlugin::~AurivoxPlugin()
{
    // A recorder that outlives the plug-in (a stop still under way) reports its levels to nobody.
    levelBatch_->listen(std::nullopt);
    MethodChannel(*messenger_, methodChannelName).setMethodCallHandler({});
    EventChannel(*messenger_, levelChannelName).setStreamHandler({});
    EventChannel(*messenger_, stateChannelName).setStreamHandler({});
}

void AurivoxPlugin::handle(const MethodCall& call, MethodReply reply)
{
    const std::string& method = call.method;
    if (method == "isSupported") {
        reply.success(true);
    } else if (method == "hasPermissions" || method == "requestPermissions") {
        // Nothing here prompts: both ask the sound server.
        answerPermissions(std::move(reply));
    } else if (method == "isSoundServerRunning") {
        answerServerRunning(std::move(reply));
    } else if (method == "openPrivacySettings") {
        openPrivacySettings();
        reply.success();
    } else if (method == "start") {
        start(call.arguments, std::move(reply));
    } else if (method == "stop") {
        stop(std::move(reply));
    } else if (method == "isRecording") {
        reply.success(isRecording());
    } else if (method == "recover") {
        recover(call.arguments, std::move(reply));
    } else if (method == "captured") {
        captured(call.arguments, std::move(reply));
    } else if (method == "held") {
        held(call.arguments, std::move(reply));
    } else {
        reply.notImplemented();
    }
}

// A stop that has been accepted counts as the end of the recording, even before the recorder's own
// thread has reached it.
bool AurivoxPlugin::isRecording() const
{
    return phase_ == Phase::recording && recorder_ && recorder_->isRecording();
}

// A server that hangs would freeze the window: the server is asked on a worker thread, and the answer
// comes later.
void AurivoxPlugin::answerPermissions(MethodReply reply)
{
    MeetingRecorder::requestPermissions(probeTimeout()).then(this, [reply](QFuture<MeetingRecorder::Permissions> future) {
        reply.success(permissionMap(future.result()));
    });
}

void AurivoxPlugin::answerServerRunning(MethodReply reply)
{
    const auto timeout = probeTimeout();
    waitingForTheServer(std::function<bool()>([timeout] { return MeetingRecorder::soundServerRunning(timeout); }))
        .then(this, [reply](QFuture<bool> future) { reply.success(future.result()); });
}

std::chrono::milliseconds AurivoxPlugin::probeTimeout() const
{
    return std::min(timing_.probeTimeout, timing_.serverTimeout);
}

// The sound settings are where a missing microphone or output is set up on this desktop. Fixed programs
// with fixed arguments; when none is installed nothing opens, as nothing is reported either way.
void AurivoxPlugin::openPrivacySettings()
{
    const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    if (!mixer.isEmpty()) {
        QProcess::startDetached(mixer, {});
        return;
    }
    const QString settings = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!settings.isEmpty())
        QProcess::startDetached(settings, { QStringLiteral("sound") });
}

void AurivoxPlugin::start(const EncodableValue& arguments, MethodReply reply)
{
    const std::string* path = outputPathOf(arguments);
    if (!path) {
        reply.error("bad_args", "outputPath is required");
        return;
    }
    if (phase_ != Phase::idle) {
        reply.error("already_recording", "A recording is already running.");
        return;
    }

    const QString output = QString::fromStdString(*path);
    const auto [systemPath, micPath] = trackPaths(output);

    auto recorder = std::make_shared<MeetingRecorder>(timing_);
    recorder->setOnLevel([batch = levelBatch_](float level) { batch->add(level); });
    // States come from the control thread; the plug-in is reached only on the main thread, and only while it
    // exists.
    QPointer<AurivoxPlugin> self(this);
    const std::weak_ptr<MeetingRecorder> source = recorder;
    recorder->setOnState([self, source](RecorderState state) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, source, state] {
                if (self)
                    self->sendState(source, state);
            },
            Qt::QueuedConnection);
    });
    recorder_ = recorder;
    outputPath_ = output;
    phase_ = Phase::starting;

    // The continuations know their recorder only by name: the plug-in alone keeps it alive, so that it is
    // always released here on the main thread, never on its own thread.
    const std::weak_ptr<MeetingRecorder> started = recorder;
    recorder->start(systemPath, micPath).then(this, [this, started, reply](QFuture<void> future) {
        const std::exception_ptr failure = failureOf(future);
        // A stop that came while starting owns the fields now; it clears them when it ends.
        const bool current = recorder_ && recorder_ == started.lock() && phase_ == Phase::starting;
        if (!failure) {
            if (current)
                phase_ = Phase::recording;
            reply.success();
            return;
        }
        if (current) {
            recorder_.reset();
            outputPath_.reset();
            phase_ = Phase::idle;
        }
        reply.error("start_failed", describe(failure));
    });
}

void AurivoxPlugin::stop(MethodReply reply)
{
    if (!recorder_ || !outputPath_ || phase_ == Phase::stopping) {
        reply.error("not_recording", "Not currently recording.");
        return;
    }
    phase_ = Phase::stopping;
    const std::weak_ptr<MeetingRecorder> stopping = recorder_;
    const QString output = *outputPath_;
    recorder_->stop(output).then(this, [this, stopping, output, reply](QFuture<void> future) {
        if (const std::shared_ptr<MeetingRecorder> stopped = stopping.lock()) {
            captured_[output] = stopped->capturedSeconds();
            held_[output] = stopped->heldSeconds();
        }
        if (recorder_ && recorder_ == stopping.lock()) {
            recorder_.reset();
            outputPath_.reset();
            phase_ = Phase::idle;
        }
        const std::exception_ptr failure = failureOf(future);
        if (failure)
            reply.error("stop_failed", describe(failure));
        else
            reply.success(output);
    });
}

// A recording that was never stopped (the program was killed, the computer went down) leaves its two tracks
// beside its output file; the app asks at its next start to mix them into that file, as the stop would have.
void AurivoxPlugin::recover(const EncodableValue& arguments, MethodReply reply)
{
    const std::string* path = outputPathOf(arguments);
    if (!path) {
        reply.error("bad_args", "outputPath is required");
        return;
    }
    const QString output = QString::fromStdString(*path);
    if (outputPath_ == output) {
        reply.error("already_recording", "A recording is already running.");
        return;
    }
    const auto running = recovering_.find(output);
    if (running != recovering_.end()) {
        running->second.push_back(std::move(reply));
        return;
    }
    recovering_[output].push_back(std::move(reply));
    const auto [systemPath, micPath] = trackPaths(output);
    inBackground([systemPath, micPath, output] {
        Mixdown::mix(systemPath, micPath, output);
        QFile::remove(systemPath);
        QFile::remove(micPath);
    }).then(this, [this, output](QFuture<void> future) {
        const auto waiting = recovering_.extract(output);
        const std::exception_ptr failure = failureOf(future);
        for (MethodReply& reply : waiting.mapped()) {
            if (!failure) {
                reply.success(output);
                continue;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const CaptureError& e) {
                // Neither track holds a frame: nothing was recorded, so there is nothing to recover.
                reply.error(e.kind() == CaptureError::notRecording ? "not_recording" : "recover_failed", e.what());
            } catch (const std::system_error& e) {
                // Only room on the disk lets a later mix succeed: the app tells the user to free some.
                const bool noSpace = e.code().category() == std::generic_category()
                                     && (e.code().value() == ENOSPC || e.code().value() == EDQUOT);
                reply.error(noSpace ? "disk_full" : "recover_failed", e.what());
            } catch (...) {
                reply.error("recover_failed", describe(failure));
            }
        }
    });
}

// What the sound server really delivered to a recording this run stopped, in seconds; null for an output
// this run did not record. A muted or silent stretch counts; a stretch a side never received does not.
void AurivoxPlugin::captured(const EncodableValue& arguments, MethodReply reply)
{
    answerSeconds(captured_, arguments, std::move(reply));
}

// The seconds of sound a recording this run stopped holds, a stretch that only one side delivered included;
// null for an output this run did not record.
void AurivoxPlugin::held(const EncodableValue& arguments, MethodReply reply)
{
    answerSeconds(held_, arguments, std::move(reply));
}

// Only the current recorder speaks: one that was replaced or is stopping has nothing left to report. A start
// reports too: a microphone that does not attach is lost from the first moment, and the start says so before
// its reply.
void AurivoxPlugin::sendState(const std::weak_ptr<MeetingRecorder>& from, RecorderState state)
{
    if (!recorder_ || recorder_ != from.lock() || (phase_ != Phase::recording && phase_ != Phase::starting))
        return;
    if (stateSink_)
        stateSink_->success(std::string(stateName(state)));
}
