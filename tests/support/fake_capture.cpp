#include "support/fake_capture.h"

#include "app/packages/aurivox/aurivox.h"
#include "app/recording/recording_files.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>

namespace test {

void FakeCaptureScript::emitLevel(double level)
{
    const auto listeners = levelListeners_;
    for (const auto& [id, listener] : listeners)
        if (levelListeners_.count(id))
            listener(level);
}

void FakeCaptureScript::emitState(CaptureState state)
{
    const auto listeners = stateListeners_;
    for (const auto& [id, listener] : listeners)
        if (stateListeners_.count(id))
            listener(state);
}

void FakeCaptureScript::interrupt()
{
    recording = false;
    interrupted_ = true;
}

void FakeCaptureScript::writeTracks(const QString& segmentPath)
{
    for (const QString& track : recording_files::trackPaths(segmentPath))
        writeFile(track, 64);
}

void FakeCaptureScript::writeTracksWithoutFrames(const QString& segmentPath)
{
    // The size of the plug-in's track header; its bytes here are zeros, where frames are not.
    for (const QString& track : recording_files::trackPaths(segmentPath)) {
        QFile file(track);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(68, '\0'));
    }
}

bool FakeCaptureScript::tracksHoldFrames(const QString& segmentPath)
{
    for (const QString& track : recording_files::trackPaths(segmentPath)) {
        QFile file(track);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count('\0') != file.size())
            return true;
    }
    return false;
}

void FakeCaptureScript::writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, '\x01'));
}

QCoro::Task<CapturePermission> FakeCapture::hasPermission()
{
    script_->calls << QStringLiteral("hasPermission");
    co_return script_->permission;
}

QCoro::Task<CapturePermission> FakeCapture::remoteAudioReady()
{
    script_->calls << QStringLiteral("remoteAudioReady");
    co_return script_->remoteAudio;
}

QCoro::Task<> FakeCapture::openPrivacySettings()
{
    script_->calls << QStringLiteral("openPrivacySettings");
    co_return;
}

QCoro::Task<> FakeCapture::start(QString path)
{
    script_->calls << QStringLiteral("start ") + path;
    if (script_->holdStarts) {
        const std::shared_ptr<StartGate> gate = script_->gate;
        StartGate* const opened = gate.get();
        co_await qCoro(opened, &StartGate::opened);
    }
    if (!script_->startFailures.empty()) {
        const QString code = script_->startFailures.front();
        script_->startFailures.pop_front();
        if (!code.isEmpty())
            throw CaptureException(code, QStringLiteral("Could not start recording."));
    }
    if (script_->recording || script_->held_)
        throw CaptureException(QStringLiteral("already_recording"), QStringLiteral("A recording is already running."));
    bool records = true;
    if (!script_->recordsAfterStart.empty()) {
        records = script_->recordsAfterStart.front();
        script_->recordsAfterStart.pop_front();
    }
    script_->recording = records;
    script_->held_ = true;
    if (records) {
        script_->currentPath = path;
        if (script_->capturesSound)
            FakeCaptureScript::writeTracks(path);
        else
            FakeCaptureScript::writeTracksWithoutFrames(path);
    }
    co_return;
}

QCoro::Task<bool> FakeCapture::isRecording()
{
    script_->calls << QStringLiteral("isRecording");
    co_return script_->recording;
}

Subscription FakeCapture::levels(std::function<void(double level)> onLevel)
{
    const int id = script_->nextListener_++;
    script_->levelListeners_.emplace(id, std::move(onLevel));
    return Subscription([script = script_, id] { script->levelListeners_.erase(id); });
}

Subscription FakeCapture::states(std::function<void(CaptureState state)> onState)
{
    const int id = script_->nextListener_++;
    script_->stateListeners_.emplace(id, std::move(onState));
    return Subscription([script = script_, id] { script->stateListeners_.erase(id); });
}

QCoro::Task<std::optional<QString>> FakeCapture::stop()
{
    script_->calls << QStringLiteral("stop");
    script_->held_ = false;
    if (!script_->recording && !script_->interrupted_)
        co_return std::nullopt;
    script_->recording = false;
    script_->interrupted_ = false;
    const QString path = script_->currentPath;
    // The mix reads tracks it opened before any wait: a removal meanwhile takes their names, not their frames.
    const bool framesHeld = FakeCaptureScript::tracksHoldFrames(path);
    if (script_->holdStops) {
        const std::shared_ptr<StartGate> gate = script_->stopGate;
        StartGate* const opened = gate.get();
        script_->stopping_ = path;
        co_await qCoro(opened, &StartGate::opened);
        script_->stopping_.clear();
    }
    if (!script_->mixSucceeds || !framesHeld)
        co_return std::nullopt;
    qint64 bytes = script_->defaultSegmentBytes;
    if (!script_->segmentBytes.empty()) {
        bytes = script_->segmentBytes.front();
        script_->segmentBytes.pop_front();
    }
    FakeCaptureScript::writeFile(path, bytes);
    if (!script_->segmentSeconds.empty()) {
        script_->captured_[path] = script_->segmentSeconds.front();
        script_->segmentSeconds.pop_front();
    }
    for (const QString& track : recording_files::trackPaths(path))
        QFile::remove(track);
    co_return path;
}

QCoro::Task<> FakeCapture::resume()
{
    script_->calls << QStringLiteral("resume");
    throw UnsupportedOperation("this capture cannot pause");
    co_return;
}

QCoro::Task<QString> FakeCapture::recover(QString outputPath)
{
    script_->calls << QStringLiteral("recover ") + outputPath;
    if (outputPath == script_->stopping_)
        throw CaptureException(QStringLiteral("already_recording"), QStringLiteral("A recording is already running."));
    if (!FakeCaptureScript::tracksHoldFrames(outputPath))
        throw CaptureException(QStringLiteral("not_recording"), QStringLiteral("Not currently recording."));
    if (script_->holdRecovers) {
        const std::shared_ptr<StartGate> gate = script_->recoverGate;
        StartGate* const opened = gate.get();
        co_await qCoro(opened, &StartGate::opened);
    }
    if (!script_->recoverSucceeds)
        throw CaptureException(script_->recoverFailure, QStringLiteral("The mix failed."));
    FakeCaptureScript::writeFile(outputPath, script_->defaultSegmentBytes);
    for (const QString& track : recording_files::trackPaths(outputPath))
        QFile::remove(track);
    co_return outputPath;
}

QCoro::Task<std::optional<double>> FakeCapture::capturedSeconds(QString path)
{
    script_->calls << QStringLiteral("capturedSeconds ") + path;
    const auto found = script_->captured_.find(path);
    if (found == script_->captured_.end())
        co_return std::nullopt;
    co_return found->second;
}

void FakeCapture::dispose()
{
    script_->calls << QStringLiteral("dispose");
}

FakeCaptureInstaller::FakeCaptureInstaller() : script_(std::make_shared<FakeCaptureScript>())
{
    MeetingCapture::setFactory([script = script_] { return std::make_unique<FakeCapture>(script); });
}

FakeCaptureInstaller::~FakeCaptureInstaller()
{
    MeetingCapture::setFactory({});
}

} // namespace test
