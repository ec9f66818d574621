/*
 * Runs event streams over a messenger, with method calls for control and envelopes for events.
 * listen() installs a ListenerHandler and sends the listen call; the lambda set by
 * setStreamHandler() answers it, making an EventSink::State that the sink and the lambda share.
 * Events then go from the sink through the messenger to the ListenerHandler, which decodes them
 * and calls the listener. The state's active flag decides whether a sink may still send; a cancel,
 * a new listen, a refusal or the end of the stream clears it.
 */
#include "engine/event_channel.h"

#include <QDebug>

#include <atomic>

struct EventSink::State
{
    MessengerHandle messenger;
    QString channel;
    const StandardCodec* codec = nullptr;
    // Atomic because sinks may send from other threads while a cancel clears it. The other fields
    // are set before the first sink gets the state and stay unchanged after that.
    std::atomic<bool> active{true};
};

void EventSink::success(const EncodableValue& event) const
{
    if (isActive())
        state_->messenger.send(state_->channel, state_->codec->encodeSuccessEnvelope(event));
}

void EventSink::error(const std::string& code, const std::string& message, const EncodableValue& details) const
{
    if (isActive())
        state_->messenger.send(state_->channel, state_->codec->encodeErrorEnvelope({code, message, details}));
}

void EventSink::endOfStream() const
{
    // The exchange lets one caller through, so the empty message that marks the end goes out once
    // even when two threads end the stream together.
    if (state_ && state_->active.exchange(false))
        state_->messenger.send(state_->channel, QByteArray());
}

bool EventSink::isActive() const
{
    return state_ && state_->active.load();
}

EventChannel::EventChannel(BinaryMessenger& messenger, QString name, const StandardCodec& codec)
    : messenger_(&messenger), name_(std::move(name)), codec_(&codec)
{
}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    MethodChannel calls(*messenger_, name_, *codec_);
    if (!handler.onListen && !handler.onCancel) {
        calls.setMethodCallHandler({});
        return;
    }
    // Copies of the lambda share this outer pointer, so they agree on the current stream; the
    // inner one is null while there is none.
    auto current = std::make_shared<std::shared_ptr<EventSink::State>>();
    calls.setMethodCallHandler([messenger = messenger_->handle(), name = name_, codec = codec_, handler = std::move(handler),
                                current](const MethodCall& call, MethodReply reply) {
        const auto stopCurrent = [&](const EncodableValue& arguments) -> std::optional<MethodError> {
            // If the sink has already ended the stream, the flag is false here and onCancel is not
            // called.
            const bool wasActive = *current && (*current)->active.exchange(false);
            current->reset();
            if (!wasActive || !handler.onCancel)
                return std::nullopt;
            return handler.onCancel(arguments);
        };

        if (call.method == "listen") {
            // A second listen replaces the first listener: the handler hears the first one go.
            stopCurrent({});
            auto state = std::make_shared<EventSink::State>();
            state->messenger = messenger;
            state->channel = name;
            state->codec = codec;
            *current = state;
            std::optional<MethodError> refused = handler.onListen ? handler.onListen(call.arguments, EventSink(state)) : std::nullopt;
            if (refused) {
                // onListen may have kept a copy of the sink; clearing the flag makes that copy
                // drop its events.
                state->active = false;
                current->reset();
                reply.error(refused->code, refused->message, refused->details);
            } else {
                reply.success();
            }
        } else if (call.method == "cancel") {
            // After endOfStream() the state is still held but inactive, so a cancel that comes
            // then gets this error too.
            if (!*current || !(*current)->active) {
                reply.error("no_active_stream", "No active stream to cancel.");
                return;
            }
            if (std::optional<MethodError> failed = stopCurrent(call.arguments))
                reply.error(failed->code, failed->message, failed->details);
            else
                reply.success();
        } else {
            reply.notImplemented();
        }
    });
}

namespace {

// The listening end's handler of a channel's events. A named type, so that a late answer to the listen can
// tell whether its listener is still the one the messenger holds.
struct ListenerHandler
{
    BinaryMessenger* messenger;
    QString name;
    const StandardCodec* codec;
    std::shared_ptr<EventListener> listener;

    void operator()(const QByteArray& message, BinaryResponder responder) const
    {
        responder.send(QByteArray());
        Envelope envelope;
        try {
            envelope = codec->decodeEnvelope(message);
        } catch (const CodecError& e) {
            qWarning().noquote() << QStringLiteral("[Tessaline] unreadable event on %1: %2").arg(name, QString::fromUtf8(e.what()));
            return;
        }
        switch (envelope.kind) {
        case Envelope::Kind::success:
            if (listener->onEvent)
                listener->onEvent(envelope.value);
            break;
        case Envelope::Kind::error:
            if (listener->onError)
                listener->onError(envelope.error);
            break;
        case Envelope::Kind::notImplemented:
            // The empty message decodes to this kind. The handler is removed before onDone runs,
            // so that a listen made from onDone keeps its new handler.
            messenger->setMessageHandler(name, {});
            if (listener->onDone)
                listener->onDone();
            break;
        }
    }
};

} // namespace

void EventChannel::listen(EventListener listener, const EncodableValue& arguments) const
{
    auto shared = std::make_shared<EventListener>(std::move(listener));
    // Installed before the call goes out, since the sink may send as early as onListen.
    messenger_->setMessageHandler(name_, ListenerHandler{messenger_, name_, codec_, shared});
    // The answer comes back to this messenger, which is alive whenever it is delivered.
    MethodChannel(*messenger_, name_, *codec_)
        .invokeMethod("listen", arguments, [shared, messenger = messenger_, name = name_](MethodResult result) {
            if (result.isSuccess() || !shared->onError)
                return;
            // A listener that was cancelled or replaced meanwhile has left, and its owner may be gone with it.
            const BinaryMessageHandler current = messenger->messageHandler(name);
            // target() gives null when the handler is empty or of another type; comparing the
            // shared pointers tells two listeners on one channel apart.
            const ListenerHandler* installed = current.target<ListenerHandler>();
            if (!installed || installed->listener != shared)
                return;
            if (result.isError())
                shared->onError(result.error);
            else if (result.isNotImplemented())
                shared->onError({"not_implemented", "The stream does not know how to listen.", {}});
            else
                shared->onError({"no_handler", "Nobody handles " + name.toStdString() + ".", {}});
        });
}

void EventChannel::cancel(const EncodableValue& arguments) const
{
    // With the handler gone first, events still on their way no longer reach the listener. The
    // answer to the call is ignored, even an error about no active stream.
    messenger_->setMessageHandler(name_, {});
    MethodChannel(*messenger_, name_, *codec_).invokeMethod("cancel", arguments, {});
}
