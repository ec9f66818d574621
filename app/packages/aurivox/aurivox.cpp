/*
 * Turns calls to the capture plug-in into coroutines and its event streams into subscriptions. A
 * call goes through call() over the method channel, and its result is then either thrown as a
 * CaptureException or reduced to a neutral answer, depending on the method. Events go through two
 * EventHub objects, one for levels and one for states, which open a single stream each and pass
 * its events to their listeners. Listeners are held in a map by id, and the Subscription handed
 * out removes its own id again.
 */
#include "app/packages/aurivox/aurivox.h"

#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <map>
#include <optional>
#include <vector>

namespace {

const QString kUnsupportedMessage = QStringLiteral("Recording is not available on this platform.");

MethodChannel methods()
{
    return MethodChannel(Engine::instance().appMessenger(), QString::fromLatin1(Aurivox::methodChannelName));
}

// Both arguments are taken by value, so they live in the coroutine for as long as the answer
// takes.
QCoro::Task<MethodResult> call(std::string method, EncodableValue arguments = {})
{
    co_return co_await methods().invokeMethod(std::move(method), std::move(arguments));
}

// The plug-in is missing when nobody handles the channel, or when its handler does not know the method.
bool noPlugin(const MethodResult& result)
{
    return result.isNoHandler() || result.isNotImplemented();
}

// The plug-in's own message wins; the fallback is used only when that message is empty. The code
// is passed on unchanged.
CaptureException pluginError(const MethodError& error, const char* fallback)
{
    const QString message = error.message.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(error.message);
    return CaptureException(QString::fromStdString(error.code), message);
}

// Throws the failure of a call whose caller must know: the plug-in's error, or its absence.
void throwFailure(const MethodResult& result, const char* errorFallback)
{
    if (result.isError())
        throw pluginError(result.error, errorFallback);
    if (noPlugin(result))
        throw CaptureException(QStringLiteral("unsupported"), kUnsupportedMessage);
}

// The file that a successful call names (a non-empty text), else the failure.
QString answeredFile(const MethodResult& result, const char* errorFallback, const char* noFileCode, const char* noFileMessage)
{
    throwFailure(result, errorFallback);
    const std::string* text = result.value.text();
    // An answer that is not a text and an empty text are treated alike: the call succeeded but
    // named no file.
    if (!text || text->empty())
        throw CaptureException(QString::fromUtf8(noFileCode), QString::fromUtf8(noFileMessage));
    return QString::fromStdString(*text);
}

QCoro::Task<CapturePermissions> askPermissions(std::string method)
{
    const MethodResult result = co_await call(std::move(method));
    // Errors and a missing plug-in end here without an exception, so callers cannot tell them from
    // a refusal.
    if (!result.isSuccess())
        co_return CapturePermissions::none;
    co_return CapturePermissions::fromMap(result.value);
}

// One stream of events from the plug-in, shared by every listener: it listens while at least one listener
// is there. Lives on the main thread, like the channels.
template <typename T>
class EventHub
{
public:
    struct Listener
    {
        std::function<void(T)> onEvent;
        std::function<void(const QString&)> onError;
    };
    // Reads one event; none when it is malformed.
    using Reader = std::optional<T> (*)(const EncodableValue&);

    EventHub(const char* channelName, Reader read, QString malformed)
        : channelName_(channelName), read_(read), malformed_(std::move(malformed))
    {
    }

    int add(Listener listener)
    {
        // Ids only grow and are not reused, so an old id cannot remove a newer listener. The map
        // is ordered by id, which makes listeners hear an event in the order they were added.
        const int id = nextId_++;
        listeners_.emplace(id, std::move(listener));
        if (!listening_) {
            // Set before listen() is called, so that an error or end reported from within that
            // call can clear it and is not overwritten afterwards. The listener is already in the
            // map by then and hears such an error.
            listening_ = true;
            channel().listen(EventListener{
                .onEvent = [this](const EncodableValue& event) { deliver(event); },
                .onError =
                    [this](const MethodError& error) {
                        // Without a plug-in nothing listens; the next listener asks again.
                        if (error.code == "no_handler" || error.code == "not_implemented")
                            listening_ = false;
                        // Comes after the flag has been cleared, so a listener that subscribes
                        // again from its onError opens the stream anew. Other errors leave the
                        // flag set, and the stream counts as open.
                        fail(QString::fromStdString(error.message));
                    },
                .onDone = [this] { listening_ = false; },
            });
        }
        return id;
    }

    void remove(int id)
    {
        listeners_.erase(id);
        // A stream that has ended by itself has already cleared listening_ and is not cancelled
        // again.
        if (listeners_.empty() && listening_) {
            listening_ = false;
            channel().cancel();
        }
    }

private:
    EventChannel channel() const
    {
        return EventChannel(Engine::instance().appMessenger(), QString::fromLatin1(channelName_));
    }

    void deliver(const EncodableValue& event)
    {
        // Read once for all listeners. A malformed event reaches their onError instead and does
        // not end the stream.
        const std::optional<T> value = read_(event);
        if (!value) {
            fail(malformed_);
            return;
        }
        // A listener may cancel itself, or another, from its callback: every call checks it is still there.
        for (const int id : ids()) {
            const auto it = listeners_.find(id);
            if (it != listeners_.end() && it->second.onEvent)
                it->second.onEvent(*value);
        }
    }

    void fail(const QString& message)
    {
        for (const int id : ids()) {
            const auto it = listeners_.find(id);
            if (it != listeners_.end() && it->second.onError)
                it->second.onError(message);
        }
    }

    // A copy of the ids, so that the map may change while callbacks run. With listeners 1, 2 and
    // 3, if 1 removes 2, the event still reaches 3; a listener added meanwhile gets only the next
    // event.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        out.reserve(listeners_.size());
        for (const auto& [id, listener] : listeners_)
            out.push_back(id);
        return out;
    }

    const char* channelName_;
    Reader read_;
    QString malformed_;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
    bool listening_ = false;
};

// A level event is one level, or the list of the levels since the last event, oldest first.
std::optional<std::vector<double>> readLevels(const EncodableValue& event)
{
    if (const std::optional<double> level = event.toNumber())
        return std::vector<double>{*level};
    // An empty list is valid and gives no levels, so onLevel is not called for it.
    const EncodableList* list = event.list();
    if (!list)
        return std::nullopt;
    std::vector<double> levels;
    levels.reserve(list->size());
    for (const EncodableValue& entry : *list) {
        const std::optional<double> level = entry.toNumber();
        // One bad entry rejects the whole event: for 0.2, a text and 0.4, not even the 0.2 is
        // delivered.
        if (!level)
            return std::nullopt;
        levels.push_back(*level);
    }
    return levels;
}

EventHub<std::vector<double>>& levelHub()
{
    // Created on first use and kept until the program ends. The stream callbacks hold a pointer to
    // the hub and each Subscription a reference, so it must outlive them all.
    static EventHub<std::vector<double>> hub(Aurivox::levelChannelName, readLevels,
                                             QStringLiteral("A level event is neither a number nor a list of numbers."));
    return hub;
}

EventHub<QString>& stateHub()
{
    static EventHub<QString> hub(
        Aurivox::stateChannelName,
        [](const EncodableValue& event) -> std::optional<QString> {
            const std::string* text = event.text();
            if (!text)
                return std::nullopt;
            return QString::fromStdString(*text);
        },
        QStringLiteral("A capture state is not a text."));
    return hub;
}

template <typename T>
Subscription subscribe(EventHub<T>& hub, std::function<void(T)> onEvent, std::function<void(const QString&)> onError)
{
    // The id is what ties the Subscription to its listener: its function removes this one and
    // leaves the others on the stream.
    const int id = hub.add({std::move(onEvent), std::move(onError)});
    return Subscription([&hub, id] { hub.remove(id); });
}

} // namespace

const CapturePermissions CapturePermissions::none{};

// A map with only "system" set to true gives system true, mic false and serverAnswered true, since
// a missing "server" key does not count as a failed probe.
CapturePermissions CapturePermissions::fromMap(const EncodableValue& answer)
{
    const auto exactlyTrue = [&](std::string_view key) {
        const EncodableValue* value = answer.find(key);
        return value && value->toBool() == true;
    };
    const EncodableValue* server = answer.find("server");
    return CapturePermissions{.system = exactlyTrue("system"),
                              .mic = exactlyTrue("mic"),
                              .serverAnswered = !(server && server->toBool() == false)};
}

QString CapturePermissions::toString() const
{
    const auto text = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("CapturePermissions(system: %1, mic: %2%3)")
        .arg(text(system), text(mic), serverAnswered ? QString() : QStringLiteral(", server: no answer"));
}

// text_ is declared after code and message and so is initialised last, when toString() can read
// both. what() returns this stored text, which does not follow later changes to the two fields.
CaptureException::CaptureException(QString code_, QString message_)
    : code(std::move(code_)), message(std::move(message_)), text_(toString().toUtf8())
{
}

QString CaptureException::toString() const
{
    return QStringLiteral("CaptureException(%1): %2").arg(code, message);
}

QCoro::Task<> Aurivox::start(QString outputPath)
{
    EncodableMap arguments;
    arguments.emplace("outputPath", EncodableValue(outputPath));
    std::string method = "start";
    EncodableValue value(std::move(arguments));
    const MethodResult result = co_await call(std::move(method), std::move(value));
    // Only failure matters here; the value of a successful answer is ignored.
    throwFailure(result, "Could not start recording.");
}

QCoro::Task<QString> Aurivox::stop()
{
    std::string method = "stop";
    const MethodResult result = co_await call(std::move(method));
    co_return answeredFile(result, "Could not finish the recording.", "stop_failed", "Recording produced no file.");
}

QCoro::Task<bool> Aurivox::isSoundServerRunning()
{
    std::string method = "isSoundServerRunning";
    const MethodResult result = co_await call(std::move(method));
    // Only a successful answer of false gives false. isRecording() leans the other way: there only
    // a successful answer of true gives true.
    co_return !result.isSuccess() || result.value.toBool() != false;
}

QCoro::Task<bool> Aurivox::isRecording()
{
    std::string method = "isRecording";
    const MethodResult result = co_await call(std::move(method));
    co_return result.isSuccess() && result.value.toBool() == true;
}

QCoro::Task<CapturePermissions> Aurivox::permissions()
{
    std::string method = "hasPermissions";
    co_return co_await askPermissions(std::move(method));
}

QCoro::Task<CapturePermissions> Aurivox::requestPermissions()
{
    std::string method = "requestPermissions";
    co_return co_await askPermissions(std::move(method));
}

QCoro::Task<> Aurivox::openPrivacySettings()
{
    std::string method = "openPrivacySettings";
    const MethodResult result = co_await call(std::move(method));
    // throwFailure() is not used here because it would also throw when the plug-in is missing,
    // which this method lets pass.
    if (result.isError())
        throw pluginError(result.error, "Could not open the settings.");
}

QCoro::Task<QString> Aurivox::recover(QString outputPath)
{
    EncodableMap arguments;
    arguments.emplace("outputPath", EncodableValue(outputPath));
    std::string method = "recover";
    EncodableValue value(std::move(arguments));
    const MethodResult result = co_await call(std::move(method), std::move(value));
    co_return answeredFile(result, "Could not recover the recording.", "recover_failed", "Recovery produced no file.");
}

namespace {

// The seconds a method answers for an output; none when it cannot tell.
QCoro::Task<std::optional<double>> secondsOf(std::string method, QString outputPath)
{
    EncodableMap arguments;
    arguments.emplace("outputPath", EncodableValue(outputPath));
    EncodableValue value(std::move(arguments));
    const MethodResult result = co_await call(std::move(method), std::move(value));
    // Neither an error nor a missing plug-in throws here; they give none, as does a successful
    // answer that is not a number.
    if (!result.isSuccess())
        co_return std::nullopt;
    co_return result.value.toNumber();
}

} // namespace

QCoro::Task<std::optional<double>> Aurivox::captured(QString outputPath)
{
    std::string method = "captured";
    co_return co_await secondsOf(std::move(method), std::move(outputPath));
}

QCoro::Task<std::optional<double>> Aurivox::held(QString outputPath)
{
    std::string method = "held";
    co_return co_await secondsOf(std::move(method), std::move(outputPath));
}

Subscription Aurivox::levels(std::function<void(double level)> onLevel, std::function<void(const QString& message)> onError)
{
    // The hub delivers a whole batch as one event, and this wrapper unpacks it: a batch of three
    // levels calls onLevel three times, oldest first.
    return subscribe<std::vector<double>>(
        levelHub(),
        [onLevel = std::move(onLevel)](const std::vector<double>& levels) {
            for (const double level : levels)
                onLevel(level);
        },
        std::move(onError));
}

Subscription Aurivox::states(std::function<void(const QString& state)> onState,
                             std::function<void(const QString& message)> onError)
{
    // The state text is handed on as it came, without a check against the known names, so onState
    // has to cope with others.
    return subscribe<QString>(stateHub(), [onState = std::move(onState)](QString state) { onState(state); },
                              std::move(onError));
}
