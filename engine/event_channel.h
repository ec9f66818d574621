#pragma once

#include "engine/method_channel.h"

#include <optional>

// Where the handler's side of an event channel sends its events. Usable from any thread; events reach
// the listener on its thread in the order they were sent. Once the listener has cancelled, or after
// endOfStream(), everything sent is dropped.
class EventSink
{
public:
    EventSink() = default;

    void success(const EncodableValue& event) const;
    void error(const std::string& code, const std::string& message, const EncodableValue& details = {}) const;
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    struct State;
    explicit EventSink(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The handler's side of a stream: called on the messenger's thread when a listener comes and goes.
// Answering an error refuses the listen (or reports a failed cancel) to the listener.
struct StreamHandler
{
    std::function<std::optional<MethodError>(const EncodableValue& arguments, EventSink sink)> onListen;
    std::function<std::optional<MethodError>(const EncodableValue& arguments)> onCancel;
};

// What the listener's side receives, on its own thread.
struct EventListener
{
    std::function<void(const EncodableValue& event)> onEvent;
    std::function<void(const MethodError& error)> onError;
    std::function<void()> onDone; // end of stream
};

// A named channel for a stream of events over a messenger. The listening end asks with the method calls
// "listen" and "cancel"; the handling end then sends events as success or error envelopes and ends the
// stream with an empty message. A light value, like MethodChannel: registrations live in the messenger.
class EventChannel
{
public:
    EventChannel(BinaryMessenger& messenger, QString name, const StandardCodec& codec = StandardCodec::instance());

    const QString& name() const { return name_; }

    // Handling end: sets (or, with an empty handler, removes) the handler of listeners.
    void setStreamHandler(StreamHandler handler) const;

    // Listening end: starts receiving events; a refused listen arrives as onError. Listening again
    // replaces the earlier listener.
    void listen(EventListener listener, const EncodableValue& arguments = {}) const;
    // Listening end: stops receiving events at once and tells the handling end.
    void cancel(const EncodableValue& arguments = {}) const;

private:
    BinaryMessenger* messenger_;
    QString name_;
    const StandardCodec* codec_;
};
