#pragma once

#include "platform/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

// What a reader accepts. Real records nest a handful of levels; the depth limit keeps a hostile file from
// exhausting the stack here or later, when the value is copied, compared or written back as text.
struct Limits {
    std::size_t maxBytes = std::size_t(64) << 20;
    int maxDepth = 128;
};

// Why a text was refused.
enum class Refusal { None, Empty, TooLarge, TooDeep, Malformed };

// The one way outside text becomes a `Json`: a backend answer, a cache or store file, a settings value. Nothing
// when the text is empty, larger or deeper than the limits, or not exactly one JSON value (invalid UTF-8
// included). Objects keep their keys in the text's order; a repeated key keeps its first place and its last value.
// Costs O(n log n) in the number of keys of the widest object, never O(n^2).
std::optional<Json> read(std::string_view text, const Limits& limits = {}, Refusal* why = nullptr);

inline std::optional<Json> read(const QByteArray& text, const Limits& limits = {}, Refusal* why = nullptr)
{
    return read(std::string_view(text.constData(), std::size_t(text.size())), limits, why);
}

// Texts at least this long are decoded on a worker thread by `readOffThread`, so the window keeps painting.
constexpr qsizetype kOffThreadBytes = 256 * 1024;

// `read`, on a worker thread when the text is large; the result arrives on the calling thread.
QCoro::Task<std::optional<Json>> readOffThread(QByteArray text, Limits limits = {});

// An object that lives on the decoding thread, which runs an event loop: work queued to it (`onDecoder`) runs
// there in order, a transfer made there receives its bytes there, and a value made there is best freed there,
// into the memory it came from. Its children are deleted there, and the thread ends, before the application object
// goes (app_end.h).
QObject* decoder();
void onDecoder(std::function<void()> job);
// `job` on the decoding thread; the caller resumes once it is done (a value it makes is best handed over in
// what it captured, moved rather than copied).
QCoro::Task<> runOnDecoder(std::function<void()> job);

namespace detail {
void releaseOnDecoder(std::function<void()> destroy);

// Frees a value's lists and maps from the innermost out, in half the time the library's own freeing takes (which
// moves every nested value onto a stack of its own first); the value is left an empty list or map. Deeper than a
// reader's limit allows, the rest is left to the library's freeing, which needs no stack.
void takeApart(Json& value);
inline void takeApart(std::optional<Json>& value)
{
    if (value)
        takeApart(*value);
}
inline void takeApart(std::vector<Json>& values)
{
    for (Json& value : values)
        takeApart(value);
}
template <typename T>
void takeApart(T&)
{
}
} // namespace detail

// Frees the value on the decoding thread: a 3-hour meeting's record takes 8-14 ms to free, which the window's
// thread would otherwise spend when a page closes or a newer record replaces it. Returns at once.
template <typename T>
void releaseOffThread(T&& value)
{
    auto owned = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    detail::releaseOnDecoder([owned = std::move(owned)]() mutable {
        detail::takeApart(*owned);
        owned.reset();
    });
}

// Called on the decoding thread after each value handed to `releaseOffThread` is freed (tests watch with it);
// set it while no release is pending.
void setReleaseWatch(std::function<void()> watch);
// Resolves once everything queued to the decoding thread before the call has run.
QFuture<void> releasedSoFar();

} // namespace json
