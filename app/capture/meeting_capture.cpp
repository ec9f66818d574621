#include "app/capture/meeting_capture.h"

#include "app/packages/aurivox/aurivox.h"

#include <QDebug>

namespace {

MeetingCapture::Factory& factory()
{
    static MeetingCapture::Factory installed;
    return installed;
}

// Asks the plug-in, and asks once more when the sound server did not answer in time but answers whether it
// runs: a busy server, or one still starting, is slow, not gone.
QCoro::Task<CapturePermissions> askTheServer(QCoro::Task<CapturePermissions> (*ask)())
{
    const CapturePermissions first = co_await ask();
    if (first.serverAnswered)
        co_return first;
    const bool running = co_await Aurivox::isSoundServerRunning();
    if (!running)
        co_return first;
    co_return co_await ask();
}

CapturePermission permissionOf(const CapturePermissions& answer, bool CapturePermissions::*side)
{
    if (!answer.serverAnswered)
        return CapturePermission::serverNotAnswering;
    return answer.*side ? CapturePermission::granted : CapturePermission::missing;
}

} // namespace

std::unique_ptr<MeetingCapture> MeetingCapture::create()
{
    if (const Factory& installed = factory())
        return installed();
    return std::make_unique<LinuxCapture>();
}

void MeetingCapture::setFactory(Factory f)
{
    factory() = std::move(f);
}

QCoro::Task<CapturePermission> LinuxCapture::hasPermission()
{
    const CapturePermissions now = co_await Aurivox::permissions();
    if (now.serverAnswered && now.system && now.mic)
        co_return CapturePermission::granted;
    const CapturePermissions asked = co_await askTheServer(&Aurivox::requestPermissions);
    co_return permissionOf(asked, &CapturePermissions::mic);
}

QCoro::Task<CapturePermission> LinuxCapture::remoteAudioReady()
{
    const CapturePermissions now = co_await askTheServer(&Aurivox::permissions);
    co_return permissionOf(now, &CapturePermissions::system);
}

QCoro::Task<> LinuxCapture::openPrivacySettings()
{
    co_await Aurivox::openPrivacySettings();
}

QCoro::Task<> LinuxCapture::start(QString path)
{
    co_await Aurivox::start(std::move(path));
}

QCoro::Task<bool> LinuxCapture::isRecording()
{
    co_return co_await Aurivox::isRecording();
}

Subscription LinuxCapture::levels(std::function<void(double level)> onLevel)
{
    // A broken level stream only stills the level display; the recording goes on.
    return Aurivox::levels(std::move(onLevel), [](const QString&) {});
}

Subscription LinuxCapture::states(std::function<void(CaptureState state)> onState)
{
    // A broken state stream leaves the screen to its own checks; other names are not ours to act on.
    return Aurivox::states(
        [onState = std::move(onState)](const QString& name) {
            if (name == QLatin1String("recording"))
                onState(CaptureState::recording);
            else if (name == QLatin1String("paused"))
                onState(CaptureState::paused);
            else if (name == QLatin1String("stopped"))
                onState(CaptureState::stopped);
            else if (name == QLatin1String("disk_full"))
                onState(CaptureState::diskFull);
            else if (name == QLatin1String("write_failed"))
                onState(CaptureState::writeFailed);
        },
        [](const QString&) {});
}

QCoro::Task<std::optional<QString>> LinuxCapture::stop()
{
    try {
        co_return co_await Aurivox::stop();
    } catch (const CaptureException& e) {
        qWarning().noquote() << "[Tessaline]" << e.toString();
        co_return std::nullopt;
    }
}

QCoro::Task<> LinuxCapture::resume()
{
    throw UnsupportedOperation("Linux capture cannot pause");
    co_return;
}

QCoro::Task<std::optional<double>> MeetingCapture::capturedSeconds(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<double>> LinuxCapture::capturedSeconds(QString path)
{
    co_return co_await Aurivox::captured(std::move(path));
}

QCoro::Task<std::optional<double>> MeetingCapture::heldSeconds(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<double>> LinuxCapture::heldSeconds(QString path)
{
    co_return co_await Aurivox::held(std::move(path));
}

QCoro::Task<QString> LinuxCapture::recover(QString outputPath)
{
    co_return co_await Aurivox::recover(std::move(outputPath));
}
