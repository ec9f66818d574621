#pragma once

#include "app/capture/meeting_capture.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace test {

// Holds starts back until the test lets them go.
class StartGate final : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// What a fake capture does, set by the test, and what it saw. Shared by every capture that
// FakeCaptureInstaller makes, so the test keeps it while the screen owns the capture.
struct FakeCaptureScript
{
    // ---- answers ----
    CapturePermission permission = CapturePermission::granted;  // hasPermission
    CapturePermission remoteAudio = CapturePermission::granted; // remoteAudioReady
    // The failure code of each coming start, in order ("" for a start that succeeds); once used up, starts
    // succeed.
    std::deque<QString> startFailures;
    // What isRecording answers after each coming successful start, in order; once used up, true. A start that got
    // through holds the capture until a stop, recording or not, as the plug-in's does: the next start is refused
    // until then.
    std::deque<bool> recordsAfterStart;
    // Bytes written into each stopped segment file, in order; once used up, defaultSegmentBytes.
    std::deque<qint64> segmentBytes;
    qint64 defaultSegmentBytes = 16000; // 4 s at 32 kbit/s
    // Seconds of sound each stopped segment really captured, in order; once used up, the capture cannot
    // tell (capturedSeconds answers none).
    std::deque<double> segmentSeconds;
    // false: the mix at stop fails; the segment file stays missing and its tracks stay behind.
    bool mixSucceeds = true;
    // false: recover fails with recoverFailure.
    bool recoverSucceeds = true;
    QString recoverFailure = QStringLiteral("recover_failed"); // "disk_full": the mix found no room on the disk
    // false: the coming starts capture no frame (no sound came, or the disk was full from the first write): their
    // tracks are a header alone, so a stop mixes nothing and leaves them, and recover answers not_recording.
    bool capturesSound = true;
    // true: each start waits until releaseStarts(), as a capture that takes its time to start.
    bool holdStarts = false;
    void releaseStarts() { emit gate->opened(); }
    std::shared_ptr<StartGate> gate = std::make_shared<StartGate>();
    // true: each stop of a running capture waits before its mix until releaseStops(), as the plug-in's stop of a
    // long segment does. Meanwhile another stop answers that nothing records and a recovery of that segment is
    // refused as a recording that runs, as the plug-in's are.
    bool holdStops = false;
    void releaseStops() { emit stopGate->opened(); }
    std::shared_ptr<StartGate> stopGate = std::make_shared<StartGate>();
    // true: each recover waits before its mix until releaseRecovers(), as the plug-in's mix of a long segment does.
    bool holdRecovers = false;
    void releaseRecovers() { emit recoverGate->opened(); }
    std::shared_ptr<StartGate> recoverGate = std::make_shared<StartGate>();

    // ---- what happened ----
    QStringList calls; // "hasPermission", "start <path>", "stop", "resume", "openPrivacySettings", ...
    QString currentPath;
    bool recording = false;

    // The system stops the capture while the app is away: it no longer records, but its stop still writes
    // the segment file.
    void interrupt();

    // ---- driving the streams ----
    void emitLevel(double level);
    void emitState(CaptureState state);
    int levelListeners() const { return int(levelListeners_.size()); }
    int stateListeners() const { return int(stateListeners_.size()); }

    // Writes a track pair beside a segment, as the plug-in does while it records.
    static void writeTracks(const QString& segmentPath);
    // Writes a track pair that holds a header and no frame, as the plug-in leaves when no sound reached it.
    static void writeTracksWithoutFrames(const QString& segmentPath);
    // Whether the tracks beside a segment hold a frame.
    static bool tracksHoldFrames(const QString& segmentPath);
    // Writes bytes into a file, as the plug-in's mix does.
    static void writeFile(const QString& path, qint64 bytes);

private:
    friend class FakeCapture;
    bool interrupted_ = false;
    bool held_ = false; // a start got through, and no stop came since
    QString stopping_;  // the segment a held stop is about to mix
    std::map<QString, double> captured_;
    int nextListener_ = 1;
    std::map<int, std::function<void(double)>> levelListeners_;
    std::map<int, std::function<void(CaptureState)>> stateListeners_;
};

// A capture that plays the plug-in from a script: it writes the tracks on start and the segment file on stop,
// so the files on disk look as they would after a real recording.
class FakeCapture final : public MeetingCapture
{
public:
    explicit FakeCapture(std::shared_ptr<FakeCaptureScript> script) : script_(std::move(script)) {}

    QCoro::Task<CapturePermission> hasPermission() override;
    QCoro::Task<CapturePermission> remoteAudioReady() override;
    QCoro::Task<> openPrivacySettings() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<bool> isRecording() override;
    Subscription levels(std::function<void(double level)> onLevel) override;
    Subscription states(std::function<void(CaptureState state)> onState) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> resume() override;
    QCoro::Task<QString> recover(QString outputPath) override;
    QCoro::Task<std::optional<double>> capturedSeconds(QString path) override;
    void dispose() override;

private:
    std::shared_ptr<FakeCaptureScript> script_;
};

// Makes MeetingCapture::create() answer fake captures over one script while it lives.
class FakeCaptureInstaller
{
public:
    FakeCaptureInstaller();
    ~FakeCaptureInstaller();
    FakeCaptureScript& script() { return *script_; }
    std::shared_ptr<FakeCaptureScript> shared() { return script_; }

private:
    std::shared_ptr<FakeCaptureScript> script_;
};

} // namespace test
