#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace messenger_detail {
struct Liveness;
} // namespace messenger_detail

class BinaryMessenger;

// Called with the reply to a sent message, always on the sender's thread and never before send()
// has returned. No value means that nobody handles the channel; an empty array is an empty reply.
using BinaryReply = std::function<void(std::optional<QByteArray> reply)>;

// Answers one received message. Copies share one answer: the first send() counts, later ones are
// ignored. May be used from any thread; the reply reaches the sender on the sender's thread.
class BinaryResponder
{
public:
    BinaryResponder() = default;
    void send(const QByteArray& reply) const;
    // Tells the sender that nobody handles its channel.
    void sendNoHandler() const;
    // Whether an answer has been sent.
    bool answered() const;

private:
    friend class BinaryMessenger;
    friend class MessengerHandle;
    struct State;
    explicit BinaryResponder(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryResponder responder)>;

// A handle to a messenger through which any thread may send, even while the messenger is being
// destroyed: sends after its end are dropped (their reply callbacks never run).
class MessengerHandle
{
public:
    MessengerHandle() = default;
    void send(const QString& channel, const QByteArray& message, BinaryReply onReply = {}) const;

private:
    friend class BinaryMessenger;
    explicit MessengerHandle(std::shared_ptr<messenger_detail::Liveness> life) : life_(std::move(life)) {}
    std::shared_ptr<messenger_detail::Liveness> life_;
};

// One end of the engine's named channels. Two ends are linked: what one end sends reaches the handler
// that the other end registered for that channel name, and the reply comes back.
//
// Threads: an end lives on the thread that made it (the main thread). Handlers are set there and are
// called there. send() may be called from any thread; the message is always handed to the other end's
// handler on its thread in a later turn of the event loop, in the order of the sends. Replies, from any
// thread, always reach the sender's callback on the sender's thread.
class BinaryMessenger final : public QObject
{
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // Links two ends to each other. Either may go first: sends to an end that is gone find no handler.
    static void link(BinaryMessenger& a, BinaryMessenger& b);

    // Sends a message on the named channel to the other end; onReply (optional) receives the reply.
    void send(const QString& channel, const QByteArray& message, BinaryReply onReply = {});
    MessengerHandle handle() const { return MessengerHandle(life_); }

    // Sets the handler of messages that arrive on the named channel; an empty handler removes it.
    // Main thread only.
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler);
    bool hasMessageHandler(const QString& channel) const { return handlers_.contains(channel); }
    // The handler set for the named channel, empty when there is none. Lets a handler that stands in for
    // another, and has just put it in its place, hand it the message it received.
    BinaryMessageHandler messageHandler(const QString& channel) const { return handlers_.value(channel); }

private:
    friend class MessengerHandle;
    void dispatch(const QString& channel, const QByteArray& message, BinaryResponder responder);

    std::shared_ptr<messenger_detail::Liveness> life_;
    QHash<QString, BinaryMessageHandler> handlers_;
};
