#pragma once

#include "app/packages/aurivox/linux/meeting_recorder.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <map>

#include <memory>
#include <optional>
#include <vector>

class BinaryMessenger;
class PluginRegistrar;
struct LevelBatch;

// The capture plug-in's entry object. It answers the method channel com.velmora.tessaline/aurivox (permissions,
// with "server": false beside them when the sound server did not answer in time; start, stop, isRecording; captured, the seconds of sound a stopped recording really captured; held, the seconds
// of sound it holds; and
// recover, which mixes the tracks that a recording killed mid-way left behind, once for asks that overlap, and fails
// with "disk_full" when the disk has no room for the mix), runs at most one
// MeetingRecorder at a time, sends that recorder's levels on the event channel
// com.velmora.tessaline/aurivox/levels (in batches: each event is the list of the levels since the last, sent
// at most every levelBatchInterval, so that forty levels a second wake the window's thread ten times; none
// while nobody listens), and what becomes of its capture on
// com.velmora.tessaline/aurivox/states: "paused" when a side is lost, "recording" when every side is back,
// "stopped" when the capture has ended by itself, "disk_full" (or "write_failed" for any other cause) when
// a track could not be written and the capture halted (isRecording answers false from then on, and stop
// still mixes what was captured).
//
// Threads: it lives on the main thread; calls and listeners arrive there, and every reply, every change
// of its state and every event but the levels happens there (levels go from the sound-server thread
// straight to the listener's thread). Nothing on the main thread waits for the sound server:
// permission checks, start and stop run on other threads, and their outcome comes back to the main
// thread, state first, reply after.
//
// Start and stop go one at a time: a start while another start or a stop is still running is refused as
// already recording; a stop while the start runs waits for it, then stops what it started.
class AurivoxPlugin final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* methodChannelName = "com.velmora.tessaline/aurivox";
    static constexpr const char* levelChannelName = "com.velmora.tessaline/aurivox/levels";
    static constexpr const char* stateChannelName = "com.velmora.tessaline/aurivox/states";
    static constexpr std::chrono::milliseconds levelBatchInterval{100};

    // Makes the plug-in, binds it to both channels on the registrar's messenger, and leaves it in the
    // registrar's keeping for the life of the engine.
    static void registerWith(PluginRegistrar& registrar);

    explicit AurivoxPlugin(BinaryMessenger& messenger, MeetingRecorder::Timing timing = {});
    ~AurivoxPlugin() override;

    void handle(const MethodCall& call, MethodReply reply);

private:
    enum class Phase { idle, starting, recording, stopping };

    void start(const EncodableValue& arguments, MethodReply reply);
    void stop(MethodReply reply);
    void recover(const EncodableValue& arguments, MethodReply reply);
    void captured(const EncodableValue& arguments, MethodReply reply);
    void held(const EncodableValue& arguments, MethodReply reply);
    void answerPermissions(MethodReply reply);
    void answerServerRunning(MethodReply reply);
    std::chrono::milliseconds probeTimeout() const;
    void openPrivacySettings();
    bool isRecording() const;
    void sendState(const std::weak_ptr<MeetingRecorder>& from, RecorderState state);

    BinaryMessenger* messenger_;
    const MeetingRecorder::Timing timing_;
    Phase phase_ = Phase::idle;
    std::shared_ptr<MeetingRecorder> recorder_;
    std::optional<QString> outputPath_;
    // Levels on their way from the sound-server thread to the listener, shared with each recorder's level
    // callback.
    std::shared_ptr<LevelBatch> levelBatch_;
    std::optional<EventSink> stateSink_;
    // Seconds of sound captured into each output file that a stop of this run wrote (or tried to).
    std::map<QString, double> captured_;
    // Seconds of sound each of those files holds, what only one side delivered included.
    std::map<QString, double> held_;
    // The output files whose tracks a recover mixes now, with the replies that wait for that mix: a second mix of
    // the same tracks would write the same unfinished file at the same time.
    std::map<QString, std::vector<MethodReply>> recovering_;
};

// What the host's stand-in (capture_stand_in.h) looks up when the first use of the capture loads this library:
// registers the plug-in with the registrar, in the stand-in's place on the three channels.
extern "C" void tessaline_capture_register(PluginRegistrar* registrar);
