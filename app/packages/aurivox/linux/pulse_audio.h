#pragma once

// A thin layer over the sound server (PulseAudio, or PipeWire through its PulseAudio server): a connection
// with its own event thread, the default devices, record streams that deliver float frames stamped on the
// monotonic clock, and the server's device events. Nothing above this file calls libpulse.
//
// Threading rules
// - A Context runs one thread of its own, the sound-server thread (our own main loop for libpulse). It holds one
//   lock, the loop lock, while it runs any libpulse work and while it runs our callbacks.
// - Every public function of Context and RecordStream is called from some other thread, never from inside a
//   callback of this layer, and with no lock held that a callback of this layer might also take. Functions
//   marked "blocks" wait for the server, at most for the context's timeout, and then fail with pulse::Error.
// - Callbacks (frames, stream ended, server events) run on the sound-server thread with the loop lock held.
//   They must return quickly: no file work, no waiting, no calls back into this layer. They may take a
//   short lock of their own and hand work to another thread.
// - When RecordStream::close() (or its destructor) returns, none of that stream's callbacks is running and
//   none will run again. When Context::setEventHandler() returns, the previous handler is not running and
//   will not run again. A Context lives until its last stream is gone.

#include "app/packages/aurivox/linux/late_sound.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pulse {

// A failure of the server or of the connection; what() is a readable description.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Seconds on CLOCK_MONOTONIC, the time line every captured buffer is placed on.
double monotonicSeconds();

// A block of captured sound as the stream delivers it: interleaved 32-bit float frames in the source's own
// rate and channel count. `time` is the monotonic time of the first frame: the moment of reading minus the
// stream's latency (for a sink's monitor, the moment the sound leaves the speakers).
struct Frames
{
    const float* samples = nullptr;
    std::size_t frameCount = 0;
    int sampleRate = 0;
    int channels = 0;
    double time = 0;
};

// The socket of the server on this computer that a connection would go to (the server named in PULSE_SERVER,
// else the session's own), where a server that went away appears again when it comes back; empty when the
// connection would go elsewhere (over the network).
std::string localServerSocket();

// The devices the server would use right now.
struct Devices
{
    std::string defaultSink;          // empty when the server has no default output
    std::string defaultSinkMonitor;   // the source that carries everything the default sink plays; empty when none
    std::string defaultSource;        // empty when the server has no default input
    bool defaultSourceIsMonitor = false; // the default input is some sink's monitor, not a microphone
    bool hasInputSource = false;      // some source that is not a monitor exists
};

// What the server told us about its devices, after connecting.
struct Event
{
    enum class Kind {
        DefaultSinkChanged,   // name: the new default sink (empty: none)
        DefaultSourceChanged, // name: the new default source (empty: none)
        SinkRemoved,          // index: the removed sink
        SourceRemoved,        // index: the removed source
        ConnectionLost,       // the server went away; every stream of this context has ended
    };
    Kind kind;
    std::string name;
    std::uint32_t index = 0;
};

struct RecordCallbacks
{
    // Each block as it is read. Runs on the sound-server thread (see the threading rules).
    std::function<void(const Frames&)> onFrames;
    // Once, when the server ends the stream (its device went away, the connection broke). The text says why.
    std::function<void(const std::string& reason)> onEnded;
};

// One stream to record, for Context::record().
struct RecordRequest
{
    std::string source;
    std::string streamName;
    RecordCallbacks callbacks;
    std::chrono::milliseconds block{50};
    // How much sound, held as the stream starts for want of a time, waits after the server's first fresh timing
    // report so that a few more reports place it. Long enough for libpulse's own timing updates, which come 10,
    // 20, 40 and 80 ms apart as a stream starts, to bring in a few reports; short enough that a recording's first
    // sound reaches its level meter at once.
    std::chrono::milliseconds settle{150};
};

class Loop;
class StreamState;
class RecordStream;

// What came of one RecordRequest: its stream, or why it did not start.
struct RecordOutcome
{
    std::unique_ptr<RecordStream> stream;
    std::string error;
};

// One record stream. Closing it stops delivery for good.
class RecordStream
{
public:
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // The name of the source it records.
    const std::string& source() const { return source_; }
    // Hands on the sound up to this moment (it waits for what is still on its way, as LateSound tells;
    // blocks), then disconnects; afterwards no callback of this stream runs. Safe to call twice.
    void close();
    // The same, with the sound up to `moment` (monotonic seconds, as Frames::time), which may have passed:
    // several streams closed one after another keep the sound up to the same moment, each waiting for its own.
    void closeAt(double moment, const LateSound& limits = {});

private:
    friend class Context;
    RecordStream(std::shared_ptr<Loop> loop, std::unique_ptr<StreamState> state, std::string source);

    std::shared_ptr<Loop> loop_;
    std::unique_ptr<StreamState> state_;
    std::string source_;
};

// One connection to the sound server, with its event thread.
class Context
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    // Connects (never starts a server of its own). Blocks; throws pulse::Error when no server answers.
    static std::unique_ptr<Context> connect(const std::string& appName,
                                            std::chrono::milliseconds timeout = kDefaultTimeout);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // False once the server has gone away.
    bool isConnected() const;

    // The current devices. A stream started right after takes its source's format from this look. Blocks;
    // throws pulse::Error.
    Devices devices();

    // Records the named source as 32-bit float in its own rate and channel count, in blocks of at least
    // `block` of sound (shorter only where the server leaves a gap, and the last at a close). The stream
    // stays on that source: when the source goes away the stream ends (onEnded) rather than follow the
    // server to another device. Blocks until the stream runs; throws pulse::Error.
    std::unique_ptr<RecordStream> record(const std::string& source, const std::string& streamName,
                                         RecordCallbacks callbacks,
                                         std::chrono::milliseconds block = std::chrono::milliseconds(50));
    // The same for several streams, started together: their questions go to the server at once, and so do
    // their connections, so that they wait for one exchange with a busy server rather than one each. Each
    // comes out started or with its reason. Blocks; throws pulse::Error when the connection fails.
    std::vector<RecordOutcome> record(std::vector<RecordRequest> requests);

    // Receives the server's device events from now on (an empty function stops them). Blocks while it
    // subscribes the first time; throws pulse::Error.
    void setEventHandler(std::function<void(const Event&)> handler);

private:
    explicit Context(std::shared_ptr<Loop> loop);
    std::shared_ptr<Loop> loop_;
};

} // namespace pulse
