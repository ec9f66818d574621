#include "app/capture/meeting_capture.h"
#include "app/packages/aurivox/aurivox.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using Answer = std::function<void(const MethodCall&, MethodReply)>;

// The plug-in's end of the channels, answering each method as the test says; unknown methods get the
// not-implemented answer, like a plug-in that does not know them.
class ScriptedPlugin
{
public:
    ScriptedPlugin()
    {
        methods_.setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            calls.push_back(call);
            const auto it = answers.find(call.method);
            if (it == answers.end())
                reply.notImplemented();
            else
                it->second(call, reply);
        });
        levels_.setStreamHandler(StreamHandler{
            .onListen =
                [this](const EncodableValue&, EventSink sink) -> std::optional<MethodError> {
                    ++listens;
                    sink_ = sink;
                    return std::nullopt;
                },
            .onCancel =
                [this](const EncodableValue&) -> std::optional<MethodError> {
                    ++cancels;
                    sink_.reset();
                    return std::nullopt;
                },
        });
        states_.setStreamHandler(StreamHandler{
            .onListen =
                [this](const EncodableValue&, EventSink sink) -> std::optional<MethodError> {
                    stateSink_ = sink;
                    return std::nullopt;
                },
            .onCancel =
                [this](const EncodableValue&) -> std::optional<MethodError> {
                    stateSink_.reset();
                    return std::nullopt;
                },
        });
    }
    ~ScriptedPlugin()
    {
        methods_.setMethodCallHandler({});
        levels_.setStreamHandler({});
        states_.setStreamHandler({});
    }

    void send(const EncodableValue& level) { sink_->success(level); }
    bool listening() const { return sink_.has_value(); }
    void sendState(const EncodableValue& event) { stateSink_->success(event); }
    bool listeningToStates() const { return stateSink_.has_value(); }

    std::map<std::string, Answer> answers;
    std::vector<MethodCall> calls;
    int listens = 0;
    int cancels = 0;

private:
    MethodChannel methods_{Engine::instance().platformMessenger(), QString::fromLatin1(Aurivox::methodChannelName)};
    EventChannel levels_{Engine::instance().platformMessenger(), QString::fromLatin1(Aurivox::levelChannelName)};
    EventChannel states_{Engine::instance().platformMessenger(), QString::fromLatin1(Aurivox::stateChannelName)};
    std::optional<EventSink> sink_;
    std::optional<EventSink> stateSink_;
};

Answer value(EncodableValue v)
{
    return [v](const MethodCall&, MethodReply reply) { reply.success(v); };
}

Answer error(std::string code, std::string message = {})
{
    return [=](const MethodCall&, MethodReply reply) { reply.error(code, message); };
}

EncodableValue permissionMap(EncodableValue system, EncodableValue mic)
{
    return EncodableMap{{"system", system}, {"mic", mic}};
}

// The plug-in's answer to a probe that the sound server did not answer in time.
const EncodableValue kNoAnswer = EncodableMap{{"system", false}, {"mic", false}, {"server", false}};

// Each value in turn, the last one again once they are used up.
Answer inTurn(std::vector<EncodableValue> values)
{
    auto next = std::make_shared<std::size_t>(0);
    return [values, next](const MethodCall&, MethodReply reply) {
        reply.success(values[std::min(*next, values.size() - 1)]);
        ++*next;
    };
}

template <typename T>
std::optional<CaptureException> failureOf(QCoro::Task<T> task)
{
    try {
        test::await(std::move(task));
    } catch (const CaptureException& e) {
        return e;
    }
    return std::nullopt;
}

TEST(CapturePermissions, OnlyExactBooleansCount)
{
    struct Case
    {
        const char* name;
        EncodableValue answer;
        CapturePermissions expected;
    };
    const std::vector<Case> cases = {
        {"both granted", permissionMap(true, true), {true, true}},
        {"numbers and texts are no booleans", permissionMap(1, "true"), {false, false}},
        {"only the computer's audio", EncodableMap{{"system", true}}, {true, false}},
        {"null values", permissionMap(nullptr, nullptr), {false, false}},
        {"an answer that is no map", EncodableList{true, true}, {false, false}},
        {"no answer", EncodableValue(), {false, false}},
        {"the sound server did not answer", kNoAnswer, {false, false, false}},
        {"only a plain false says so", EncodableMap{{"mic", true}, {"server", 0}}, {false, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapturePermissions::fromMap(c.answer), c.expected) << c.name;

    EXPECT_EQ(CapturePermissions({true, false}).toString(), "CapturePermissions(system: true, mic: false)");
    EXPECT_EQ(CapturePermissions({false, false, false}).toString(),
              "CapturePermissions(system: false, mic: false, server: no answer)");
    EXPECT_EQ(CaptureException("start_failed", "No microphone.").toString(), "CaptureException(start_failed): No microphone.");
}

TEST(CaptureClient, StartAndStopTurnPluginErrorsIntoCaptureExceptions)
{
    ScriptedPlugin plugin;
    struct Case
    {
        const char* name;
        Answer startAnswer;
        std::optional<std::pair<QString, QString>> startFailure; // code, message
        Answer stopAnswer;
        std::optional<std::pair<QString, QString>> stopFailure;
    };
    const std::vector<Case> cases = {
        {"success", value(nullptr), std::nullopt, value("/r/1.m4a"), std::nullopt},
        {"errors with their messages", error("already_recording", "A recording is already running."),
         std::pair{QString("already_recording"), QString("A recording is already running.")},
         error("not_recording", "Not currently recording."),
         std::pair{QString("not_recording"), QString("Not currently recording.")}},
        {"errors without messages", error("start_failed"),
         std::pair{QString("start_failed"), QString("Could not start recording.")}, error("stop_failed"),
         std::pair{QString("stop_failed"), QString("Could not finish the recording.")}},
        {"a stop that names no file", value(nullptr), std::nullopt, value(nullptr),
         std::pair{QString("stop_failed"), QString("Recording produced no file.")}},
    };
    for (const Case& c : cases) {
        plugin.answers["start"] = c.startAnswer;
        plugin.answers["stop"] = c.stopAnswer;
        plugin.calls.clear();

        const auto startFailure = failureOf(Aurivox::start("/r/1.m4a"));
        ASSERT_EQ(plugin.calls.size(), 1u);
        EXPECT_EQ(plugin.calls[0].arguments, EncodableValue(EncodableMap{{"outputPath", "/r/1.m4a"}})) << c.name;
        EXPECT_EQ(startFailure.has_value(), c.startFailure.has_value()) << c.name;
        if (startFailure && c.startFailure) {
            EXPECT_EQ(startFailure->code, c.startFailure->first) << c.name;
            EXPECT_EQ(startFailure->message, c.startFailure->second) << c.name;
        }

        const auto stopFailure = failureOf(Aurivox::stop());
        EXPECT_EQ(stopFailure.has_value(), c.stopFailure.has_value()) << c.name;
        if (stopFailure && c.stopFailure) {
            EXPECT_EQ(stopFailure->code, c.stopFailure->first) << c.name;
            EXPECT_EQ(stopFailure->message, c.stopFailure->second) << c.name;
        }

        // The capture folds every failure of the plug-in's stop into "no file".
        LinuxCapture capture;
        const std::optional<QString> stopped = test::await(capture.stop());
        if (c.stopFailure)
            EXPECT_FALSE(stopped) << c.name;
        else
            EXPECT_EQ(stopped, QString("/r/1.m4a")) << c.name;
    }
}

TEST(CaptureClient, QueriesFoldFailuresIntoNeutralAnswers)
{
    ScriptedPlugin plugin;
    struct Case
    {
        const char* name;
        Answer answer;
        bool recording;
        CapturePermissions permissions;
    };
    const std::vector<Case> cases = {
        {"true answers", value(true), true, {false, false}},
        {"maps", value(permissionMap(true, false)), false, {true, false}},
        {"null answers", value(nullptr), false, {false, false}},
        {"errors", error("boom", "Boom."), false, {false, false}},
    };
    for (const Case& c : cases) {
        plugin.answers["isRecording"] = c.answer;
        plugin.answers["hasPermissions"] = c.answer;
        plugin.answers["requestPermissions"] = c.answer;
        EXPECT_EQ(test::await(Aurivox::isRecording()), c.recording) << c.name;
        EXPECT_EQ(test::await(Aurivox::permissions()), c.permissions) << c.name;
        EXPECT_EQ(test::await(Aurivox::requestPermissions()), c.permissions) << c.name;
        // Only a plain "no" says that the sound server is missing.
        plugin.answers["isSoundServerRunning"] = c.answer;
        EXPECT_TRUE(test::await(Aurivox::isSoundServerRunning())) << c.name;
    }
    plugin.answers["isSoundServerRunning"] = value(false);
    EXPECT_FALSE(test::await(Aurivox::isSoundServerRunning()));

    plugin.answers["openPrivacySettings"] = error("denied", "No settings.");
    const auto failure = failureOf(Aurivox::openPrivacySettings());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "denied");
}

TEST(CaptureClient, WithoutThePluginStartIsUnsupportedAndEverythingElseIsNeutral)
{
    // Nobody handles the channel at all.
    const auto start = failureOf(Aurivox::start("/r/1.m4a"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->code, "unsupported");
    EXPECT_EQ(start->message, "Recording is not available on this platform.");
    EXPECT_EQ(failureOf(Aurivox::stop())->code, "unsupported");
    EXPECT_EQ(failureOf(Aurivox::recover("/r/1.m4a"))->code, "unsupported");
    EXPECT_FALSE(test::await(Aurivox::isRecording()));
    EXPECT_EQ(test::await(Aurivox::permissions()), CapturePermissions::none);
    // Nobody to ask is no proof that the sound server is missing.
    EXPECT_TRUE(test::await(Aurivox::isSoundServerRunning()));
    EXPECT_NO_THROW(test::await(Aurivox::openPrivacySettings()));

    LinuxCapture capture;
    EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::missing);
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::missing);
    EXPECT_FALSE(test::await(capture.stop()));
    EXPECT_THROW(test::await(capture.resume()), UnsupportedOperation);

    // A plug-in that does not know a method counts as missing for that method.
    ScriptedPlugin plugin;
    EXPECT_EQ(failureOf(Aurivox::start("/r/1.m4a"))->code, "unsupported");
}

TEST(CaptureClient, RecordingNeedsOnlyTheMicrophone)
{
    ScriptedPlugin plugin;
    struct Case
    {
        const char* name;
        EncodableValue before;
        EncodableValue afterRequest;
        CapturePermission mayRecord;
        CapturePermission remoteAudio;
        bool asked;
    };
    constexpr auto granted = CapturePermission::granted;
    constexpr auto missing = CapturePermission::missing;
    const std::vector<Case> cases = {
        {"both granted: nothing is requested", permissionMap(true, true), permissionMap(false, false), granted, granted,
         false},
        {"no computer audio, microphone granted", permissionMap(false, true), permissionMap(false, true), granted, missing,
         true},
        {"the microphone granted on request", permissionMap(false, false), permissionMap(false, true), granted, missing,
         true},
        {"the microphone refused", permissionMap(true, false), permissionMap(true, false), missing, granted, true},
    };
    for (const Case& c : cases) {
        plugin.answers["hasPermissions"] = value(c.before);
        plugin.answers["requestPermissions"] = value(c.afterRequest);
        plugin.calls.clear();
        LinuxCapture capture;
        EXPECT_EQ(test::await(capture.hasPermission()), c.mayRecord) << c.name;
        const bool asked = std::any_of(plugin.calls.begin(), plugin.calls.end(),
                                       [](const MethodCall& call) { return call.method == "requestPermissions"; });
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(test::await(capture.remoteAudioReady()), c.remoteAudio) << c.name;
    }
}

// A sound server too busy to answer a probe in time refuses nothing: the capture asks once more when the server
// answers whether it runs, and says that the server does not answer when it still does not.
TEST(CaptureClient, AServerThatDoesNotAnswerInTimeRefusesNothing)
{
    ScriptedPlugin plugin;
    struct Case
    {
        const char* name;
        std::vector<EncodableValue> has;     // the answers to hasPermissions, in turn
        std::vector<EncodableValue> request; // to requestPermissions
        bool running;                        // the answer to isSoundServerRunning
        CapturePermission mayRecord;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"slow, then answering the running check and the request", {kNoAnswer}, {kNoAnswer, permissionMap(true, true)},
         true, CapturePermission::granted,
         {"hasPermissions", "requestPermissions", "isSoundServerRunning", "requestPermissions"}},
        {"slow, then answering the request at once", {kNoAnswer}, {permissionMap(false, true)}, true,
         CapturePermission::granted, {"hasPermissions", "requestPermissions"}},
        {"answering, with no microphone", {kNoAnswer}, {kNoAnswer, permissionMap(true, false)}, true,
         CapturePermission::missing,
         {"hasPermissions", "requestPermissions", "isSoundServerRunning", "requestPermissions"}},
        {"running but never answering in time", {kNoAnswer}, {kNoAnswer}, true, CapturePermission::serverNotAnswering,
         {"hasPermissions", "requestPermissions", "isSoundServerRunning", "requestPermissions"}},
        {"gone", {kNoAnswer}, {kNoAnswer}, false, CapturePermission::serverNotAnswering,
         {"hasPermissions", "requestPermissions", "isSoundServerRunning"}},
    };
    const auto called = [&] {
        std::vector<std::string> names;
        for (const MethodCall& call : plugin.calls)
            names.push_back(call.method);
        return names;
    };
    for (const Case& c : cases) {
        plugin.answers["hasPermissions"] = inTurn(c.has);
        plugin.answers["requestPermissions"] = inTurn(c.request);
        plugin.answers["isSoundServerRunning"] = value(c.running);
        plugin.calls.clear();
        LinuxCapture capture;
        EXPECT_EQ(test::await(capture.hasPermission()), c.mayRecord) << c.name;
        EXPECT_EQ(called(), c.calls) << c.name;
    }

    // The computer's audio likewise.
    plugin.answers["hasPermissions"] = inTurn({kNoAnswer, permissionMap(true, true)});
    plugin.answers["isSoundServerRunning"] = value(true);
    plugin.calls.clear();
    LinuxCapture capture;
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::granted);
    EXPECT_EQ(called(), (std::vector<std::string>{"hasPermissions", "isSoundServerRunning", "hasPermissions"}));
    plugin.answers["hasPermissions"] = value(kNoAnswer);
    plugin.answers["isSoundServerRunning"] = value(false);
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::serverNotAnswering);
}

TEST(CaptureClient, LevelsAreSharedByListenersAndEndWithTheLast)
{
    ScriptedPlugin plugin;
    std::vector<double> first, second;
    std::vector<QString> errors;
    LinuxCapture capture;
    Subscription a = capture.levels([&](double level) { first.push_back(level); });
    Subscription b = Aurivox::levels([&](double level) { second.push_back(level); },
                                     [&](const QString& message) { errors.push_back(message); });
    ASSERT_TRUE(test::spinUntil([&] { return plugin.listening(); }));
    EXPECT_EQ(plugin.listens, 1);

    plugin.send(0.25);
    plugin.send(1); // a whole number reads as a level too
    plugin.send("loud");
    // A batch is its levels in order; one with anything but numbers in it is no level at all.
    plugin.send(EncodableList{0.125, 0, 0.5});
    plugin.send(EncodableList{0.75, "loud"});
    ASSERT_TRUE(test::spinUntil([&] { return second.size() == 5 && errors.size() == 2; }));
    EXPECT_EQ(first, (std::vector<double>{0.25, 1.0, 0.125, 0.0, 0.5}));
    EXPECT_EQ(second, (std::vector<double>{0.25, 1.0, 0.125, 0.0, 0.5}));

    a.cancel();
    plugin.send(0.5);
    ASSERT_TRUE(test::spinUntil([&] { return second.size() == 6; }));
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(plugin.cancels, 0);

    b.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return plugin.cancels == 1; }));

    // A later listener opens the stream again.
    Subscription c = Aurivox::levels([&](double level) { first.push_back(level); });
    ASSERT_TRUE(test::spinUntil([&] { return plugin.listens == 2 && plugin.listening(); }));
    plugin.send(0.75);
    ASSERT_TRUE(test::spinUntil([&] { return first.size() == 6; }));
    EXPECT_EQ(first.back(), 0.75);
}

// What the plug-in names on its state stream, as the screen hears it; a name it does not know, or an event that
// is no text, is no state of the capture's.
TEST(CaptureClient, StatesOfThePluginReachTheScreenByName)
{
    ScriptedPlugin plugin;
    std::vector<CaptureState> states;
    LinuxCapture capture;
    Subscription s = capture.states([&](CaptureState state) { states.push_back(state); });
    ASSERT_TRUE(test::spinUntil([&] { return plugin.listeningToStates(); }));
    plugin.sendState("paused");
    plugin.sendState("resting");
    plugin.sendState(EncodableMap{{"state", "paused"}});
    plugin.sendState("recording");
    plugin.sendState("disk_full");
    plugin.sendState("write_failed");
    plugin.sendState("stopped");
    ASSERT_TRUE(test::spinUntil([&] { return states.size() == 5; }));
    EXPECT_EQ(states, (std::vector<CaptureState>{CaptureState::paused, CaptureState::recording, CaptureState::diskFull,
                                                 CaptureState::writeFailed, CaptureState::stopped}));
    s.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return !plugin.listeningToStates(); }));
}

TEST(CaptureClient, FactoryGivesThePlatformCaptureUnlessReplaced)
{
    EXPECT_NE(dynamic_cast<LinuxCapture*>(MeetingCapture::create().get()), nullptr);
    struct Other final : MeetingCapture
    {
        QCoro::Task<CapturePermission> hasPermission() override { co_return CapturePermission::granted; }
        QCoro::Task<CapturePermission> remoteAudioReady() override { co_return CapturePermission::granted; }
        QCoro::Task<> openPrivacySettings() override { co_return; }
        QCoro::Task<> start(QString) override { co_return; }
        QCoro::Task<bool> isRecording() override { co_return true; }
        Subscription levels(std::function<void(double)>) override { return {}; }
        Subscription states(std::function<void(CaptureState)>) override { return {}; }
        QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
        QCoro::Task<> resume() override { co_return; }
        QCoro::Task<QString> recover(QString path) override { co_return path; }
    };
    MeetingCapture::setFactory([] { return std::make_unique<Other>(); });
    EXPECT_NE(dynamic_cast<Other*>(MeetingCapture::create().get()), nullptr);
    MeetingCapture::setFactory({});
    EXPECT_NE(dynamic_cast<LinuxCapture*>(MeetingCapture::create().get()), nullptr);
}

} // namespace
