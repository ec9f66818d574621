#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Tells the desktop that the app runs in the background while it has reminders to show, and has it started
// with the session while so. Where the desktop's Background portal answers (org.freedesktop.portal.Background),
// the request goes there, so that the desktop lists the app among its background apps and can stop it; where it
// does not, the app writes its own autostart entry (~/.config/autostart). Withdrawing removes the entry and
// asks the portal to drop the autostart.
//
// Wishes are carried out one at a time; the last one wins.
class BackgroundPresence final : public QObject
{
    Q_OBJECT

public:
    enum class Via
    {
        Nothing,   // the app is not started with the session
        Portal,    // the portal starts it
        Autostart, // the app's own autostart entry starts it
    };

    // `autostartFile`: the entry the app writes where the portal does not answer; `command`: the program and
    // its arguments for a start with the session.
    BackgroundPresence(QString autostartFile, QStringList command, QObject* parent = nullptr);
    ~BackgroundPresence() override;

    // $XDG_CONFIG_HOME/autostart/tessaline.desktop.
    static QString defaultAutostartFile();
    // This program with "--background".
    static QStringList defaultCommand();
    // The entry's text for `command`.
    static QByteArray autostartEntry(const QStringList& command);

    // How long a request waits for the portal's answer (the desktop may ask the user first) before the app
    // writes its own entry.
    std::chrono::milliseconds portalTimeout{std::chrono::minutes(2)};

    // Asks for running in the background (true) or withdraws the request (false).
    void want(bool on);
    bool wanted() const { return wanted_; }
    // The last wish has been carried out.
    bool settled() const { return !busy_ && applied_ == wanted_; }
    Via via() const { return via_; }

signals:
    // settled() became true.
    void settledNow();

private:
    enum class Answer
    {
        NoPortal, // nobody answers, or the call fails
        Refused,  // the user or the desktop said no
        Granted,  // yes, and the portal starts the app with the session
        GrantedWithoutAutostart,
    };
    QCoro::Task<> converge();
    QCoro::Task<Answer> askPortal(bool autostart);
    bool writeEntry();
    void removeEntry();

    QString file_;
    QStringList command_;
    bool wanted_ = false;
    // Unknown at first: an entry an earlier run left is removed on the first wish to withdraw.
    std::optional<bool> applied_;
    bool busy_ = false;
    Via via_ = Via::Nothing;
};
