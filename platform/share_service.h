#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QUrl;
class QWidget;

// The system's share sheet: hands files or a text, with a subject line, to wherever the user wants them.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // Offers the files; completes when the user is done with the sheet. Never fails.
    virtual QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) = 0;
    // Offers the text; completes when the user is done with the sheet. Never fails.
    virtual QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) = 0;

    static ShareService& instance();
    // Replaces the service (tests); null restores the system's.
    static void setInstance(std::shared_ptr<ShareService> service);
};

// What the share sheet offers.
enum class ShareAction
{
    Copy,  // onto the clipboard: the text, or the files as a URI list with their paths as text
    Save,  // a copy where the user chooses: each file (several go into a chosen folder), or the text as .txt
    Open,  // files only: each in the desktop's default app
    Email, // a new message in the desktop's mail app (xdg-email), when there is one
};

// The desktop's ways of handing things on; tests put recording fakes in.
struct ShareLauncher
{
    // Starts the program with the arguments, detached; answers whether it started. Never through a shell.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Opens the URL in the desktop's default app; answers whether that worked.
    std::function<bool(const QUrl& url)> openUrl;
    // The full path of an installed program, empty when there is none.
    std::function<QString(const QString& name)> findExecutable;

    static ShareLauncher system();
};

// On this desktop, the share sheet asks the user what to do with the text or the files (the chooser, an
// in-window sheet the app installs) and then does it. Without a chooser a text goes onto the clipboard and
// files are saved where the user chooses.
class SystemShareService final : public ShareService
{
public:
    // Answers the action picked among those offered, none when the user closed the sheet.
    using Chooser = std::function<QCoro::Task<std::optional<ShareAction>>(QWidget* parent, QList<ShareAction> offered,
                                                                          QString subject)>;
    // Told when the picked action could not be done.
    using FailureReport = std::function<void(QWidget* parent)>;

    explicit SystemShareService(Chooser chooser = {}, FailureReport failed = {},
                                ShareLauncher launcher = ShareLauncher::system());

    QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) override;
    QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) override;

    // What the sheet offers for files or for a text, in order.
    QList<ShareAction> offered(bool files) const;

private:
    QCoro::Task<bool> perform(ShareAction action, QWidget* parent, QStringList files, QString text, QString subject);

    Chooser chooser_;
    FailureReport failed_;
    ShareLauncher launcher_;
};

// Notes what it was handed (tests).
class FakeShareService final : public ShareService
{
public:
    struct Shared
    {
        QStringList files;
        QString text;
        QString subject;
    };
    QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) override;
    QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) override;

    QList<Shared> shared;
};
