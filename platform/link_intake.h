#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Links of the scheme "tessaline" and files opened with the app, and the single instance that receives them.
//
// The desktop starts the program with the links and files of `Exec=tessaline %U`. The first start becomes
// the running instance and listens on a local socket of its own user; a later start hands its links and
// files to the running one and ends. The running instance offers the link that started it once and reports
// every later link and file as it arrives.
class LinkIntake final : public QObject
{
    Q_OBJECT
public:
    // What a command line brings: links of the scheme "tessaline", and files as absolute paths (local paths
    // and "file:" addresses; a relative path is taken from the start's own folder). Anything else is dropped.
    struct Arguments
    {
        QStringList links;
        QStringList files;
        // "--background": a start with the session, which must not bring a running instance's window forward.
        bool background = false;
        bool operator==(const Arguments&) const = default;
    };
    // `arguments` without the program's name.
    static Arguments parseArguments(const QStringList& arguments, const QString& workingDirectory);

    // Whether a text is a link this app takes: an address of the scheme "tessaline".
    static bool isAppLink(const QString& text);

    // The socket's path for this user: in XDG_RUNTIME_DIR (private to the user), else in Qt's runtime folder.
    static QString defaultServerName();

    enum class Role
    {
        Primary,   // this process is the running instance and listens for later starts
        Forwarded, // another instance runs and took the arguments: this process should end
        Alone,     // neither listening nor forwarding worked: run, but without receiving later starts
    };

    explicit LinkIntake(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~LinkIntake() override;

    // What a start can learn of a running instance without an application object, on any thread: the lock
    // that keeps two starts from both deciding that nobody runs (held when it could be taken in time), and
    // whether anything may listen at the socket (nothing does when it is missing or refuses a connection).
    struct Prospect
    {
        std::shared_ptr<QLockFile> lock;
        bool mayBeRunning = true;
    };
    static Prospect prospect(const QString& serverName);

    // Becomes the running instance, or hands the arguments to the one that runs. Blocking, with short
    // limits, so the host can call it before it opens a window. The second form goes on from a prospect taken
    // beforehand for this intake's socket (the host takes it while its application object is made).
    Role claim(const Arguments& arguments);
    Role claim(const Arguments& arguments, Prospect prospect);
    Role role() const { return role_; }
    QString serverName() const { return serverName_; }

    // The link that started this instance, once: later calls answer none.
    std::optional<QString> takeLaunchLink();
    // The files this instance was started with (the host hands them to the share intake).
    const QStringList& launchFiles() const { return launchFiles_; }
    // What a later start brought while this instance ran without its window, to be taken as though this
    // instance had been started with it.
    void setLaunch(std::optional<QString> link, QStringList files);

    // How long a later start waits for the running instance to take its arguments.
    static std::chrono::milliseconds forwardTimeout();
    // How long a later start keeps offering them to a running instance that does not take them (it serves its
    // limit of stalled senders): past it, this start keeps its links and files and runs on its own (Alone).
    std::chrono::milliseconds forwardPatience() const { return forwardPatience_; }
    // Tests shorten it.
    void setForwardPatience(std::chrono::milliseconds patience) { forwardPatience_ = patience; }

    // A later start sends its whole message at once. A connection whose message has not arrived within
    // messageTimeout is closed, and no more than maxConnections are served at a time (those beyond are closed
    // at once), so a sender that stalls cannot hold descriptors for ever.
    static constexpr int maxConnections = 8;
    std::chrono::milliseconds messageTimeout() const { return messageTimeout_; }
    // Tests shorten it.
    void setMessageTimeout(std::chrono::milliseconds timeout) { messageTimeout_ = timeout; }
    // Connections being served now.
    int openConnections() const { return int(buffers_.size()); }

    // The process's intake, set by whoever claimed at start; none when nobody did (links then never arrive).
    static LinkIntake* current();
    static void setCurrent(LinkIntake* intake);

signals:
    // A link handed over by a later start, in arrival order.
    void linkReceived(const QString& link);
    // Files handed over by a later start (absolute paths).
    void filesReceived(const QStringList& paths);
    // A later start reached this instance (with or without links or files): its window should come forward.
    // A start with the session ("--background") does not ask for it.
    void activationRequested();

private:
    void accept();
    void read(QLocalSocket* socket);

    QString serverName_;
    QLocalServer* server_ = nullptr;
    // What each open connection has sent so far.
    QHash<QLocalSocket*, QByteArray> buffers_;
    std::chrono::milliseconds messageTimeout_{5000};
    // Longer than the running instance's message timeout, after which the stalled senders are gone.
    std::chrono::milliseconds forwardPatience_{8000};
    Role role_ = Role::Alone;
    std::optional<QString> launchLink_;
    QStringList launchFiles_;
};
