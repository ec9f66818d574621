#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

class QWidget;

namespace frame_in_flight {

// Whether the X server has taken everything the program sent it until now, the last frame included, found out
// without waiting for it: a request whose answer the server gives only after it has handled what came before,
// looked for on later turns of the event loop.
class FramesTakenProbe final
{
public:
    FramesTakenProbe() = default;
    ~FramesTakenProbe();
    FramesTakenProbe(const FramesTakenProbe&) = delete;
    FramesTakenProbe& operator=(const FramesTakenProbe&) = delete;

    // Sends the request; false where the program has no X connection (another window system, offscreen).
    bool start();
    // True once the server's answer has come, or the connection failed; never waits.
    bool taken();

private:
    void* connection_ = nullptr;
    std::uint32_t sequence_ = 0;
    bool sent_ = false;
    bool answered_ = false;
};

// Holds the paints of a window until release() or its limit; the window is then painted once, with everything
// that changed meanwhile. Goes with the window.
class PaintHold final : public QObject
{
    Q_OBJECT

public:
    PaintHold(QWidget* window, std::chrono::milliseconds limit);
    ~PaintHold() override;

    void release();

private:
    QPointer<QWidget> window_;
    QTimer limit_;
};

// Right after a window's first frame, the next paint of the same place would wait for the X server to have taken
// that frame (the frame's pixels are shared with the server until then), and a server that waits for a processor
// holds the window's thread that long. The window's paints are held instead until the server has answered,
// looked for every `poll`, and for `limit` at most; everything else goes on meanwhile. Nothing is held where the
// program has no X connection.
void holdPaints(QWidget* window, std::chrono::milliseconds poll = std::chrono::milliseconds(2),
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

} // namespace frame_in_flight
