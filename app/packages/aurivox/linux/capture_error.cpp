/*
 * Turns a failure's kind into fixed text that stays valid after the exception is gone.
 */
#include "app/packages/aurivox/linux/capture_error.h"

const char* CaptureError::what() const noexcept
{
    switch (kind_) {
    case noDisplay:
        return "No display available to attach the audio capture to.";
    case micPermissionDenied:
        return "Microphone permission was not granted.";
    case notRecording:
        // Shares the final return with any value outside the enum.
        break;
    }
    return "Not currently recording.";
}
