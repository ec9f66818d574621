#pragma once

#include "engine/encodable_value.h"
#include "platform/subscription.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// What the capture plug-in reports about the two permissions a recording needs.
struct CapturePermissions
{
    // The computer's own audio (what the others in a call say) may be recorded.
    bool system = false;
    // The microphone may be recorded.
    bool mic = false;
    // The sound server answered the plug-in's probe. When it did not (none runs, or it is too busy to answer
    // in time), the two above tell nothing: that is no refusal.
    bool serverAnswered = true;

    // Reads the plug-in's answer: a field is true only when the map holds exactly the boolean true under its
    // key ("system", "mic"); anything else, and an answer that is no map, reads as false. serverAnswered is
    // false only when the map holds exactly false under "server".
    static CapturePermissions fromMap(const EncodableValue& answer);
    // Nothing granted: the answer to every query that fails or goes unanswered by the plug-in.
    static const CapturePermissions none;

    // "CapturePermissions(system: true, mic: false)", with ", server: no answer" when it did not answer; for
    // logs.
    QString toString() const;

    bool operator==(const CapturePermissions&) const = default;
};

// A failure of the capture plug-in as App sees it. The message is fixed English or the plug-in's own text;
// screens show catalogue texts instead, so it reaches only logs.
class CaptureException : public std::exception
{
public:
    CaptureException(QString code, QString message);

    QString code;
    QString message;

    // "CaptureException(start_failed): No microphone."
    QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

// The app-side client of the capture plug-in: static operations over its method channel and its stream of
// input levels. Answers and errors of the plug-in become CapturePermissions and CaptureException; a plug-in
// that is not there (nobody handles the channel, or it does not know the method) gives the neutral answers
// below, or CaptureException "unsupported" where the caller must know.
class Aurivox final
{
public:
    Aurivox() = delete;

    static constexpr const char* methodChannelName = "com.velmora.tessaline/aurivox";
    static constexpr const char* levelChannelName = "com.velmora.tessaline/aurivox/levels";
    static constexpr const char* stateChannelName = "com.velmora.tessaline/aurivox/states";

    // Starts recording into the compressed file at outputPath; answers once the capture runs. Throws
    // CaptureException with the plug-in's code (its message, else "Could not start recording.") or
    // "unsupported".
    static QCoro::Task<> start(QString outputPath);
    // Stops and answers the path of the finished file. Throws CaptureException with the plug-in's code (its
    // message, else "Could not finish the recording."), "stop_failed" when it names no file, or "unsupported".
    static QCoro::Task<QString> stop();
    // Whether a capture runs; false on any error and without a plug-in.
    static QCoro::Task<bool> isRecording();
    // The permissions as they stand, asking the user for nothing; none granted on any error.
    static QCoro::Task<CapturePermissions> permissions();
    // Whether the sound server runs; true when the plug-in cannot tell (no plug-in, an error), so that
    // nobody is sent to start a server that runs.
    static QCoro::Task<bool> isSoundServerRunning();
    // Asks the user for what is missing and answers the permissions then; none granted on any error.
    static QCoro::Task<CapturePermissions> requestPermissions();
    // Opens the desktop's settings where the permissions are changed. A plug-in error throws
    // CaptureException; without a plug-in nothing happens.
    static QCoro::Task<> openPrivacySettings();
    // Mixes the tracks that an interrupted recording left beside outputPath into that file and answers its
    // path. Throws CaptureException with the plug-in's code ("disk_full" when the disk has no room for the mix)
    // and message, or "unsupported".
    static QCoro::Task<QString> recover(QString outputPath);
    // Seconds of sound the capture really delivered into the file at outputPath, which this run's capture
    // stopped; none when it does not know (another run's file, no plug-in, any error).
    static QCoro::Task<std::optional<double>> captured(QString outputPath);
    // Seconds of sound the file at outputPath, which this run's capture stopped, holds, a stretch that only one
    // side delivered included; none when it does not know.
    static QCoro::Task<std::optional<double>> held(QString outputPath);

    // Listens to the input levels (0 to 1, one per audio buffer while a capture runs) for as long as the
    // subscription lives; the plug-in sends them in batches, handed on one by one in their order. All
    // listeners share one stream from the plug-in, opened with the first and closed with the last. A stream
    // failure, or an event that is neither a number nor a list of numbers, goes to onError.
    static Subscription levels(std::function<void(double level)> onLevel,
                               std::function<void(const QString& message)> onError = {});
    // Listens to what becomes of the capture while it records: "paused" (a side is lost), "recording" (every
    // side is back), "stopped" (the capture ended by itself), "disk_full" / "write_failed" (a track could not
    // be written: the capture halted and keeps what it wrote). Shared like the levels.
    static Subscription states(std::function<void(const QString& state)> onState,
                               std::function<void(const QString& message)> onError = {});
};
