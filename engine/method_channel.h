#pragma once

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

#include <QCoroTask>

// The outcome of a method call as the caller sees it.
struct MethodResult
{
    enum class Outcome {
        success,        // value holds the answer (null for an answer without value)
        error,          // error holds code, message and details
        notImplemented, // the handler does not know the method
        noHandler,      // nobody handles the channel at all
    };

    Outcome outcome = Outcome::noHandler;
    EncodableValue value;
    MethodError error;

    static MethodResult success(EncodableValue value = {})
    {
        MethodResult result(Outcome::success);
        result.value = std::move(value);
        return result;
    }
    static MethodResult failure(MethodError error)
    {
        MethodResult result(Outcome::error);
        result.error = std::move(error);
        return result;
    }
    static MethodResult notImplemented() { return MethodResult(Outcome::notImplemented); }
    static MethodResult noHandler() { return MethodResult(Outcome::noHandler); }

    MethodResult() = default;
    explicit MethodResult(Outcome o) : outcome(o) {}

    bool isSuccess() const { return outcome == Outcome::success; }
    bool isError() const { return outcome == Outcome::error; }
    bool isNotImplemented() const { return outcome == Outcome::notImplemented; }
    bool isNoHandler() const { return outcome == Outcome::noHandler; }
};

// The answer to one received method call. Answer exactly once, from any thread: success, error or
// not implemented. Copies share the answer; a second answer is dropped.
class MethodReply
{
public:
    MethodReply() = default;
    MethodReply(BinaryResponder responder, const StandardCodec* codec) : responder_(std::move(responder)), codec_(codec) {}

    void success(const EncodableValue& value = {}) const;
    void error(const std::string& code, const std::string& message, const EncodableValue& details = {}) const;
    void notImplemented() const;
    bool answered() const { return responder_.answered(); }

private:
    BinaryResponder responder_;
    const StandardCodec* codec_ = nullptr;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodReply reply)>;

// A named channel for method calls over a messenger. A light value: the handler lives in the messenger
// until it is replaced or cleared, whatever happens to this object.
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger& messenger, QString name, const StandardCodec& codec = StandardCodec::instance());

    const QString& name() const { return name_; }

    // Calls a method on the other end. The result arrives on this thread in a later turn of the event loop.
    void invokeMethod(const std::string& method, const EncodableValue& arguments,
                      std::function<void(MethodResult)> onResult) const;
    // The same, to be awaited: co_await channel.invokeMethod("start", args).
    QCoro::Task<MethodResult> invokeMethod(std::string method, EncodableValue arguments = {}) const;

    // Sets the handler of calls that arrive on this channel (on the messenger's thread); an empty
    // handler removes it, after which callers get the no-handler outcome.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger* messenger_;
    QString name_;
    const StandardCodec* codec_;
};
