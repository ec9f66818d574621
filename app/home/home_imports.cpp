#include "app/home/home_imports.h"

#include "app/backend/api.h"
#include "app/home/home_host.h"
#include "app/common/screen_factory.h"
#include "app/home/pending_imports.h"
#include "app/recording/processing_options.h"
#include "app/home/share_intake.h"
#include "platform/async.h"
#include "platform/file_dialog.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

namespace {

// "Uploading 2 of 3…" stays while that file goes out.
constexpr int kUploadingMessageMs = 300'000;

} // namespace

HomeImports::HomeImports(HomeHost& host, QObject* parent) : QObject(parent), host_(host) {}

bool HomeImports::homeShown() const
{
    return host_.homeShown();
}

bool HomeImports::mayStartRun() const
{
    return homeShown() && !running_ && !host_.recordingActive();
}

void HomeImports::setImporting(bool importing)
{
    importing_ = importing;
    importProgress_.reset();
    emit changed();
}

void HomeImports::showMessage(const QString& text, int durationMs)
{
    if (homeShown())
        host_.showMessage(text, durationMs);
}

void HomeImports::hideMessage()
{
    if (homeShown())
        host_.hideMessage();
}

QCoro::Task<> HomeImports::importAudio()
{
    QPointer self(this);
    if (!homeShown())
        co_return;
    QStringList chosen;
    bool unavailable = false;
    try {
        const QString title = host_.l10n()->importARecording();
        const QString patterns = share_intake::fileDialogPatterns();
        chosen = co_await host_.screen().chooseFiles(title, patterns);
    } catch (const FileDialogUnavailable&) {
        unavailable = true;
    }
    if (!self)
        co_return;
    if (unavailable) {
        showMessage(host_.l10n()->couldNotOpenFilePicker());
        co_return;
    }
    if (chosen.isEmpty() || !homeShown())
        co_return;
    co_await importPaths(chosen);
}

QCoro::Task<> HomeImports::importPaths(QStringList paths)
{
    QPointer self(this);
    // A run is under way from its question on, before importing() says so: files wanted meanwhile wait for
    // the next run, or two runs would each store their own files over the other's.
    if (running_) {
        sharedQueue_ << paths;
        co_return;
    }
    running_ = true;
    try {
        co_await runOnce(paths);
    } catch (...) {
        if (self)
            running_ = false;
        throw;
    }
    if (!self)
        co_return;
    running_ = false;
    if (!sharedQueue_.isEmpty())
        co_await drainSharedQueue();
}

QCoro::Task<> HomeImports::runOnce(QStringList paths)
{
    QPointer self(this);
    Api& api = Api::instance();
    try {
        co_await api.init();
    } catch (...) {
        // Without an identity the uploads fail one by one and the end message says so.
    }
    if (!self || !homeShown())
        co_return;
    const auto l10n = host_.l10n();
    const ProcessingOptions options = co_await host_.screen().askProcessingOptions(l10n);
    if (!self || !homeShown())
        co_return;

    setImporting(true);
    const qsizetype n = paths.size();
    QString lastImported;
    int failed = 0;
    for (const QString& path : paths)
        leftWaiting_.removeAll(path);
    try {
        for (qsizetype i = 0; i < n; ++i) {
            // A run cut off here is taken up at the next start from this file on, and with what the last run
            // left that still waits for a run of its own.
            pending_imports::savePendingImports(paths.mid(i) + leftWaiting_);
            if (n > 1) {
                hideMessage();
                showMessage(host_.l10n()->uploadingNofM(int(i + 1), int(n)), kUploadingMessageMs);
            }
            // A named routine: g++ 12 destroys a lambda written inside a co_await's arguments twice.
            const Api::Progress progress = [self](qint64 sent, qint64 total) {
                if (self && total > 0) {
                    self->importProgress_ = double(sent) / double(total);
                    emit self->changed();
                }
            };
            try {
                const QString path = paths[i];
                lastImported = co_await api.uploadMeeting(path, progress, options.language, options.tier);
            } catch (...) {
                ++failed;
            }
            if (!self)
                co_return;
            importProgress_.reset();
            emit changed();
        }
        pending_imports::savePendingImports(leftWaiting_);
    } catch (...) {
        if (self)
            setImporting(false);
        throw;
    }

    setImporting(false);
    hideMessage();
    co_await host_.silentLoad();
    if (!self)
        co_return;
    if (homeShown()) {
        const auto l10n = host_.l10n();
        if (n == 1 && failed == 0) {
            host_.showOnTop(screens().detail(lastImported));
        } else if (n == 1) {
            showMessage(l10n->importFailed());
        } else if (failed == 0) {
            showMessage(l10n->importedAll(int(n)));
        } else {
            showMessage(l10n->importPartial(int(n) - failed, int(n), failed));
        }
    }
}

QCoro::Task<> HomeImports::onSharedFiles()
{
    QPointer self(this);
    const std::optional<QStringList> shared = co_await share_intake::takeShared(messenger_);
    if (!self || !shared || shared->isEmpty() || !homeShown())
        co_return;
    sharedQueue_ << *shared;
    if (!mayStartRun())
        co_return;
    host_.screen().closeAboveHome();
    co_await drainSharedQueue();
}

QCoro::Task<> HomeImports::resumePendingImports()
{
    const QStringList pending = pending_imports::takePendingImports();
    if (pending.isEmpty())
        co_return;
    // Those whose files are still there stay stored until a run takes them up: until then a recording or the
    // run's question may hold them, and the app may end meanwhile.
    pending_imports::savePendingImports(pending);
    leftWaiting_ << pending;
    if (!homeShown())
        co_return;
    showMessage(host_.l10n()->finishingUploads(int(pending.size())));
    sharedQueue_ << pending;
    if (!importing_)
        co_await drainSharedQueue();
}

QCoro::Task<> HomeImports::drainSharedQueue()
{
    QPointer self(this);
    while (self && !sharedQueue_.isEmpty() && mayStartRun()) {
        const QStringList batch = std::exchange(sharedQueue_, {});
        co_await importPaths(batch);
    }
}

void HomeImports::listenForSharedFiles(BinaryMessenger* messenger)
{
    if (messenger)
        messenger_ = messenger;
    QPointer self(this);
    share_intake::listen(
        [self] {
            if (self)
                detach(self->onSharedFiles());
        },
        messenger_);
}
