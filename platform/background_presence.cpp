#include "platform/background_presence.h"

#include "platform/async.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString backgroundInterface = QStringLiteral("org.freedesktop.portal.Background");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One argument of an Exec line: quoted where the desktop would otherwise split or expand it.
QString execArgument(const QString& argument)
{
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-=,:@");
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (!plain.contains(c))
            needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // The value itself escapes backslashes once more, and a field code's percent sign is doubled.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

} // namespace

// Receives the portal's answer to one request, and keeps it for a reader that was not waiting yet.
class PortalResponse final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<std::pair<uint, QVariantMap>> answer;
public slots:
    void onResponse(uint response, const QVariantMap& results)
    {
        if (answer)
            return;
        answer.emplace(response, results);
        emit answered();
    }
signals:
    void answered();
};

BackgroundPresence::BackgroundPresence(QString autostartFile, QStringList command, QObject* parent)
    : QObject(parent)
    , file_(std::move(autostartFile))
    , command_(std::move(command))
{
}

BackgroundPresence::~BackgroundPresence() = default;

QString BackgroundPresence::defaultAutostartFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/tessaline.desktop"));
}

QStringList BackgroundPresence::defaultCommand()
{
    return {QCoreApplication::applicationFilePath(), QStringLiteral("--background")};
}

QByteArray BackgroundPresence::autostartEntry(const QStringList& command)
{
    QStringList exec;
    for (const QString& argument : command)
        exec << execArgument(argument);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tessaline\n"
                                         "Comment=Shows Tessaline's reminders while its window is closed\n"
                                         "Exec=%1\n"
                                         "Icon=tessaline\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec.join(u' '));
    return entry.toUtf8();
}

void BackgroundPresence::want(bool on)
{
    wanted_ = on;
    if (!busy_ && applied_ != on) {
        busy_ = true;
        detach(converge());
    }
}

QCoro::Task<> BackgroundPresence::converge()
{
    QPointer self(this);
    while (self && applied_ != wanted_) {
        const bool on = wanted_;
        Answer answer = Answer::NoPortal;
        try {
            answer = co_await askPortal(on);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (on) {
            if (answer == Answer::Granted) {
                // The portal starts the app; an entry of its own would start it twice.
                removeEntry();
                via_ = Via::Portal;
            } else if (answer == Answer::Refused) {
                via_ = Via::Nothing;
            } else {
                via_ = writeEntry() ? Via::Autostart : Via::Nothing;
            }
        } else {
            removeEntry();
            via_ = Via::Nothing;
        }
        applied_ = on;
    }
    if (!self)
        co_return;
    busy_ = false;
    emit settledNow();
}

QCoro::Task<BackgroundPresence::Answer> BackgroundPresence::askPortal(bool autostart)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Answer::NoPortal;
    QPointer self(this);

    // The answer comes as a signal on a request object whose path follows from our bus name and a token of
    // ours; listening before asking means it cannot be missed.
    const QString token = QStringLiteral("tessaline%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalResponse response;
    bus.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &response,
                SLOT(onResponse(uint, QVariantMap)));

    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("reason"), QStringLiteral("Shows your reminders while the window is closed")},
        {QStringLiteral("autostart"), autostart},
        {QStringLiteral("commandline"), command_},
        {QStringLiteral("dbus-activatable"), false},
    };
    QDBusMessage request = QDBusMessage::createMethodCall(portalService, portalPath, backgroundInterface,
                                                          QStringLiteral("RequestBackground"));
    request << QString() << options;
    const QDBusPendingReply<QDBusObjectPath> handle = co_await bus.asyncCall(request);
    const bool stands = self && handle.isValid();
    // Waited for only once the request stands: a wait given up would keep its timer and its frame for good, as
    // the timer answers to the response object, which goes with this call.
    if (stands && !response.answer)
        co_await qCoro(&response, &PortalResponse::answered, portalTimeout);
    bus.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &response,
                   SLOT(onResponse(uint, QVariantMap)));
    if (!stands || !response.answer)
        co_return Answer::NoPortal;
    const auto& [code, results] = *response.answer;
    if (code != 0)
        co_return Answer::Refused;
    if (!autostart)
        co_return Answer::Granted;
    co_return results.value(QStringLiteral("autostart")).toBool() ? Answer::Granted : Answer::GrantedWithoutAutostart;
}

bool BackgroundPresence::writeEntry()
{
    if (!QDir().mkpath(QFileInfo(file_).absolutePath())) {
        qWarning() << "background: cannot make the autostart folder for" << file_;
        return false;
    }
    QSaveFile file(file_);
    const QByteArray entry = autostartEntry(command_);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        qWarning() << "background: cannot write" << file_ << file.errorString();
        return false;
    }
    return true;
}

void BackgroundPresence::removeEntry()
{
    if (QFileInfo::exists(file_) && !QFile::remove(file_))
        qWarning() << "background: cannot remove" << file_;
}

#include "background_presence.moc"
