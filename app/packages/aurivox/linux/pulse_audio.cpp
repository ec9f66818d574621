#include "app/packages/aurivox/linux/pulse_audio.h"

#include <pulse/pulseaudio.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace pulse {
class Loop;
}

// The events of the connection's main loop, as libpulse sees them: it names the types and leaves them to the
// loop. Each lives until the loop has run its clean-up, after libpulse let it go.
struct pa_io_event
{
    pulse::Loop* loop = nullptr;
    int fd = -1;
    pa_io_event_flags_t events = PA_IO_EVENT_NULL;
    pa_io_event_cb_t callback = nullptr;
    pa_io_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    bool dead = false;
};

struct pa_time_event
{
    pulse::Loop* loop = nullptr;
    timeval tv {};      // as libpulse gave it, handed back to its callback
    pa_usec_t when = 0; // on pa_rtclock_now()'s clock
    bool enabled = false;
    pa_time_event_cb_t callback = nullptr;
    pa_time_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    bool dead = false;
};

struct pa_defer_event
{
    pulse::Loop* loop = nullptr;
    bool enabled = false;
    pa_defer_event_cb_t callback = nullptr;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    bool dead = false;
};

namespace pulse {

double monotonicSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string localServerSocket()
{
    // PULSE_SERVER lists the servers to try in turn; the first is the one a server that comes back answers on.
    const char* named = std::getenv("PULSE_SERVER");
    if (named && *named) {
        std::string first(named);
        first = first.substr(0, first.find(' '));
        if (!first.empty() && first.front() == '{') // {machine} names the computer the server runs on
            first = first.substr(std::min(first.size(), first.find('}') + 1));
        if (first.rfind("unix:", 0) == 0)
            return first.substr(5);
        if (!first.empty() && first.front() == '/')
            return first;
        return {};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) + "/pulse/native" : std::string();
}

namespace {

// A source as the server describes it.
struct SourceEntry
{
    std::string name;
    bool isMonitor = false;
    pa_sample_spec spec {};
    pa_channel_map map {};
};

} // namespace

// The connection's shared state. Streams keep it alive, so the event thread outlives every stream.
//
// The event thread runs a main loop of our own, for the sake of what it costs per piece of sound. While sound
// flows, the server sends each stream's sound as its devices produce it, in pieces of a few frames to a few
// milliseconds, hundreds a second, and libpulse reads each piece in two passes of the loop (its header, then
// its sound). libpulse's own loop wrote and read a wake-up pipe three times in every pass, even when nobody but
// the loop itself had touched it; this one wakes its poll only for another thread.
//
// Once the socket is drained, the thread sleeps for the shortest block length of the open streams (the pieces
// pile up in the socket meanwhile) and then reads the lot in one go. Timers still fire on time, and a thread
// that comes for the loop (a request, a new stream, a close) ends the sleep, so that answers come at once; the
// sound itself is stamped from the server's timing reports, which a late read does not change.
class Loop
{
public:
    Loop()
    {
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0)
            throw Error("cannot create the sound server event loop");
        mainloopApi.userdata = this;
        mainloopApi.io_new = &Loop::ioNew;
        mainloopApi.io_enable = &Loop::ioEnable;
        mainloopApi.io_free = &Loop::ioFree;
        mainloopApi.io_set_destroy = &Loop::ioSetDestroy;
        mainloopApi.time_new = &Loop::timeNew;
        mainloopApi.time_restart = &Loop::timeRestart;
        mainloopApi.time_free = &Loop::timeFree;
        mainloopApi.time_set_destroy = &Loop::timeSetDestroy;
        mainloopApi.defer_new = &Loop::deferNew;
        mainloopApi.defer_enable = &Loop::deferEnable;
        mainloopApi.defer_free = &Loop::deferFree;
        mainloopApi.defer_set_destroy = &Loop::deferSetDestroy;
        mainloopApi.quit = [](pa_mainloop_api* api, int) { static_cast<Loop*>(api->userdata)->quitRequested = true; };
    }

    ~Loop()
    {
        // Stopping first means no callback can run while the context is taken apart.
        stop();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // What libpulse left behind is let go as its loop would: each event's own clean-up runs.
        for (auto& e : ioEvents)
            e->dead = true;
        for (auto& e : timeEvents)
            e->dead = true;
        for (auto& e : deferEvents)
            e->dead = true;
        collect();
        close(wakeFd);
    }

    pa_mainloop_api* api() { return &mainloopApi; }

    void start()
    {
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "sound-server");
            std::unique_lock lock(mutex);
            loopThread = std::this_thread::get_id();
            while (!quitRequested)
                iterate(lock);
        });
    }

    void stop()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            quitRequested = true;
            callAttention();
        }
        thread.join();
    }

    // With the loop lock held, on the event thread: whoever waits for the state of the loop looks again.
    void signal() { changed.notify_all(); }

    // With the loop lock held: the event thread stops sleeping and looks at the socket at once.
    void callAttention()
    {
        attention = true;
        wake();
    }

    // With the loop lock held by the calling thread: a record stream that reads `block` at a time opens or closes.
    void streamOpened(std::chrono::microseconds block) { blocks.insert(block); }
    void streamClosed(std::chrono::microseconds block)
    {
        if (const auto it = blocks.find(block); it != blocks.end())
            blocks.erase(it);
    }

    std::string lastError() const { return pa_strerror(pa_context_errno(context)); }
    bool ready() const { return pa_context_get_state(context) == PA_CONTEXT_READY; }

    // With the loop lock held: waits until `done` holds or the timeout (the context's, when none is given)
    // passes; answers `done`.
    template <typename Done>
    bool waitFor(Done done, std::optional<std::chrono::microseconds> timeout = std::nullopt)
    {
        if (done())
            return true;
        struct Alarm
        {
            Loop* loop;
            bool rang = false;
        } alarm { this };
        pa_time_event* event = pa_context_rttime_new(
            context, pa_rtclock_now() + (timeout ? pa_usec_t(std::max<std::int64_t>(0, timeout->count())) : timeoutUsec),
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
                auto* a = static_cast<Alarm*>(userdata);
                a->rang = true;
                a->loop->signal();
            },
            &alarm);
        ++waiters;
        callAttention();
        std::unique_lock lock(mutex, std::adopt_lock);
        while (!done() && !alarm.rang)
            changed.wait(lock);
        lock.release();
        --waiters;
        if (event)
            api()->time_free(event);
        return done();
    }

    // With the loop lock held: runs `work` on the event thread, where callbacks run, and waits for it (at
    // most for the context's timeout).
    void runOnThread(const std::function<void()>& work)
    {
        struct Job
        {
            Loop* loop;
            const std::function<void()>& work;
            bool done = false;
        } job { this, work };
        pa_defer_event* event = api()->defer_new(
            api(),
            [](pa_mainloop_api* api, pa_defer_event* e, void* userdata) {
                auto* j = static_cast<Job*>(userdata);
                api->defer_free(e);
                j->work();
                j->done = true;
                j->loop->signal();
            },
            &job);
        if (event && !waitFor([&] { return job.done; }))
            api()->defer_free(event); // not run: it must not run once this frame is gone
    }

    // With the loop lock held: runs server requests to their end, all sent at once so that their answers
    // come back together: each request waits for the server, and a busy machine makes every round trip long.
    // Throws pulse::Error when a request cannot be sent, the server does not answer in time, or the connection
    // breaks meanwhile.
    void run(const std::vector<pa_operation*>& ops, const char* what)
    {
        for (pa_operation* op : ops)
            if (!op) {
                const std::string why = lastError();
                for (pa_operation* other : ops)
                    if (other) {
                        pa_operation_cancel(other);
                        pa_operation_unref(other);
                    }
                throw Error(std::string(what) + ": " + why);
            }
        for (pa_operation* op : ops)
            pa_operation_set_state_callback(
                op, [](pa_operation*, void* loop) { static_cast<Loop*>(loop)->signal(); }, this);
        const bool finished = waitFor([&] {
            return std::none_of(ops.begin(), ops.end(),
                                [](pa_operation* op) { return pa_operation_get_state(op) == PA_OPERATION_RUNNING; });
        });
        bool done = true;
        for (pa_operation* op : ops) {
            if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_operation_cancel(op); // its callback must not run after our stack frame is gone
            pa_operation_set_state_callback(op, nullptr, nullptr);
            done = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
            pa_operation_unref(op);
        }
        if (!finished)
            throw Error(std::string(what) + ": the sound server did not answer");
        if (!done)
            throw Error(std::string(what) + ": " + lastError());
    }
    void run(pa_operation* op, const char* what) { run(std::vector<pa_operation*> { op }, what); }

    void emit(const Event& event)
    {
        if (onEvent)
            onEvent(event);
    }

    // The loop lock: held by the event thread except while it polls or sleeps, and by any other thread
    // while it touches libpulse.
    std::mutex mutex;
    pa_context* context = nullptr;
    pa_usec_t timeoutUsec = 0;
    bool wasReady = false;
    bool lossReported = false;

    // Device events; touched with the loop lock held only.
    std::function<void(const Event&)> onEvent;
    bool subscribed = false;
    std::string knownSink;
    std::string knownSource;
    // The sources the last look at the devices found, by name: a stream started right after it need not ask
    // for its source's format again.
    std::map<std::string, SourceEntry> listedSources;

private:
    // With the loop lock held: a change made by another thread than the event thread wakes its poll, so that
    // the poll watches what it should and the work asked for runs. The event thread's own changes need no
    // waking: it looks at them before it polls again.
    void wake()
    {
        if (std::this_thread::get_id() == loopThread)
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // One pass of the loop, on the event thread with the loop lock held, which it gives up while it polls or
    // sleeps: the deferred work, then a poll, then the timers that are due and the files that are ready.
    void iterate(std::unique_lock<std::mutex>& lock)
    {
        runDeferred();
        collect();
        if (quitRequested)
            return;

        fds.clear();
        polled.clear();
        fds.push_back({ wakeFd, POLLIN, 0 });
        for (const auto& e : ioEvents) {
            if (e->dead || e->events == PA_IO_EVENT_NULL)
                continue;
            short wanted = 0;
            if (e->events & PA_IO_EVENT_INPUT)
                wanted |= POLLIN;
            if (e->events & PA_IO_EVENT_OUTPUT)
                wanted |= POLLOUT;
            fds.push_back({ e->fd, wanted, 0 });
            polled.push_back(e.get());
        }

        int timeoutMs = enabledDefers > 0 ? 0 : msUntilNextTimer();
        bool polledAlready = false;
        const std::chrono::microseconds gather = blocks.empty() ? std::chrono::microseconds(0) : *blocks.begin();
        if (timeoutMs != 0 && waiters == 0 && !attention && gather >= std::chrono::milliseconds(1)) {
            // What has come is read at once, one piece per pass, until nothing is left.
            lock.unlock();
            const int ready = ::poll(fds.data() + 1, nfds_t(fds.size() - 1), 0);
            lock.lock();
            if (ready != 0) {
                polledAlready = true;
            } else if (!attention) {
                // Then the sound gathers for a block's length, unless a timer is due sooner or another thread
                // comes for the loop (a thread that came while the lock was let go has already woken it).
                int sleepMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(gather).count());
                if (timeoutMs > 0)
                    sleepMs = std::min(sleepMs, timeoutMs);
                pollfd woken { wakeFd, POLLIN, 0 };
                lock.unlock();
                ::poll(&woken, 1, sleepMs);
                lock.lock();
                timeoutMs = enabledDefers > 0 ? 0 : msUntilNextTimer();
            }
        }
        if (!polledAlready) {
            // Whoever called for attention is served by this poll: the loop wakes for their request.
            attention = false;
            lock.unlock();
            ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
            lock.lock();
        }

        if (fds.front().revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
        }
        runTimers();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            pa_io_event* e = polled[i];
            const short got = fds[i + 1].revents;
            if (!got || e->dead)
                continue;
            int flags = 0;
            if (got & POLLIN)
                flags |= PA_IO_EVENT_INPUT;
            if (got & POLLOUT)
                flags |= PA_IO_EVENT_OUTPUT;
            if (got & POLLHUP)
                flags |= PA_IO_EVENT_HANGUP;
            if (got & (POLLERR | POLLNVAL))
                flags |= PA_IO_EVENT_ERROR;
            // What it no longer waits for (another callback may have changed that) is not reported.
            flags &= e->events | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR;
            if (flags)
                e->callback(&mainloopApi, e, e->fd, pa_io_event_flags_t(flags), e->userdata);
        }
        collect();
    }

    void runDeferred()
    {
        // By index: a callback may add events.
        for (std::size_t i = 0; enabledDefers > 0 && i < deferEvents.size(); ++i) {
            pa_defer_event* e = deferEvents[i].get();
            if (!e->dead && e->enabled)
                e->callback(&mainloopApi, e, e->userdata);
        }
    }

    // Milliseconds until the next timer is due, rounded up (0 when one is due, -1 when none is set).
    int msUntilNextTimer() const
    {
        std::optional<pa_usec_t> next;
        for (const auto& e : timeEvents)
            if (!e->dead && e->enabled)
                next = std::min(next.value_or(e->when), e->when);
        if (!next)
            return -1;
        const pa_usec_t now = pa_rtclock_now();
        if (*next <= now)
            return 0;
        return int(std::min<pa_usec_t>((*next - now + 999) / 1000, pa_usec_t(INT32_MAX)));
    }

    void runTimers()
    {
        const pa_usec_t now = pa_rtclock_now();
        for (std::size_t i = 0; i < timeEvents.size(); ++i) {
            pa_time_event* e = timeEvents[i].get();
            if (e->dead || !e->enabled || e->when > now)
                continue;
            e->enabled = false;
            e->callback(&mainloopApi, e, &e->tv, e->userdata);
        }
    }

    // Events that libpulse let go are deleted here, outside their callbacks, after their own clean-up ran.
    void collect()
    {
        sweep(ioEvents);
        sweep(timeEvents);
        sweep(deferEvents);
    }

    template <typename Event>
    void sweep(std::vector<std::unique_ptr<Event>>& events)
    {
        for (std::size_t i = 0; i < events.size();) {
            if (!events[i]->dead) {
                ++i;
                continue;
            }
            std::unique_ptr<Event> gone = std::move(events[i]);
            events[i] = std::move(events.back());
            events.pop_back();
            if (gone->destroy)
                gone->destroy(&mainloopApi, gone.get(), gone->userdata);
        }
    }

    static Loop* of(pa_mainloop_api* api) { return static_cast<Loop*>(api->userdata); }

    // libpulse marks a time on the monotonic clock (pa_rtclock_now()) by a bit above the microseconds' range;
    // other times are on the wall clock and are carried over.
    static pa_usec_t monotonicUsec(const timeval& tv)
    {
        constexpr suseconds_t kMonotonic = suseconds_t(1) << 30;
        if (tv.tv_usec & kMonotonic) {
            timeval plain = tv;
            plain.tv_usec &= ~kMonotonic;
            return pa_timeval_load(&plain);
        }
        timeval wallNow {};
        pa_gettimeofday(&wallNow);
        const pa_usec_t at = pa_timeval_load(&tv);
        const pa_usec_t wall = pa_timeval_load(&wallNow);
        const pa_usec_t now = pa_rtclock_now();
        return at >= wall ? now + (at - wall) : now - std::min(now, wall - at);
    }

    static pa_io_event* ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                              void* userdata)
    {
        Loop* loop = of(api);
        auto e = std::make_unique<pa_io_event>();
        e->loop = loop;
        e->fd = fd;
        e->events = events;
        e->callback = callback;
        e->userdata = userdata;
        pa_io_event* made = e.get();
        loop->ioEvents.push_back(std::move(e));
        loop->wake();
        return made;
    }
    static void ioEnable(pa_io_event* e, pa_io_event_flags_t events)
    {
        if (e->events == events)
            return;
        e->events = events;
        e->loop->wake();
    }
    static void ioFree(pa_io_event* e)
    {
        e->dead = true;
        e->loop->wake();
    }
    static void ioSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t destroy) { e->destroy = destroy; }

    static pa_time_event* timeNew(pa_mainloop_api* api, const timeval* tv, pa_time_event_cb_t callback, void* userdata)
    {
        Loop* loop = of(api);
        auto e = std::make_unique<pa_time_event>();
        e->loop = loop;
        e->callback = callback;
        e->userdata = userdata;
        pa_time_event* made = e.get();
        loop->timeEvents.push_back(std::move(e));
        timeRestart(made, tv);
        return made;
    }
    static void timeRestart(pa_time_event* e, const timeval* tv)
    {
        e->enabled = tv != nullptr;
        if (tv) {
            e->tv = *tv;
            e->when = monotonicUsec(*tv);
        }
        e->loop->wake();
    }
    static void timeFree(pa_time_event* e) { e->dead = true; }
    static void timeSetDestroy(pa_time_event* e, pa_time_event_destroy_cb_t destroy) { e->destroy = destroy; }

    static pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata)
    {
        Loop* loop = of(api);
        auto e = std::make_unique<pa_defer_event>();
        e->loop = loop;
        e->callback = callback;
        e->userdata = userdata;
        pa_defer_event* made = e.get();
        loop->deferEvents.push_back(std::move(e));
        deferEnable(made, 1);
        return made;
    }
    static void deferEnable(pa_defer_event* e, int enable)
    {
        if (e->dead || e->enabled == (enable != 0))
            return;
        e->enabled = enable != 0;
        e->loop->enabledDefers += e->enabled ? 1 : -1;
        if (e->enabled)
            e->loop->wake();
    }
    static void deferFree(pa_defer_event* e)
    {
        deferEnable(e, 0);
        e->dead = true;
    }
    static void deferSetDestroy(pa_defer_event* e, pa_defer_event_destroy_cb_t destroy) { e->destroy = destroy; }

    pa_mainloop_api mainloopApi {};
    int wakeFd = -1; // an eventfd: another thread's change ends the event thread's poll or sleep
    std::thread thread;
    std::thread::id loopThread;
    bool quitRequested = false;
    std::vector<std::unique_ptr<pa_io_event>> ioEvents;
    std::vector<std::unique_ptr<pa_time_event>> timeEvents;
    std::vector<std::unique_ptr<pa_defer_event>> deferEvents;
    int enabledDefers = 0;
    std::vector<pollfd> fds;           // this pass's poll: the wake-up first, then polled[i] at i + 1
    std::vector<pa_io_event*> polled;
    std::condition_variable changed; // a callback moved something that a waiting thread looks at
    bool attention = false;
    int waiters = 0;                 // threads in waitFor
    std::multiset<std::chrono::microseconds> blocks; // the block length of each open record stream
};

namespace {

class Locked
{
public:
    explicit Locked(Loop& loop) : loop_(loop) { loop_.mutex.lock(); }
    ~Locked() { loop_.mutex.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Loop& loop_;
};

void onContextState(pa_context* context, void* userdata)
{
    auto* loop = static_cast<Loop*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        loop->wasReady = true;
    if (!PA_CONTEXT_IS_GOOD(state) && loop->wasReady && !loop->lossReported) {
        loop->lossReported = true;
        loop->emit(Event { Event::Kind::ConnectionLost, {}, 0 });
    }
    loop->signal();
}

struct ServerDefaults
{
    std::string sink;
    std::string source;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* out = static_cast<ServerDefaults*>(userdata);
    if (info) {
        out->sink = info->default_sink_name ? info->default_sink_name : "";
        out->source = info->default_source_name ? info->default_source_name : "";
    }
}

void onServerInfoKnown(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* loop = static_cast<Loop*>(userdata);
    if (info) {
        loop->knownSink = info->default_sink_name ? info->default_sink_name : "";
        loop->knownSource = info->default_source_name ? info->default_source_name : "";
    }
}

void onServerInfoChanged(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* loop = static_cast<Loop*>(userdata);
    if (!info)
        return;
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const std::string source = info->default_source_name ? info->default_source_name : "";
    if (sink != loop->knownSink) {
        loop->knownSink = sink;
        loop->emit(Event { Event::Kind::DefaultSinkChanged, sink, 0 });
    }
    if (source != loop->knownSource) {
        loop->knownSource = source;
        loop->emit(Event { Event::Kind::DefaultSourceChanged, source, 0 });
    }
}

void onSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* userdata)
{
    auto* loop = static_cast<Loop*>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // The event does not say what changed; ask, and compare with what we knew.
        if (pa_operation* op = pa_context_get_server_info(context, onServerInfoChanged, loop))
            pa_operation_unref(op);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        loop->emit(Event { Event::Kind::SinkRemoved, {}, index });
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        loop->emit(Event { Event::Kind::SourceRemoved, {}, index });
    }
}

struct SinkEntry
{
    std::string name;
    std::string monitor;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol || !info)
        return;
    static_cast<std::vector<SinkEntry>*>(userdata)->push_back(
        { info->name ? info->name : "", info->monitor_source_name ? info->monitor_source_name : "" });
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol || !info)
        return;
    static_cast<std::vector<SourceEntry>*>(userdata)->push_back(
        { info->name ? info->name : "", info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec,
          info->channel_map });
}

void requireReady(Loop& loop)
{
    if (!loop.ready())
        throw Error("the sound server connection is gone");
}

} // namespace

// A record stream's state, reached by libpulse callbacks through a raw pointer while the stream is open.
class StreamState
{
public:
    pa_stream* stream = nullptr;
    Loop* loop = nullptr;
    RecordCallbacks callbacks;
    pa_sample_spec spec {};
    bool wasReady = false;
    bool ended = false;

    // Timing. Blocks are placed by the server's own account of the stream: at the moment of its last
    // timing report, the sound at the stream's write position had been captured (or, for a monitor, was
    // to be heard) `source - sink` later than that position, and every frame since follows at the stream's
    // rate. A report from before the sound began flowing (or before a suspended device woke up) says
    // nothing about the sound now arriving: such frames are held until a fresh report is in and the timing
    // has settled (below), and then timed back, so that none is lost.
    bool needFreshTiming = true;
    pa_operation* freshTiming = nullptr; // the report asked for; cancelled when the stream closes
    // libpulse's own record of the stream's timing, which it brings up to date in place (each report, each
    // drop): asked for once, since every call into libpulse costs a system call.
    const pa_timing_info* timing = nullptr;
    double reportAt = 0; // monotonic seconds of the server's last timing snapshot

    // Each report places the stream: it gives the time of position 0. A server that is busy makes its report
    // late, after the latencies it reports were measured, and so places the stream later than it is, never
    // earlier (by 10 to 130 ms as a stream starts on a busy machine). Blocks are placed by the earliest of the
    // reports of the last few seconds, in which a device's clock drifts from ours by a fraction of a millisecond.
    struct Placement
    {
        double reportAt = 0;
        double start = 0;
    };
    std::deque<Placement> placements; // since the sound last began flowing, oldest first
    // A run of frames held for want of a time waits until `settleFrames` more have come after the first fresh
    // report, so that a few reports have placed it: timed back from the first alone, it would begin late and
    // overlap the blocks that follow, and a track that begins with it would come out longer than the time it
    // recorded.
    std::int64_t settleFrames = 0;
    std::optional<std::int64_t> settlingFrom; // where the first fresh report found the held run

    // Frames consumed from the stream so far, holes included: where each block lies relative to the others.
    std::int64_t position = 0;
    // Frames gathered for the next block, from `stagedAt` on; their time is unknown while stagedTime is empty.
    std::vector<float> staged;
    std::int64_t stagedAt = 0;
    std::optional<double> stagedTime;
    std::size_t blockFrames = 0;
    std::chrono::microseconds block {0};
    // The monotonic time just after the last frame consumed, once frames with a known time have come.
    std::optional<double> readUpTo;
    // The monotonic time just after the last block handed on.
    double handedUpTo = -std::numeric_limits<double>::infinity();
    bool closing = false; // a close waits for the sound up to its moment
    bool suspended = false; // the device sleeps, as the server last said
    // Whole blocks whose time is not known yet, oldest first.
    struct Held
    {
        std::vector<float> samples;
        std::int64_t at = 0;
    };
    std::vector<Held> held;
};

namespace {

void endBlock(StreamState& state);
void placeHeldRun(StreamState& state);

void onStreamState(pa_stream* stream, void* userdata)
{
    auto* state = static_cast<StreamState*>(userdata);
    const pa_stream_state_t s = pa_stream_get_state(stream);
    if (s == PA_STREAM_READY)
        state->wasReady = true;
    if (!PA_STREAM_IS_GOOD(s) && state->wasReady && !state->ended) {
        state->ended = true;
        // The sound read before the end is the recording's, up to a block of it gathered so far.
        placeHeldRun(*state);
        if (state->stagedTime)
            endBlock(*state);
        if (state->callbacks.onEnded)
            state->callbacks.onEnded(state->loop->lastError());
    }
    state->loop->signal();
}

double seconds(const timespec& ts) { return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9; }

// The moment the server made the report, on the monotonic clock. The report carries it on the wall clock;
// reading both clocks now carries it over, however long the report waited before this callback ran. A wall
// clock that was set meanwhile would make that age absurd: then the time the report took to arrive, as
// libpulse measured it, stands in for it.
void onTimingReport(pa_stream* stream, void* userdata)
{
    auto* state = static_cast<StreamState*>(userdata);
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (!info)
        return;
    state->timing = info;
    timespec wall {};
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &now);
    double age = seconds(wall) - (double(info->timestamp.tv_sec) + double(info->timestamp.tv_usec) / 1e6);
    if (age < 0 || age > 10)
        age = double(info->transport_usec) / 1e6;
    state->reportAt = seconds(now) - age;
}

void onFreshTiming(pa_stream*, int success, void* userdata)
{
    auto* state = static_cast<StreamState*>(userdata);
    pa_operation_unref(state->freshTiming);
    state->freshTiming = nullptr;
    if (success)
        state->needFreshTiming = false;
}

void onSuspended(pa_stream* stream, void* userdata)
{
    auto* state = static_cast<StreamState*>(userdata);
    state->suspended = pa_stream_is_suspended(stream) > 0;
    if (!state->suspended)
        state->needFreshTiming = true;
    if (state->closing)
        state->loop->signal(); // a sleeping device owes no more sound
}

// The monotonic time of the first unread frame, or nothing while the server's timing is not to be trusted.
// `info` is the stream's timing report as pa_stream_get_timing_info() gives it.
std::optional<double> unreadFrameTime(pa_stream* stream, StreamState& state, const pa_timing_info* info)
{
    if (state.needFreshTiming) {
        if (!state.freshTiming)
            state.freshTiming = pa_stream_update_timing_info(stream, onFreshTiming, &state);
        return std::nullopt;
    }
    if (!info || info->write_index_corrupt || info->read_index_corrupt) {
        state.needFreshTiming = true;
        return std::nullopt;
    }
    const auto usec = [&](int64_t bytes) { return double(pa_bytes_to_usec(uint64_t(std::max<int64_t>(bytes, 0)), &state.spec)); };
    // Where the stream stood in time at the report, relative to its write position.
    const double positionUsec = usec(info->write_index) + double(info->source_usec) - double(info->sink_usec);
    return state.reportAt - (positionUsec - usec(info->read_index)) / 1e6;
}

void handOn(StreamState& state, const std::vector<float>& samples, double time)
{
    if (!state.callbacks.onFrames)
        return;
    Frames frames;
    frames.samples = samples.data();
    frames.frameCount = samples.size() / state.spec.channels;
    frames.sampleRate = int(state.spec.rate);
    frames.channels = int(state.spec.channels);
    frames.time = time;
    state.handedUpTo = time + double(frames.frameCount) / state.spec.rate;
    state.callbacks.onFrames(frames);
}

// The gathered frames end a block: handed on when their time is known, held until it is otherwise.
void endBlock(StreamState& state)
{
    if (state.staged.empty())
        return;
    if (state.stagedTime) {
        handOn(state, state.staged, *state.stagedTime);
        state.staged.clear();
    } else {
        state.held.push_back({ std::move(state.staged), state.stagedAt });
        state.staged = {};
        state.staged.reserve(state.blockFrames * state.spec.channels * 2);
    }
    state.stagedTime.reset();
}

// The first unread frame is at `time`: whatever waited for a time gets it, counted back at the stream's rate.
void timeWaiting(StreamState& state, double time)
{
    const auto at = [&](std::int64_t position) { return time - double(state.position - position) / state.spec.rate; };
    for (const StreamState::Held& block : state.held)
        handOn(state, block.samples, at(block.at));
    state.held.clear();
    if (!state.staged.empty() && !state.stagedTime)
        state.stagedTime = at(state.stagedAt);
}

constexpr double placementWindowSeconds = 5;

// Whether frames wait for a time.
bool holding(const StreamState& state) { return !state.held.empty() || (!state.staged.empty() && !state.stagedTime); }

// The time of the first unread frame as the earliest placement of the window gives it (there is one at least).
double earliestPlacedTime(const StreamState& state)
{
    double start = state.placements.front().start;
    for (const StreamState::Placement& placement : state.placements)
        start = std::min(start, placement.start);
    return start + double(state.position) / state.spec.rate;
}

// The time of the first unread frame, given the time the latest report gives it (nothing while the timing is
// not to be trusted): nothing while frames are held and their run has not settled, else what the earliest
// placement of the window gives.
std::optional<double> placedTime(StreamState& state, std::optional<double> reported)
{
    if (!reported) {
        state.placements.clear();
        state.settlingFrom.reset();
        return std::nullopt;
    }
    auto& placements = state.placements;
    if (placements.empty() || placements.back().reportAt != state.reportAt)
        placements.push_back({ state.reportAt, *reported - double(state.position) / state.spec.rate });
    while (placements.front().reportAt < state.reportAt - placementWindowSeconds)
        placements.pop_front();
    const double time = std::min(*reported, earliestPlacedTime(state));

    if (holding(state)) {
        if (!state.settlingFrom)
            state.settlingFrom = state.position;
        if (state.position - *state.settlingFrom < state.settleFrames)
            return std::nullopt;
        state.settlingFrom.reset();
    }
    return time;
}

// A stream that ends or closes while frames wait for their run to settle places them from the placements there
// are: each is late, never early (by up to about 130 ms on a busy machine), so the earliest puts them where they
// are or that much late, and never before the sound already handed on ends. Without a placement (no fresh report
// came) nothing tells when they were captured: the moment they were read is later by however long the server or
// this thread was held up, seconds on a busy machine, and would put them over the sound after them; they are left
// out.
void placeHeldRun(StreamState& state)
{
    if (!holding(state) || state.placements.empty())
        return;
    const std::int64_t first = state.held.empty() ? state.stagedAt : state.held.front().at;
    const double time = earliestPlacedTime(state);
    const double firstTime = time - double(state.position - first) / state.spec.rate;
    timeWaiting(state, time + std::max(0.0, state.handedUpTo - firstTime));
    state.settlingFrom.reset();
}

// The server hands over whatever its devices produced, sometimes a handful of frames at a time. The
// frames are gathered into blocks of the stream's block length, each stamped with the time of its first
// frame, so that what lies above sees a steady pace of reasonable blocks.
void onStreamRead(pa_stream* stream, size_t readable, void* userdata)
{
    auto* state = static_cast<StreamState*>(userdata);
    const std::size_t frameBytes = pa_frame_size(&state->spec);
    // This runs for each of the hundreds of pieces a second that the server sends, and every libpulse call
    // costs a system call (it checks that the process has not forked): the calls are kept few. The timing
    // report is the stream's own record, which each drop moves on, so it is fetched once for the stream's
    // life; what there is to read comes with the call, so no last peek has to find the stream empty.
    if (!state->timing)
        state->timing = pa_stream_get_timing_info(stream);
    const pa_timing_info* info = state->timing;
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (readable > 0 && pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
        readable -= std::min(readable, bytes);
        // The time is read before the drop, while these frames are still the first unread ones.
        const std::optional<double> time = placedTime(*state, unreadFrameTime(stream, *state, info));
        if (time)
            timeWaiting(*state, *time);
        // A hole ends the block (the writer fills the time left out with silence), and so do frames that
        // follow timed ones but whose own time is unknown: the device may have slept in between.
        if (!data || (time.has_value() != state->stagedTime.has_value() && !state->staged.empty()))
            endBlock(*state);
        if (data) {
            if (state->staged.empty()) {
                state->stagedAt = state->position;
                state->stagedTime = time;
            }
            const auto* samples = static_cast<const float*>(data);
            state->staged.insert(state->staged.end(), samples, samples + (bytes / frameBytes) * state->spec.channels);
            if (state->staged.size() >= state->blockFrames * state->spec.channels)
                endBlock(*state);
        }
        state->position += std::int64_t(bytes / frameBytes);
        state->readUpTo = time ? std::optional(*time + double(bytes / frameBytes) / state->spec.rate) : std::nullopt;
        pa_stream_drop(stream);
    }
    if (state->closing)
        state->loop->signal();
}

// Waits, as a close does, until the stream has delivered up to `upTo`, ends or its device sleeps, or LateSound
// gives up. Frames held for want of a settled time count as delivered once a placement puts them past `upTo`.
void waitForSound(Loop& loop, StreamState& state, double upTo, const LateSound& limits)
{
    const auto delivered = [&] {
        if (state.ended || state.suspended)
            return true;
        if (holding(state))
            return !state.placements.empty() && earliestPlacedTime(state) >= upTo;
        return state.readUpTo && *state.readUpTo >= upTo;
    };
    state.closing = true;
    const double began = monotonicSeconds();
    double lastArrival = began;
    std::int64_t seen = state.position;
    while (!delivered()) {
        // Two blocks at least: sound that gathers in the socket comes a block late.
        const double deadline = lateSoundDeadline(upTo, began, lastArrival, limits, 2 * state.block);
        const double left = deadline - monotonicSeconds();
        if (left <= 0)
            break;
        loop.waitFor([&] { return delivered() || state.position != seen; },
                     std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(left)));
        if (state.position != seen) {
            seen = state.position;
            lastArrival = monotonicSeconds();
        }
    }
    state.closing = false;
}

// A close keeps the sound up to its moment: what is still on its way (in the server's buffers, in the socket
// while the event thread lets it gather, or not yet handed on by a server that a busy machine holds back) is
// waited for, and the part of a block gathered so far is handed on. The wait ends when the stream has delivered
// up to that moment, when it ends or its device sleeps, or when LateSound gives up: it measures the stream's own
// progress, so a stream closed after another that waited long still waits for its own late sound. Sound still
// held for want of a settled time (a stream closed as it starts) is placed as at the stream's end.
void drain(Loop& loop, StreamState& state, double upTo, const LateSound& limits)
{
    if (state.ended)
        return;
    if (pa_stream_get_state(state.stream) == PA_STREAM_READY && pa_stream_is_suspended(state.stream) <= 0)
        waitForSound(loop, state, upTo, limits);
    // The part block is the last: the stream reads nothing more, so the sound that comes on while this thread
    // waits to take the loop back (long on a busy machine) does not follow it as a block of its own.
    if (!state.ended && (state.stagedTime || holding(state)))
        loop.runOnThread([&] {
            placeHeldRun(state);
            if (state.stagedTime)
                endBlock(state);
            pa_stream_set_read_callback(state.stream, nullptr, nullptr);
        });
}

void detachStream(StreamState& state)
{
    if (state.freshTiming) {
        pa_operation_cancel(state.freshTiming);
        pa_operation_unref(state.freshTiming);
        state.freshTiming = nullptr;
    }
    pa_stream_set_read_callback(state.stream, nullptr, nullptr);
    pa_stream_set_state_callback(state.stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(state.stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(state.stream, nullptr, nullptr);
    pa_stream_disconnect(state.stream);
    pa_stream_unref(state.stream);
    state.stream = nullptr;
    state.loop->streamClosed(state.block);
}

} // namespace

RecordStream::RecordStream(std::shared_ptr<Loop> loop, std::unique_ptr<StreamState> state, std::string source)
    : loop_(std::move(loop)), state_(std::move(state)), source_(std::move(source))
{
}

RecordStream::~RecordStream() { close(); }

double lateSoundDeadline(double moment, double began, double lastArrival, const LateSound& limits,
                         std::chrono::microseconds least)
{
    const auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
    const double deadline = std::min(lastArrival + seconds(limits.quiet), moment + seconds(limits.cap));
    return std::max(deadline, began + seconds(least));
}

void RecordStream::close() { closeAt(monotonicSeconds()); }

void RecordStream::closeAt(double moment, const LateSound& limits)
{
    if (!state_)
        return;
    {
        Locked lock(*loop_);
        if (state_->stream) {
            drain(*loop_, *state_, moment, limits);
            detachStream(*state_);
        }
    }
    state_.reset();
}

Context::Context(std::shared_ptr<Loop> loop) : loop_(std::move(loop)) {}

Context::~Context()
{
    if (loop_) {
        Locked lock(*loop_);
        loop_->onEvent = nullptr;
    }
}

std::unique_ptr<Context> Context::connect(const std::string& appName, std::chrono::milliseconds timeout)
{
    auto loop = std::make_shared<Loop>();
    loop->timeoutUsec = pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName.c_str());
    // Shared memory stays allowed. A PulseAudio server that offers it through memfd (its default) then leaves the
    // captured sound in its shared pool and passes its messages through a ring in shared memory: the sound-server
    // thread takes each piece from memory instead of reading it from the socket in two calls, which takes a third
    // off this thread while recording. (A server with memfd turned off offers POSIX shared memory, which libpulse
    // maps and unmaps for every piece: dearer than the socket. PipeWire offers none and keeps to the socket.)
    loop->context = pa_context_new_with_proplist(loop->api(), appName.c_str(), props);
    pa_proplist_free(props);
    if (!loop->context)
        throw Error("cannot create a sound server context");
    pa_context_set_state_callback(loop->context, onContextState, loop.get());
    loop->start();

    {
        Locked lock(*loop);
        // Never start a server ourselves: a desktop's server is started by the session.
        if (pa_context_connect(loop->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            throw Error("cannot connect to the sound server: " + loop->lastError());
        loop->waitFor([&] {
            const auto state = pa_context_get_state(loop->context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!loop->ready()) {
            const auto state = pa_context_get_state(loop->context);
            throw Error("cannot connect to the sound server: "
                        + (PA_CONTEXT_IS_GOOD(state) ? std::string("no answer") : loop->lastError()));
        }
    }
    return std::unique_ptr<Context>(new Context(std::move(loop)));
}

bool Context::isConnected() const
{
    Locked lock(*loop_);
    return loop_->ready();
}

Devices Context::devices()
{
    Locked lock(*loop_);
    requireReady(*loop_);
    ServerDefaults defaults;
    std::vector<SinkEntry> sinks;
    std::vector<SourceEntry> sources;
    loop_->run({ pa_context_get_server_info(loop_->context, onServerInfo, &defaults),
                 pa_context_get_sink_info_list(loop_->context, onSinkInfo, &sinks),
                 pa_context_get_source_info_list(loop_->context, onSourceInfo, &sources) },
               "reading the server's devices");

    loop_->listedSources.clear();
    for (const SourceEntry& source : sources)
        loop_->listedSources[source.name] = source;

    Devices devices;
    for (const SinkEntry& sink : sinks) {
        if (sink.name == defaults.sink) {
            devices.defaultSink = sink.name;
            devices.defaultSinkMonitor = sink.monitor;
        }
    }
    for (const SourceEntry& source : sources) {
        if (!source.isMonitor)
            devices.hasInputSource = true;
        if (source.name == defaults.source) {
            devices.defaultSource = source.name;
            devices.defaultSourceIsMonitor = source.isMonitor;
        }
    }
    return devices;
}

std::unique_ptr<RecordStream> Context::record(const std::string& source, const std::string& streamName,
                                              RecordCallbacks callbacks, std::chrono::milliseconds block)
{
    std::vector<RecordRequest> requests;
    requests.push_back({ source, streamName, std::move(callbacks), block });
    std::vector<RecordOutcome> outcome = record(std::move(requests));
    if (!outcome.front().stream)
        throw Error(outcome.front().error);
    return std::move(outcome.front().stream);
}

std::vector<RecordOutcome> Context::record(std::vector<RecordRequest> requests)
{
    Locked lock(*loop_);
    requireReady(*loop_);
    std::vector<RecordOutcome> outcomes(requests.size());
    // Each stream records in its source's own format, as the last look at the devices found it (each use
    // takes it, so that it is never older than that look) or else as the server tells now, for all at once.
    std::vector<std::vector<SourceEntry>> found(requests.size());
    std::vector<pa_operation*> lookups;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (const auto listed = loop_->listedSources.find(requests[i].source); listed != loop_->listedSources.end()) {
            found[i].push_back(listed->second);
            loop_->listedSources.erase(listed);
        } else {
            lookups.push_back(pa_context_get_source_info_by_name(loop_->context, requests[i].source.c_str(),
                                                                 onSourceInfo, &found[i]));
        }
    }
    if (!lookups.empty())
        loop_->run(lookups, "looking up the inputs");

    std::vector<std::unique_ptr<StreamState>> states(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        RecordRequest& request = requests[i];
        if (found[i].empty()) {
            outcomes[i].error = "no input named " + request.source;
            continue;
        }
        const SourceEntry& entry = found[i].front();
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = entry.spec.rate;
        spec.channels = entry.spec.channels;
        const pa_channel_map* map = entry.map.channels == spec.channels ? &entry.map : nullptr;

        auto state = std::make_unique<StreamState>();
        state->loop = loop_.get();
        state->callbacks = std::move(request.callbacks);
        state->spec = spec;
        state->blockFrames = std::max<std::size_t>(
            1, std::size_t(double(spec.rate) * std::chrono::duration<double>(request.block).count()));
        state->staged.reserve(state->blockFrames * spec.channels * 2);
        state->settleFrames = std::int64_t(double(spec.rate) * std::chrono::duration<double>(request.settle).count());
        state->stream = pa_stream_new(loop_->context, request.streamName.c_str(), &spec, map);
        if (!state->stream) {
            outcomes[i].error = "cannot create a record stream: " + loop_->lastError();
            continue;
        }
        state->block = std::chrono::duration_cast<std::chrono::microseconds>(request.block);
        loop_->streamOpened(state->block);
        pa_stream_set_state_callback(state->stream, onStreamState, state.get());
        pa_stream_set_read_callback(state->stream, onStreamRead, state.get());
        pa_stream_set_latency_update_callback(state->stream, onTimingReport, state.get());
        pa_stream_set_suspended_callback(state->stream, onSuspended, state.get());

        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(
            pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(request.block).count()), &spec));
        // DONT_MOVE: when the device goes away the stream ends instead of being moved to another device,
        // so a microphone never ends up recording a monitor, nor the other way round.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(state->stream, request.source.c_str(), &attr, flags) < 0) {
            outcomes[i].error = "cannot record from " + request.source + ": " + loop_->lastError();
            detachStream(*state);
            continue;
        }
        states[i] = std::move(state);
    }

    const auto settled = [](const std::unique_ptr<StreamState>& state) {
        if (!state)
            return true;
        const auto s = pa_stream_get_state(state->stream);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    };
    loop_->waitFor([&] { return std::all_of(states.begin(), states.end(), settled); });
    for (std::size_t i = 0; i < requests.size(); ++i) {
        std::unique_ptr<StreamState>& state = states[i];
        if (!state)
            continue;
        const auto s = pa_stream_get_state(state->stream);
        if (s != PA_STREAM_READY && !state->wasReady) {
            const std::string why = PA_STREAM_IS_GOOD(s) ? std::string("no answer") : loop_->lastError();
            detachStream(*state);
            outcomes[i].error = "cannot record from " + requests[i].source + ": " + why;
            continue;
        }
        outcomes[i].stream.reset(new RecordStream(loop_, std::move(state), requests[i].source));
    }
    return outcomes;
}

void Context::setEventHandler(std::function<void(const Event&)> handler)
{
    Locked lock(*loop_);
    loop_->onEvent = std::move(handler);
    if (loop_->subscribed || !loop_->onEvent)
        return;
    requireReady(*loop_);
    // Learn the current defaults first, so that a change can be told from the state we started in. Both
    // requests go at once: the server answers in order, so the defaults come before the first event.
    pa_context_set_subscribe_callback(loop_->context, onSubscription, loop_.get());
    loop_->run({ pa_context_get_server_info(loop_->context, onServerInfoKnown, loop_.get()),
                 pa_context_subscribe(loop_->context,
                                      pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK
                                                             | PA_SUBSCRIPTION_MASK_SOURCE),
                                      nullptr, nullptr) },
               "subscribing to device events");
    loop_->subscribed = true;
}

} // namespace pulse
