#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class HomeHost;
class HomeImports;

// The home screen's drafts: recordings still on this computer. Each is retried automatically once per run of
// the app (never while a recording screen is open or an import runs), and again whenever the user taps its
// row. A successful upload deletes the draft's files and reloads home. Owned by the home screen.
class HomeDrafts final : public QObject
{
    Q_OBJECT
public:
    HomeDrafts(HomeHost& host, const HomeImports& imports, QObject* parent = nullptr);

    // The drafts of the recordings folder (drafts::pendingDrafts), for the home screen's load.
    static QStringList pendingDrafts();

    // Drafts whose upload runs, with the part sent (0 to 1).
    const QHash<QString, double>& draftProgress() const { return progress_; }
    // Drafts already retried automatically in this run of the app.
    const QSet<QString>& autoTried() const { return autoTried_; }

    // Uploads one draft unless its upload runs already; one whose later segment the recovery mixes now goes once
    // that mix has ended, and one whose segment still waits for a mix tries that mix first and stays unsent while it
    // fails. A failed upload keeps the files (and says so when the user asked for it); a successful one deletes them
    // and reloads home. Fails only when the uploaded recording cannot be deleted.
    QCoro::Task<> retryDraft(QString firstSegment, bool automatic);
    // The automatic retry after a load: each draft at most once per run, one at a time.
    QCoro::Task<> autoRetryDrafts(QStringList drafts);

signals:
    // The draft's upload started, progressed or ended.
    void progressChanged(const QString& firstSegment);

private:
    HomeHost& host_;
    const HomeImports& imports_;
    QHash<QString, double> progress_;
    QSet<QString> autoTried_;
};
