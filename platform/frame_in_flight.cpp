#include "platform/frame_in_flight.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace frame_in_flight {

FramesTakenProbe::~FramesTakenProbe()
{
    // An answer nobody will look for is not kept by the connection.
    if (sent_ && !answered_)
        xcb_discard_reply(static_cast<xcb_connection_t*>(connection_), sequence_);
}

bool FramesTakenProbe::start()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    // The cheapest request with an answer: the server answers it after everything sent before it.
    connection_ = connection;
    sequence_ = xcb_get_input_focus(connection).sequence;
    xcb_flush(connection);
    sent_ = true;
    return true;
}

bool FramesTakenProbe::taken()
{
    if (!sent_ || answered_)
        return true;
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what has come without waiting; a broken connection answers at once.
    if (xcb_poll_for_reply(connection, sequence_, &reply, &error) == 0)
        return false;
    std::free(reply);
    std::free(error);
    answered_ = true;
    return true;
}

PaintHold::PaintHold(QWidget* window, std::chrono::milliseconds limit) : QObject(window), window_(window)
{
    window->setUpdatesEnabled(false);
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&limit_, &QTimer::timeout, this, &PaintHold::release);
    limit_.start();
}

// A hold that goes with its window leaves it as it is: the window is going too.
PaintHold::~PaintHold() = default;

void PaintHold::release()
{
    limit_.stop();
    // Updates turned on again paint the whole window once.
    if (window_ && !window_->updatesEnabled())
        window_->setUpdatesEnabled(true);
    window_ = nullptr;
    deleteLater();
}

void holdPaints(QWidget* window, std::chrono::milliseconds poll, std::chrono::milliseconds limit)
{
    // A window whose paints someone else holds is left to them.
    if (!window || !window->updatesEnabled())
        return;
    auto probe = std::make_shared<FramesTakenProbe>();
    if (!probe->start())
        return;
    auto* hold = new PaintHold(window, limit);
    auto* looks = new QTimer(hold);
    looks->setInterval(poll);
    QObject::connect(looks, &QTimer::timeout, hold, [hold, looks, probe] {
        if (!probe->taken())
            return;
        looks->stop();
        hold->release();
    });
    looks->start();
}

} // namespace frame_in_flight
