#include "engine/binary_messenger.h"

#include <QDebug>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace messenger_detail {

// Lets other threads post to a messenger without racing its destruction: the destructor clears the
// pointer under the same lock that posting holds, and Qt drops events posted to a deleted object.
struct Liveness
{
    std::mutex mutex;
    BinaryMessenger* messenger = nullptr;
    std::weak_ptr<Liveness> peer; // the other end

    // Answers false when the messenger is gone and the work was not posted.
    template <typename F>
    bool post(F&& work)
    {
        std::lock_guard lock(mutex);
        if (!messenger)
            return false;
        QMetaObject::invokeMethod(messenger, std::forward<F>(work), Qt::QueuedConnection);
        return true;
    }
};

} // namespace messenger_detail

struct BinaryResponder::State
{
    std::shared_ptr<messenger_detail::Liveness> sender;
    BinaryReply onReply;
    std::atomic<bool> answered{false};

    void deliver(std::optional<QByteArray> reply)
    {
        if (answered.exchange(true)) {
            qWarning().noquote() << "[Tessaline] a channel message was answered twice; the second answer is dropped";
            return;
        }
        if (!onReply)
            return;
        sender->post([callback = std::move(onReply), reply = std::move(reply)]() { callback(reply); });
    }
};

void BinaryResponder::send(const QByteArray& reply) const
{
    if (state_)
        state_->deliver(reply);
}

void BinaryResponder::sendNoHandler() const
{
    if (state_)
        state_->deliver(std::nullopt);
}

bool BinaryResponder::answered() const
{
    return state_ && state_->answered.load();
}

void MessengerHandle::send(const QString& channel, const QByteArray& message, BinaryReply onReply) const
{
    if (!life_)
        return;
    auto state = std::make_shared<BinaryResponder::State>();
    state->sender = life_;
    state->onReply = std::move(onReply);
    BinaryResponder responder(std::move(state));
    std::shared_ptr<messenger_detail::Liveness> peer;
    {
        std::lock_guard lock(life_->mutex);
        peer = life_->peer.lock();
    }
    const bool posted = peer && peer->post([peer, channel, message, responder]() {
        // Runs on the peer's thread, where only its own destructor could clear the pointer.
        if (BinaryMessenger* receiver = peer->messenger)
            receiver->dispatch(channel, message, responder);
    });
    if (!posted)
        responder.sendNoHandler();
}

BinaryMessenger::BinaryMessenger(QObject* parent)
    : QObject(parent), life_(std::make_shared<messenger_detail::Liveness>())
{
    life_->messenger = this;
}

BinaryMessenger::~BinaryMessenger()
{
    std::lock_guard lock(life_->mutex);
    life_->messenger = nullptr;
}

void BinaryMessenger::link(BinaryMessenger& a, BinaryMessenger& b)
{
    {
        std::lock_guard lock(a.life_->mutex);
        a.life_->peer = b.life_;
    }
    std::lock_guard lock(b.life_->mutex);
    b.life_->peer = a.life_;
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, BinaryReply onReply)
{
    handle().send(channel, message, std::move(onReply));
}

void BinaryMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler)
{
    if (handler)
        handlers_.insert(channel, std::move(handler));
    else
        handlers_.remove(channel);
}

void BinaryMessenger::dispatch(const QString& channel, const QByteArray& message, BinaryResponder responder)
{
    const auto it = handlers_.constFind(channel);
    if (it == handlers_.cend()) {
        responder.sendNoHandler();
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const BinaryMessageHandler handler = it.value();
    handler(message, std::move(responder));
}
