#pragma once

#include <QCoroTask>
#include <QVariant>

#include <coroutine>
#include <memory>

namespace toolkit {

// A result that arrives once, for one coroutine to await: what a page, a sheet or a dialog leaves with.
// The waiter resumes from the event loop, never inside the call that completes it, so whoever completes
// may go on tearing itself down safely. The first completion wins; later ones are ignored.
class Completion final : public std::enable_shared_from_this<Completion>
{
public:
    static std::shared_ptr<Completion> create() { return std::shared_ptr<Completion>(new Completion); }

    void complete(const QVariant& value);
    bool isDone() const { return done_; }

    // Answers the value once it has arrived (at once when it already has).
    QCoro::Task<QVariant> wait();

private:
    Completion() = default;
    struct Awaiter;

    bool done_ = false;
    QVariant value_;
    std::coroutine_handle<> waiter_;
};

} // namespace toolkit
