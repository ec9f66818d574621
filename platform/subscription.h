#pragma once

#include <functional>
#include <utility>

// A listener's hold on a stream of events: the stream delivers to the listener for as long as the
// subscription lives. Destroying it, or cancel(), ends the delivery at once; moving it hands the hold on.
class Subscription final
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : onCancel_(std::exchange(other.onCancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    // Ends the delivery; later calls do nothing.
    void cancel()
    {
        if (auto onCancel = std::exchange(onCancel_, {}))
            onCancel();
    }
    bool isActive() const { return bool(onCancel_); }

private:
    std::function<void()> onCancel_;
};
