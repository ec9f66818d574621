#pragma once

#include "platform/subscription.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// What a capture may report about itself while it records.
enum class CaptureState
{
    recording,
    paused,
    stopped,
    // The capture stopped writing because the disk is full; what it wrote is kept, and a stop saves it.
    diskFull,
    // The same for any other failure to write.
    writeFailed,
};

// What a capture learnt when it asked for a permission. The sound server holds the devices a permission stands
// for: a server that does not answer (none runs, or it is too busy to answer in time) refuses nothing.
enum class CapturePermission
{
    granted,
    missing,
    serverNotAnswering,
};

// An operation that this capture cannot do at all.
class UnsupportedOperation : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The capture as the recording screen sees it, from its opening to its closing. Screens never talk to the
// capture plug-in themselves; they hold one of these.
class MeetingCapture
{
public:
    using Factory = std::function<std::unique_ptr<MeetingCapture>()>;

    virtual ~MeetingCapture() = default;

    // The capture of this platform, or what a test installed.
    static std::unique_ptr<MeetingCapture> create();
    // Replaces what create() makes (tests); an empty factory restores the platform's capture.
    static void setFactory(Factory factory);

    // May a recording start? Asks the user for missing permissions first. Never fails.
    virtual QCoro::Task<CapturePermission> hasPermission() = 0;
    // Will the computer's own audio be in the recording (not only the microphone)? Never fails.
    virtual QCoro::Task<CapturePermission> remoteAudioReady() = 0;
    // Opens the desktop's settings where the permissions are changed.
    virtual QCoro::Task<> openPrivacySettings() = 0;

    // Starts recording into the compressed file at path; answers once the capture runs. Throws
    // CaptureException.
    virtual QCoro::Task<> start(QString path) = 0;
    // Whether a capture runs now. Never fails.
    virtual QCoro::Task<bool> isRecording() = 0;
    // Input levels from 0 to 1 while the subscription lives.
    virtual Subscription levels(std::function<void(double level)> onLevel) = 0;
    // States the capture reports while the subscription lives.
    virtual Subscription states(std::function<void(CaptureState state)> onState) = 0;
    // Stops and answers the finished file, or none when the capture produced none. Failures of the
    // capture itself become none; nothing else is caught.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Resumes a paused capture.
    virtual QCoro::Task<> resume() = 0;
    // Seconds of sound the capture really delivered into a file it stopped (a muted or silent stretch
    // counts, a stretch it never received does not); none when it cannot tell. Never fails.
    virtual QCoro::Task<std::optional<double>> capturedSeconds(QString path);
    // Seconds of sound a file it stopped holds, a stretch in which only one side delivered included; none
    // when it cannot tell. Never fails.
    virtual QCoro::Task<std::optional<double>> heldSeconds(QString path);
    // Mixes the tracks left beside outputPath by a capture that never finished into that file; answers its
    // path. Throws CaptureException.
    virtual QCoro::Task<QString> recover(QString outputPath) = 0;
    // Releases what the capture holds; it is not used afterwards.
    virtual void dispose() {}
};

// The capture through this system's capture plug-in.
class LinuxCapture final : public MeetingCapture
{
public:
    // Granted when both permissions stand; otherwise asks the plug-in to request them and answers whether the
    // microphone may be recorded: without the computer's audio a recording of the room still works.
    // A question that the sound server did not answer in time is asked once more when the server answers
    // whether it runs (it was busy, or still starting); serverNotAnswering when it does not.
    QCoro::Task<CapturePermission> hasPermission() override;
    // The same for the computer's audio, asking nobody.
    QCoro::Task<CapturePermission> remoteAudioReady() override;
    QCoro::Task<> openPrivacySettings() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<bool> isRecording() override;
    Subscription levels(std::function<void(double level)> onLevel) override;
    // paused when the plug-in has lost a side (the microphone or the computer's audio) and is getting it
    // back, recording when every side is back, stopped when the capture ended by itself; diskFull or
    // writeFailed when a track could not be written and the capture halted.
    Subscription states(std::function<void(CaptureState state)> onState) override;
    QCoro::Task<std::optional<QString>> stop() override;
    // The plug-in cannot pause, so nothing can resume: always throws UnsupportedOperation.
    QCoro::Task<> resume() override;
    QCoro::Task<std::optional<double>> capturedSeconds(QString path) override;
    QCoro::Task<std::optional<double>> heldSeconds(QString path) override;
    QCoro::Task<QString> recover(QString outputPath) override;
};
