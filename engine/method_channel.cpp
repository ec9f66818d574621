/*
 * Sends method calls over a messenger as bytes and turns the replies into results. invokeMethod()
 * encodes a call; on the other end the wrapper made by setMethodCallHandler() decodes it and hands
 * the handler a MethodReply, whose envelope comes back through resultOf(). The awaitable form
 * rests on the callback form: its callback resumes the coroutine.
 */
#include "engine/method_channel.h"

#include <QDebug>

#include <coroutine>

namespace {

MethodResult resultOf(const StandardCodec& codec, const QString& channel, const std::optional<QByteArray>& reply)
{
    // No reply at all differs from an empty one, which decodes as not implemented.
    if (!reply)
        return MethodResult::noHandler();
    try {
        Envelope envelope = codec.decodeEnvelope(*reply);
        switch (envelope.kind) {
        case Envelope::Kind::success:
            return MethodResult::success(std::move(envelope.value));
        case Envelope::Kind::error:
            return MethodResult::failure(std::move(envelope.error));
        case Envelope::Kind::notImplemented:
            break;
        }
        return MethodResult::notImplemented();
    } catch (const CodecError& e) {
        qWarning().noquote() << QStringLiteral("[Tessaline] unreadable reply on %1: %2").arg(channel, QString::fromUtf8(e.what()));
        return MethodResult::failure({"malformed_reply", e.what(), {}});
    }
}

// Suspends a coroutine until the reply to one call has arrived; replies always come in a later turn of
// the event loop, so the coroutine is suspended before it is resumed.
struct MethodCallAwaiter
{
    const MethodChannel* channel;
    std::string method;
    EncodableValue arguments;
    MethodResult result;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The awaiter lives in the suspended coroutine's frame, so the captured this holds until
        // resume(). The result must be stored first, because resuming runs await_resume(), which
        // moves it out.
        channel->invokeMethod(method, arguments, [this, waiting](MethodResult r) {
            result = std::move(r);
            waiting.resume();
        });
    }
    MethodResult await_resume() { return std::move(result); }
};

} // namespace

void MethodReply::success(const EncodableValue& value) const
{
    // A default-constructed reply has no codec and sends nothing.
    if (codec_)
        responder_.send(codec_->encodeSuccessEnvelope(value));
}

void MethodReply::error(const std::string& code, const std::string& message, const EncodableValue& details) const
{
    if (codec_)
        responder_.send(codec_->encodeErrorEnvelope({code, message, details}));
}

void MethodReply::notImplemented() const
{
    responder_.send(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name, const StandardCodec& codec)
    : messenger_(&messenger), name_(std::move(name)), codec_(&codec)
{
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::function<void(MethodResult)> onResult) const
{
    // The callback copies the name and the codec pointer, not this, so the channel may be gone
    // before the reply comes; the codec may not.
    messenger_->send(name_, codec_->encodeMethodCall({method, arguments}),
                     [codec = codec_, name = name_, onResult = std::move(onResult)](std::optional<QByteArray> reply) {
                         if (onResult)
                             onResult(resultOf(*codec, name, reply));
                     });
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(std::string method, EncodableValue arguments) const
{
    // A named awaiter: g++ 12 destroys a temporary aggregate in a co_await expression twice.
    MethodCallAwaiter awaiter{this, std::move(method), std::move(arguments), {}};
    MethodResult result = co_await awaiter;
    co_return result;
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    // Wrapped below, an empty handler would become a non-empty one that throws when called, so it
    // is passed on as empty.
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(
        name_, [codec = codec_, name = name_, handler = std::move(handler)](const QByteArray& message, BinaryResponder responder) {
            // Made before decoding, so that an unreadable call gets an error reply too; the
            // handler does not see such a call.
            MethodReply reply(std::move(responder), codec);
            MethodCall call;
            try {
                call = codec->decodeMethodCall(message);
            } catch (const CodecError& e) {
                qWarning().noquote() << QStringLiteral("[Tessaline] unreadable method call on %1: %2").arg(name, QString::fromUtf8(e.what()));
                reply.error("malformed_call", e.what());
                return;
            }
            handler(call, std::move(reply));
        });
}
