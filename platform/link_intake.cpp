#include "platform/link_intake.h"
#include "platform/json_read.h"

#include "platform/json.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A later start's message: a 4-byte big-endian length, then {"links": [...], "files": [...]} in UTF-8.
// The running instance answers one byte once it has taken them.
constexpr quint32 kMaxMessage = 1 << 20;
constexpr char kAck = '1';
// The pause before a later start offers its arguments again.
constexpr qint64 kRetryPauseMs = 100;

LinkIntake*& currentIntake()
{
    static LinkIntake* intake = nullptr;
    return intake;
}

QStringList texts(const Json& message, const char* key)
{
    QStringList out;
    if (!message.is_object() || !message.contains(key) || !message[key].is_array())
        return out;
    for (const Json& v : message[key])
        if (v.is_string())
            out.append(QString::fromStdString(v.get<std::string>()));
    return out;
}

Json toJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& s : list)
        array.push_back(s.toStdString());
    return array;
}

// Whether an argument asks for a start with the session ("--background", spaces around it aside).
bool asksForBackground(const QString& argument)
{
    return argument.trimmed() == QLatin1String("--background");
}

} // namespace

bool LinkIntake::isAppLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("tessaline"), Qt::CaseInsensitive) == 0;
}

LinkIntake::Arguments LinkIntake::parseArguments(const QStringList& arguments, const QString& workingDirectory)
{
    Arguments out;
    const QDir base(workingDirectory);
    for (const QString& raw : arguments) {
        const QString arg = raw.trimmed();
        out.background = out.background || asksForBackground(arg);
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')))
            continue;
        if (isAppLink(arg)) {
            out.links.append(arg);
            continue;
        }
        if (arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            // A file on another host ("file://server/x") is not a local file.
            QUrl url(arg);
            const bool thisHost = url.host().isEmpty() || url.host() == QLatin1String("localhost");
            // Qt keeps a host in the local path ("//localhost/x"), which would name a folder "localhost" here.
            url.setHost(QString());
            if (url.isLocalFile() && thisHost && QDir::isAbsolutePath(url.toLocalFile()))
                out.files.append(QDir::cleanPath(url.toLocalFile()));
            continue;
        }
        // Addresses of other schemes ("https://...") are neither links of ours nor files.
        const QUrl url(arg);
        if (url.isValid() && url.scheme().size() > 1 && arg.contains(QLatin1String(":/")))
            continue;
        out.files.append(QDir::cleanPath(base.absoluteFilePath(arg)));
    }
    return out;
}

QString LinkIntake::defaultServerName()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).filePath(QStringLiteral("tessaline-links"));
}

std::chrono::milliseconds LinkIntake::forwardTimeout()
{
    return std::chrono::milliseconds(3000);
}

LinkIntake::LinkIntake(QString serverName, QObject* parent) : QObject(parent), serverName_(std::move(serverName)) {}

LinkIntake::~LinkIntake()
{
    if (currentIntake() == this)
        currentIntake() = nullptr;
}

LinkIntake* LinkIntake::current()
{
    return currentIntake();
}

void LinkIntake::setCurrent(LinkIntake* intake)
{
    currentIntake() = intake;
}

std::optional<QString> LinkIntake::takeLaunchLink()
{
    return std::exchange(launchLink_, std::nullopt);
}

LinkIntake::Prospect LinkIntake::prospect(const QString& serverName)
{
    Prospect out;
    // Two starts at the same moment must not both decide that nobody runs.
    out.lock = std::make_shared<QLockFile>(serverName + QStringLiteral(".lock"));
    out.lock->tryLock(int(forwardTimeout().count()));

    // The socket's path as the local socket takes a name (a relative one lies in the temporary folder). Only a
    // missing socket or a refused connection rule a running instance out; anything else is left to the claim.
    const QByteArray path =
        QFile::encodeName(QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return out;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return out;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        out.mayBeRunning = errno != ENOENT && errno != ECONNREFUSED;
    ::close(fd);
    return out;
}

LinkIntake::Role LinkIntake::claim(const Arguments& arguments)
{
    return claim(arguments, prospect(serverName_));
}

LinkIntake::Role LinkIntake::claim(const Arguments& arguments, Prospect prospect)
{
    const int limit = int(forwardTimeout().count());
    // Held until this start listens or has handed its arguments over.
    const std::shared_ptr<QLockFile> lock = std::move(prospect.lock);
    const bool locked = lock && lock->isLocked();

    // A running instance that serves its limit of connections closes a new one unread: the start offers its
    // arguments again until the instance takes them or patience runs out. A start whose arguments nobody took
    // never ends as if they had been.
    const QDeadlineTimer patience(forwardPatience_);
    bool reached = false;
    while (prospect.mayBeRunning) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (!socket.waitForConnected(limit)) {
            // An instance that turned this start away and has ended since leaves nobody to hand the start to:
            // this start becomes the running instance, as when nobody ran.
            if (socket.error() == QLocalSocket::ServerNotFoundError
                || socket.error() == QLocalSocket::ConnectionRefusedError)
                reached = false;
            break;
        }
        reached = true;
        Json message{{"links", toJson(arguments.links)}, {"files", toJson(arguments.files)}};
        if (arguments.background)
            message["background"] = true;
        const QByteArray body = QByteArray::fromStdString(message.dump());
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), frame.data());
        socket.write(frame + body);
        socket.waitForBytesWritten(limit);
        // A busy instance that keeps the connection open is waited for (offering again would hand it the
        // links twice); one that closed it unread is offered them again.
        bool taken = false;
        for (;;) {
            if (socket.waitForReadyRead(limit)) {
                taken = socket.read(1) == QByteArray(1, kAck);
                break;
            }
            if (socket.state() != QLocalSocket::ConnectedState || patience.hasExpired())
                break;
        }
        const bool refused = !taken && socket.state() != QLocalSocket::ConnectedState;
        socket.disconnectFromServer();
        if (taken) {
            role_ = Role::Forwarded;
            return role_;
        }
        if (!refused || patience.hasExpired())
            break;
        qWarning() << "[Tessaline] the running instance did not take the forwarded start; offering it again";
        // The instance drops a stalled sender after its message timeout: a short pause, not a busy loop.
        QThread::msleep(quint32(std::min<qint64>(kRetryPauseMs, std::max<qint64>(1, patience.remainingTime()))));
    }
    if (reached) {
        // Another instance runs but took nothing: this start opens its links and files itself, without
        // listening (the socket is the running instance's).
        qWarning() << "[Tessaline] the running instance did not take the forwarded start; opening it here";
        launchLink_ = arguments.links.isEmpty() ? std::nullopt : std::optional(arguments.links.first());
        launchFiles_ = arguments.files;
        role_ = Role::Alone;
        return role_;
    }

    launchLink_ = arguments.links.isEmpty() ? std::nullopt : std::optional(arguments.links.first());
    launchFiles_ = arguments.files;
    if (!locked) {
        role_ = Role::Alone;
        return role_;
    }
    // Nobody answers: a socket left by an instance that ended without cleaning up is removed.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &LinkIntake::accept);
    if (!server_->listen(serverName_)) {
        qWarning().noquote() << "[Tessaline] cannot receive links from later starts:" << server_->errorString();
        delete server_;
        server_ = nullptr;
        role_ = Role::Alone;
        return role_;
    }
    role_ = Role::Primary;
    return role_;
}

void LinkIntake::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (buffers_.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        buffers_.insert(socket, {});
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A sender that announces a message and never sends it is dropped.
        QTimer::singleShot(messageTimeout_, socket, [this, socket] {
            if (buffers_.contains(socket))
                socket->abort();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LinkIntake::read(QLocalSocket* socket)
{
    const auto it = buffers_.find(socket);
    if (it == buffers_.end())
        return; // answered already
    QByteArray& buffer = it.value();
    buffer += socket->readAll();
    if (buffer.size() < 4)
        return;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > kMaxMessage) {
        buffers_.erase(it);
        socket->abort();
        return;
    }
    if (quint32(buffer.size()) < 4 + size)
        return;
    const Json message = json::read(std::string_view(buffer.constData() + 4, size)).value_or(Json());
    buffers_.erase(it);
    socket->write(QByteArray(1, kAck));
    socket->flush();
    socket->disconnectFromServer();

    // What a later start sends is still outside input: only links of ours and absolute paths are taken.
    QStringList files;
    for (const QString& path : texts(message, "files"))
        if (QDir::isAbsolutePath(path))
            files.append(QDir::cleanPath(path));
    for (const QString& link : texts(message, "links"))
        if (isAppLink(link))
            emit linkReceived(link.trimmed());
    if (!files.isEmpty())
        emit filesReceived(files);
    if (!(message.is_object() && message.value("background", Json()) == true))
        emit activationRequested();
}

void LinkIntake::setLaunch(std::optional<QString> link, QStringList files)
{
    launchLink_ = std::move(link);
    launchFiles_ = std::move(files);
}
