/*
 * Tests that calls and event streams travel between the app's and the plug-ins' end of an engine
 * with the right outcome, order and thread. Channels with the same name on the two messengers form
 * a pair: the plug-in end sets a handler, the app end calls or listens. Answers come back through
 * the event loop, so tests wait with test::await or test::spinUntil before they check. Two
 * fixtures give each test a fresh engine; the last two tests cover plug-in lifetime and the shared
 * engine.
 */
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString kChannel = QStringLiteral("com.example.test/methods");

// A private engine per test: App's end calls, the plug-ins' end handles.
class Channels : public ::testing::Test
{
protected:
    // Declared before the channels, which are built on its messengers, and therefore destroyed
    // after them.
    Engine engine;
    MethodChannel app{engine.appMessenger(), kChannel};
    MethodChannel plugin{engine.platformMessenger(), kChannel};

    // Sends from the app's end and waits for the outcome, so tests can be written as straight
    // code.
    MethodResult call(const std::string& method, const EncodableValue& arguments = {})
    {
        return test::await(app.invokeMethod(method, arguments));
    }
};

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST_F(Channels, EveryOutcomeReachesTheCaller)
{
    // One branch for each kind of answer; a method name it doesn't know, such as "Start" below,
    // falls through to notImplemented.
    plugin.setMethodCallHandler([](const MethodCall& call, MethodReply reply) {
        if (call.method == "echo")
            reply.success(call.arguments);
        else if (call.method == "nothing")
            reply.success();
        else if (call.method == "fail")
            reply.error("stop_failed", "Not currently recording.", EncodableMap{{"why", 1}});
        else
            reply.notImplemented();
    });

    const MethodResult echoed = call("echo", EncodableMap{{"outputPath", "/r/a.m4a"}});
    ASSERT_TRUE(echoed.isSuccess());
    EXPECT_EQ(echoed.value, EncodableValue(EncodableMap{{"outputPath", "/r/a.m4a"}}));

    const MethodResult nothing = call("nothing");
    ASSERT_TRUE(nothing.isSuccess());
    // success() without a value reaches the caller as a null value, not as a missing answer.
    EXPECT_TRUE(nothing.value.isNull());

    const MethodResult failed = call("fail");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error.code, "stop_failed");
    EXPECT_EQ(failed.error.message, "Not currently recording.");
    EXPECT_EQ(failed.error.details, EncodableValue(EncodableMap{{"why", 1}}));

    EXPECT_TRUE(call("Start").isNotImplemented());
}

// Separates two outcomes: nobody listens on the channel, or a handler is there but does not know
// the method.
TEST_F(Channels, NoHandlerIsNotTheSameAsNotImplemented)
{
    EXPECT_TRUE(call("start").isNoHandler());

    plugin.setMethodCallHandler([](const MethodCall&, MethodReply reply) { reply.notImplemented(); });
    EXPECT_TRUE(call("start").isNotImplemented());

    // Setting an empty handler unregisters the old one, so the outcome goes back to the first
    // case.
    plugin.setMethodCallHandler({});
    EXPECT_TRUE(call("start").isNoHandler());

    // Another channel name on the same messenger is still unhandled.
    MethodChannel other(engine.appMessenger(), QStringLiteral("com.example.test/other"));
    EXPECT_TRUE(test::await(other.invokeMethod("start")).isNoHandler());
}

TEST_F(Channels, RepliesFromAWorkerThreadArriveOnTheMainThread)
{
    std::vector<std::thread> workers;
    plugin.setMethodCallHandler([&workers](const MethodCall& call, MethodReply reply) {
        // The handler itself runs on the main thread; the reply is what leaves it.
        EXPECT_TRUE(onMainThread());
        // The thread gets copies of the reply and the method name, as the call is a reference that
        // need not last until the thread runs.
        workers.emplace_back([reply, method = call.method] { reply.success(method + " done"); });
    });

    bool called = false;
    bool onMain = false;
    MethodResult result;
    app.invokeMethod("stop", {}, [&](MethodResult r) {
        called = true;
        onMain = onMainThread();
        result = std::move(r);
    });
    EXPECT_FALSE(called) << "a reply never arrives inside the call";
    // Spinning the event loop is what lets the worker's reply be delivered to this thread.
    ASSERT_TRUE(test::spinUntil([&] { return called; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result.value, EncodableValue("stop done"));

    // And through a coroutine.
    const MethodResult awaited = call("start");
    EXPECT_EQ(awaited.value, EncodableValue("start done"));
    // Two calls started two threads. They must be joined before the vector goes, because
    // destroying a joinable std::thread ends the program.
    for (std::thread& worker : workers)
        worker.join();
}

TEST_F(Channels, OnlyTheFirstAnswerCounts)
{
    // Answers three times per call; the error and the second success have to be ignored.
    plugin.setMethodCallHandler([](const MethodCall&, MethodReply reply) {
        reply.success(1);
        reply.error("late", "too late");
        reply.success(2);
    });
    int answers = 0;
    MethodResult result;
    app.invokeMethod("x", {}, [&](MethodResult r) {
        ++answers;
        result = std::move(r);
    });
    // The second call's answer arriving proves the first call's extra answers had their chance.
    ASSERT_TRUE(call("y").isSuccess());
    // A count and not a flag, so that a repeated callback would show.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(result.value, EncodableValue(1));
}

TEST_F(Channels, MalformedCallsAreAnsweredWithAnError)
{
    // This handler accepts any call, so an error in the reply can't come from it and must stem
    // from reading the message.
    plugin.setMethodCallHandler([](const MethodCall&, MethodReply reply) { reply.success(); });
    std::optional<QByteArray> reply;
    bool answered = false;
    // Sends raw bytes past MethodChannel, which would encode a proper call. The length is given
    // explicitly, so exactly one byte goes out.
    engine.appMessenger().send(kChannel, QByteArray("\x63", 1), [&](std::optional<QByteArray> r) {
        reply = std::move(r);
        answered = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return answered; }));
    ASSERT_TRUE(reply.has_value());
    // The reply is raw too and has to be decoded by hand; it is a regular error envelope, which a
    // caller can read like any other.
    const Envelope envelope = StandardCodec::instance().decodeEnvelope(*reply);
    EXPECT_EQ(envelope.kind, Envelope::Kind::error);
    EXPECT_EQ(envelope.error.code, "malformed_call");
}

const QString kLevels = QStringLiteral("com.example.test/levels");

// Collects what a listener is told. The callbacks hold a pointer to this object, so it must stay
// in place and outlive the listening.
struct Received
{
    std::vector<EncodableValue> events;
    std::vector<MethodError> errors;
    bool done = false;
    // Once false it stays false, so a single callback on another thread is enough to fail the
    // check.
    bool allOnMain = true;

    EventListener listener()
    {
        return {[this](const EncodableValue& e) {
                    allOnMain = allOnMain && onMainThread();
                    events.push_back(e);
                },
                [this](const MethodError& e) {
                    allOnMain = allOnMain && onMainThread();
                    errors.push_back(e);
                },
                [this] {
                    allOnMain = allOnMain && onMainThread();
                    done = true;
                }};
    }
};

// The plug-in's end counts listens and cancels and keeps the latest sink, through which tests send
// events as the plug-in would.
class Events : public ::testing::Test
{
protected:
    Engine engine;
    EventChannel app{engine.appMessenger(), kLevels};
    EventChannel plugin{engine.platformMessenger(), kLevels};
    EventSink sink;
    int listens = 0;
    int cancels = 0;

    void SetUp() override
    {
        // Returning no error accepts the listen or cancel. A test that needs a refusal sets its
        // own handler over this one.
        plugin.setStreamHandler({[this](const EncodableValue&, EventSink s) -> std::optional<MethodError> {
                                     ++listens;
                                     sink = s;
                                     return std::nullopt;
                                 },
                                 [this](const EncodableValue&) -> std::optional<MethodError> {
                                     ++cancels;
                                     return std::nullopt;
                                 }});
    }
};

TEST_F(Events, EventsFromAWorkerThreadArriveInOrderOnTheMainThread)
{
    Received received;
    app.listen(received.listener());
    // The sink is set by the handler, so sending has to wait until the listen has arrived there.
    ASSERT_TRUE(test::spinUntil([&] { return listens == 1; }));

    // The thread works on its own copy of the sink.
    std::thread worker([s = sink] {
        for (int i = 0; i < 50; ++i)
            s.success(i / 50.0);
        s.error("glitch", "a hiccup");
    });
    // Joining before the loop spins also shows that sending doesn't wait for the main thread;
    // otherwise this would hang.
    worker.join();
    // The error is sent last, so its arrival means the 50 events before it have had their turn.
    ASSERT_TRUE(test::spinUntil([&] { return received.errors.size() == 1; }));
    ASSERT_EQ(received.events.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(received.events[i], EncodableValue(i / 50.0));
    EXPECT_EQ(received.errors[0].code, "glitch");
    EXPECT_TRUE(received.allOnMain);
    // An error event does not end the stream.
    EXPECT_FALSE(received.done);
}

TEST_F(Events, CancelStopsTheStreamAtBothEnds)
{
    Received received;
    app.listen(received.listener());
    ASSERT_TRUE(test::spinUntil([&] { return listens == 1; }));
    sink.success(0.5);
    ASSERT_TRUE(test::spinUntil([&] { return received.events.size() == 1; }));

    app.cancel();
    sink.success(0.75); // already on its way when the handler hears of the cancel: never delivered
    // The cancel also travels through the loop; once the handler has counted it, the sink must be
    // inactive.
    ASSERT_TRUE(test::spinUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(sink.isActive());
    sink.success(1.0);

    // A new listener gets a new sink and only what is sent from then on.
    Received again;
    app.listen(again.listener());
    ASSERT_TRUE(test::spinUntil([&] { return listens == 2; }));
    sink.success(0.25);
    ASSERT_TRUE(test::spinUntil([&] { return again.events.size() == 1; }));
    EXPECT_EQ(again.events[0], EncodableValue(0.25));
    // Neither 0.75, sent between the cancel and its arrival, nor 1.0 after it reached the first
    // listener.
    EXPECT_EQ(received.events.size(), 1u);
}

TEST_F(Events, EndOfStreamEndsTheListening)
{
    Received received;
    app.listen(received.listener());
    ASSERT_TRUE(test::spinUntil([&] { return listens == 1; }));
    sink.success(1);
    sink.endOfStream();
    // Sent after the end, so it must be dropped; the check below expects the single event 1.
    sink.success(2);
    ASSERT_TRUE(test::spinUntil([&] { return received.done; }));
    EXPECT_EQ(received.events, std::vector<EncodableValue>{EncodableValue(1)});
    // The end of the stream also removes the app end's handler, without a call to cancel.
    EXPECT_FALSE(engine.appMessenger().hasMessageHandler(kLevels));
}

TEST_F(Events, ARefusedOrUnhandledListenArrivesAsAnError)
{
    // Puts the listen's arguments into the message, so the check on "not now" also proves that
    // they reached the handler.
    plugin.setStreamHandler({[](const EncodableValue& args, EventSink) -> std::optional<MethodError> {
                                 return MethodError{"refused", args.toQString().value_or("?").toStdString(), {}};
                             },
                             {}});
    Received refused;
    app.listen(refused.listener(), "not now");
    ASSERT_TRUE(test::spinUntil([&] { return !refused.errors.empty(); }));
    EXPECT_EQ(refused.errors[0].code, "refused");
    EXPECT_EQ(refused.errors[0].message, "not now");

    Received orphan;
    // The channel object is a temporary that is gone after this statement, yet the listener still
    // gets its error.
    EventChannel(engine.appMessenger(), QStringLiteral("com.example.test/nobody")).listen(orphan.listener());
    ASSERT_TRUE(test::spinUntil([&] { return !orphan.errors.empty(); }));
    EXPECT_EQ(orphan.errors[0].code, "no_handler");
}

TEST_F(Events, ARefusalThatArrivesAfterTheListenerLeftReachesNobody)
{
    // Refuses by argument, so the first listener is turned down while the replacing one, listening
    // without arguments, is accepted.
    plugin.setStreamHandler({[this](const EncodableValue& args, EventSink s) -> std::optional<MethodError> {
                                 if (args == EncodableValue("refuse"))
                                     return MethodError{"refused", "not now", {}};
                                 ++listens;
                                 sink = s;
                                 return std::nullopt;
                             },
                             {}});
    // A listener whose callbacks must not run once it has left: its owner may be gone by then.
    struct Case
    {
        const char* name;
        // Gets the second receiver because one of the cases replaces the listener; the other case
        // ignores it.
        std::function<void(Received& next)> leave;
    };
    const Case cases[] = {
        {"cancelled", [this](Received&) { app.cancel(); }},
        {"replaced by another", [this](Received& next) { app.listen(next.listener()); }},
    };
    const QString kProbe = QStringLiteral("com.example.test/probe");
    // The handler stays registered after this temporary channel object is gone, so the probe
    // answers in both rounds.
    MethodChannel(engine.platformMessenger(), kProbe).setMethodCallHandler([](const MethodCall&, MethodReply reply) {
        reply.success();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Received left;
        Received next;
        app.listen(left.listener(), "refuse");
        // Leaves at once, with no spinning in between, so the refusal is still on its way.
        c.leave(next);
        // Replies come back in the order of the calls: once the probe's has, the refusal has had its turn.
        ASSERT_TRUE(test::await(MethodChannel(engine.appMessenger(), kProbe).invokeMethod("ping")).isSuccess());
        EXPECT_TRUE(left.errors.empty());
        // The refusal belongs to the earlier listen and must not be handed to its replacement
        // either.
        EXPECT_TRUE(next.errors.empty());
        // Ends the second listening before the receivers go out of scope, since their callbacks
        // point to them.
        app.cancel();
    }
}

TEST(PluginRegistry, PluginsTalkOnTheRegistrarsMessengerAndLiveWithTheEngine)
{
    auto engine = std::make_unique<Engine>();
    PluginRegistrar& registrar = engine->pluginRegistry().registrarFor(QStringLiteral("EchoPlugin"));
    // Asking again for the same key gives the same registrar, and the key appears once in the list
    // below.
    EXPECT_EQ(&registrar, &engine->pluginRegistry().registrarFor(QStringLiteral("EchoPlugin")));
    engine->pluginRegistry().registrarFor(QStringLiteral("AnotherPlugin"));
    EXPECT_EQ(engine->pluginRegistry().pluginKeys(), (QStringList{"EchoPlugin", "AnotherPlugin"}));

    auto plugin = std::make_shared<int>(42);
    // A weak pointer watches the plug-in without keeping it alive, in the test and in the handler.
    std::weak_ptr<int> alive = plugin;
    registrar.addPlugin(plugin);
    MethodChannel(registrar.messenger(), kChannel).setMethodCallHandler([alive](const MethodCall&, MethodReply reply) {
        reply.success(alive.expired() ? -1 : *alive.lock());
    });
    // Gives up the test's own share, so from here on the registrar's is what keeps the plug-in
    // alive.
    plugin.reset();

    const MethodResult result = test::await(MethodChannel(engine->appMessenger(), kChannel).invokeMethod("get"));
    EXPECT_EQ(result.value, EncodableValue(42));
    EXPECT_FALSE(alive.expired());
    // Destroying the engine releases its plug-ins, which the weak pointer then shows.
    engine.reset();
    EXPECT_TRUE(alive.expired());
}

TEST(Engine, HostAndAppShareOneProcessWideEngine)
{
    Engine& engine = Engine::instance();
    EXPECT_EQ(&engine, &Engine::instance());
    // This handler stays on the process-wide engine after the test. The fixtures use engines of
    // their own, so they don't see it although the channel name is the same.
    MethodChannel(engine.pluginRegistry().registrarFor(QStringLiteral("Probe")).messenger(), kChannel)
        .setMethodCallHandler([](const MethodCall&, MethodReply reply) { reply.success(true); });
    EXPECT_EQ(test::await(MethodChannel(engine.appMessenger(), kChannel).invokeMethod("probe")).value, EncodableValue(true));
}

} // namespace
