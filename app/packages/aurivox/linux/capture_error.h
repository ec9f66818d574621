#pragma once

#include <QString>

#include <exception>

// The capture plug-in's own failure. Thrown like any other failure; its what() is the description that
// the channel handler puts into the message of start_failed or stop_failed.
class CaptureError final : public std::exception
{
public:
    enum Kind {
        noDisplay,           // nothing to attach the computer's audio capture to
        micPermissionDenied, // the microphone may not be recorded
        notRecording,        // nothing was recorded, or nothing to stop
    };

    CaptureError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    QString localizedDescription() const { return QString::fromUtf8(what()); }

    friend bool operator==(const CaptureError& a, const CaptureError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};
