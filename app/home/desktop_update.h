#pragma once

#include "app/common/app_version.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// A desktop release newer than this build, as the backend announces it.
struct DesktopRelease
{
    QString version;
    // The download page, opened in the system browser.
    QString url;

    bool operator==(const DesktopRelease&) const = default;
};

// What the desktop banner knows of the computer and of newer releases: running meeting applications and the
// release record of the backend.
namespace desktop_update {

// How often the home screen's banner looks for meeting applications.
inline constexpr std::chrono::milliseconds kProcessPollInterval{20'000};
// The release check gives up after this long, whole exchange included.
inline constexpr std::chrono::milliseconds kReleaseCheckTimeout{8'000};
// Starts a release check's limit: `giveUp` is to run once the check has waited long enough. The limit belongs
// to `check` and ends with it.
using ReleaseCheckLimit = std::function<void(QObject* check, std::function<void()> giveUp)>;
// Replaces the limit (tests: a check then gives up exactly when the test says); an empty one restores
// kReleaseCheckTimeout of real time.
void setReleaseCheckLimit(ReleaseCheckLimit limit);

// Runs a program with its arguments and answers its standard output, or none when it could not be run.
using CommandRunner = std::function<QCoro::Task<std::optional<QByteArray>>(QString program, QStringList arguments)>;
// Replaces how commands are run (tests); an empty runner restores the real child process.
void setCommandRunner(CommandRunner runner);
// The real child process: none when it cannot be started within 30 seconds, when it does not end within 30
// seconds more (it is killed then) or when it crashes; its standard input is empty and its errors are dropped.
QCoro::Task<std::optional<QByteArray>> runCommand(QString program, QStringList arguments);

// The names of the running processes (`ps -axo comm=`), one per line of its output; empty when `ps` cannot run.
QCoro::Task<QStringList> runningProcesses();

// The display name of the first known meeting application among the process names, or none.
std::optional<QString> meetingAppIn(const QStringList& processNames);

// The newer release the backend announces with a download page for this platform, or none. Every failure
// (network, time-out, status, body) answers none.
QCoro::Task<std::optional<DesktopRelease>> checkForUpdate();

// Whether `version` is newer than this build's, or than `current` when given. Both must begin with
// major.minor.patch; anything else is never newer.
bool isNewerVersion(const QString& version, const QString& current = kAppVersion);

} // namespace desktop_update

// The strip above the home screen's meeting list: it announces a newer desktop release (first), or offers to
// record when a known meeting application runs; otherwise it takes no space. Its few texts are fixed English.
class DesktopBanner final : public QWidget
{
    Q_OBJECT
public:
    // `onRecord` runs when the user accepts the offer to record; `interval` is how often running processes
    // are checked.
    explicit DesktopBanner(std::function<void()> onRecord,
                           std::chrono::milliseconds interval = desktop_update::kProcessPollInterval,
                           QWidget* parent = nullptr);

    // The first checks wait for `gate` too, after the window's first paint: starting `ps` and the release check's
    // network thread takes the window's thread tens of milliseconds, and nothing waits for their answers.
    void startAfter(std::function<QCoro::Task<>()> gate);

signals:
    // A release check or a process check has ended and what it found is shown.
    void releaseChecked();
    void processesChecked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> startChecks();
    QCoro::Task<> checkRelease();
    QCoro::Task<> checkProcesses();
    void redraw();
    void applyColours();
    void act();
    void closeNotice();

    std::function<void()> onRecord_;
    std::chrono::milliseconds interval_;
    bool started_ = false;
    std::function<QCoro::Task<>()> gate_;
    // The first checks have run: from then on the processes are checked every `interval_` while visible.
    bool polling_ = false;

    std::optional<DesktopRelease> release_;
    // The meeting application found at the last check, and the one whose offer the user closed.
    std::optional<QString> detectedApp_;
    std::optional<QString> dismissedApp_;
    QTimer pollTimer_;

    QFrame* strip_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* action_;
    QToolButton* close_;
};
