#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

class BinaryMessenger;
class HomeHost;

// Audio and video files recorded elsewhere, uploaded from the home screen: chosen in the file dialog, shared
// into the app, or left unfinished by the previous run. One import run at a time uploads its files one after
// another with one choice of processing options, keeps the files still to do on disk while it runs, and ends
// with one message. Files that arrive during a run wait in the shared queue for the next run.
//
// Owned by the home screen. While a recording screen is open, shared and pending files wait in the queue too:
// closing the screens above home would close the recording screen while it records. The queue is worked off
// when the recording screen has closed (drainSharedQueue) or with the next files that arrive.
class HomeImports final : public QObject
{
    Q_OBJECT
public:
    explicit HomeImports(HomeHost& host, QObject* parent = nullptr);

    bool importing() const { return importing_; }
    // The part of the current file sent; none before its first progress report and between files.
    std::optional<double> importProgress() const { return importProgress_; }
    const QStringList& sharedQueue() const { return sharedQueue_; }

    // The import button: the file dialog, then an import run of the chosen files.
    QCoro::Task<> importAudio();
    // One import run over the paths, in their order.
    QCoro::Task<> importPaths(QStringList paths);
    // Takes the files shared into the app and imports the importable ones (now, or after the running import).
    QCoro::Task<> onSharedFiles();
    // Takes up the imports the previous run left unfinished.
    QCoro::Task<> resumePendingImports();
    // Runs the queued files, pass after pass, while home is shown and nothing else runs.
    QCoro::Task<> drainSharedQueue();

    // Answers the platform's "sharedChanged" on the share channel by taking the shared files. The handler
    // stays after the home screen has gone and then does nothing.
    void listenForSharedFiles(BinaryMessenger* messenger = nullptr);
    // The messenger whose share channel is asked (the engine's App end when none).
    void setMessenger(BinaryMessenger* messenger) { messenger_ = messenger; }

signals:
    // importing() or importProgress() changed.
    void changed();

private:
    bool homeShown() const;
    bool mayStartRun() const;
    // The run itself: its question, its uploads one after another, its end message.
    QCoro::Task<> runOnce(QStringList paths);
    void setImporting(bool importing);
    void showMessage(const QString& text, int durationMs = 4000);
    void hideMessage();

    HomeHost& host_;
    BinaryMessenger* messenger_ = nullptr;
    bool importing_ = false;
    // A run is under way, from its question on (importing_ only from its first file on).
    bool running_ = false;
    std::optional<double> importProgress_;
    QStringList sharedQueue_;
    // What the last run left that no run has taken up yet: every run keeps it stored beside its own files.
    QStringList leftWaiting_;
};
