#include "app/home/desktop_update.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "platform/async.h"
#include "platform/waiting_threads.h"
#include "platform/json.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "toolkit/controls.h"
#include "toolkit/first_paint.h"
#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QCoroNetworkReply>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace desktop_update {

namespace {

struct MeetingApp
{
    const char* key;  // part of a process name, lower case
    const char* name; // what the prompt shows
};

// In the order they are looked for; the first row that matches wins.
constexpr std::array kMeetingApps{
    MeetingApp{"zoom.us", "Zoom"},
    MeetingApp{"microsoft teams", "Microsoft Teams"},
    MeetingApp{"msteams", "Microsoft Teams"},
    MeetingApp{"webex", "Webex"},
    MeetingApp{"facetime", "FaceTime"},
    MeetingApp{"skype", "Skype"},
    MeetingApp{"zoom.exe", "Zoom"},
    MeetingApp{"ms-teams.exe", "Microsoft Teams"},
    MeetingApp{"teams.exe", "Microsoft Teams"},
    MeetingApp{"ciscocollabhost.exe", "Webex"},
    MeetingApp{"skype.exe", "Skype"},
    // The same applications as they run on Linux: Zoom's process is plain "zoom", and Teams comes as the
    // teams-for-linux client (ps cuts commands at 15 characters, which that name just fits).
    MeetingApp{"zoom", "Zoom"},
    MeetingApp{"teams-for-linux", "Microsoft Teams"},
};

void realTimeLimit(QObject* check, std::function<void()> giveUp)
{
    QTimer::singleShot(kReleaseCheckTimeout, check, std::move(giveUp));
}

ReleaseCheckLimit& releaseCheckLimit()
{
    static ReleaseCheckLimit limit = realTimeLimit;
    return limit;
}

CommandRunner& commandRunner()
{
    static CommandRunner runner;
    return runner;
}

// Compares two runs of ASCII digits by value, however long they are.
int compareDigits(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

std::optional<std::array<QString, 3>> versionParts(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(version.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return std::array{match.captured(1), match.captured(2), match.captured(3)};
}

// Only a web page may be opened from a server's answer; any other scheme would hand the desktop a local action.
bool isWebPage(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

void setReleaseCheckLimit(ReleaseCheckLimit limit)
{
    releaseCheckLimit() = limit ? std::move(limit) : ReleaseCheckLimit(realTimeLimit);
}

void setCommandRunner(CommandRunner runner)
{
    commandRunner() = std::move(runner);
}

QCoro::Task<std::optional<QByteArray>> runCommand(QString program, QStringList arguments)
{
    // Starting a program waits until the program's copy of this process has become the new program, which on a
    // busy machine took hundreds of milliseconds, and a command that hangs is waited for up to a minute: it is
    // started, read and waited for on a thread that waits (not one of the shared pool's), and the window's thread
    // only takes the output.
    struct Run
    {
        QPromise<std::optional<QByteArray>> done;
    };
    auto run = std::make_shared<Run>();
    QFuture<std::optional<QByteArray>> output = run->done.future();
    run->done.start();
    waitingThreads().start([run, program = std::move(program), arguments = std::move(arguments)] {
        std::optional<QByteArray> result;
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QIODevice::ReadOnly);
        if (process.waitForStarted(30'000)) {
            if (process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit) {
                result = process.readAllStandardOutput();
            } else {
                process.kill();
                process.waitForFinished(1'000);
            }
        }
        run->done.addResult(std::move(result));
        run->done.finish();
    });
    co_return co_await output;
}

QCoro::Task<QStringList> runningProcesses()
{
    const CommandRunner run = commandRunner() ? commandRunner() : CommandRunner(runCommand);
    // Every process, its command name only, no header line.
    const QString program = QString::fromLatin1("ps");
    const QStringList arguments{QString::fromLatin1("-axo"), QString::fromLatin1("comm=")};
    std::optional<QByteArray> output;
    try {
        output = co_await run(program, arguments);
    } catch (...) {
        output.reset();
    }
    if (!output)
        co_return QStringList{};
    QStringList names = QString::fromLocal8Bit(*output).split(u'\n', Qt::SkipEmptyParts);
    for (QString& name : names)
        if (name.endsWith(u'\r'))
            name.chop(1);
    co_return names;
}

std::optional<QString> meetingAppIn(const QStringList& processNames)
{
    for (const QString& raw : processNames) {
        QString name = raw.trimmed().toLower();
        if (name.isEmpty())
            continue;
        const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
        if (slash >= 0)
            name = name.mid(slash + 1);
        for (const MeetingApp& app : kMeetingApps) {
            // "Equals" and "begins with key and a dot" are both covered by "contains".
            if (name.contains(QLatin1String(app.key)))
                return QString::fromLatin1(app.name);
        }
    }
    return std::nullopt;
}

bool isNewerVersion(const QString& version, const QString& current)
{
    const auto given = versionParts(version);
    const auto own = versionParts(current);
    if (!given || !own)
        return false;
    for (size_t i = 0; i < 3; ++i) {
        const int order = compareDigits((*given)[i], (*own)[i]);
        if (order != 0)
            return order > 0;
    }
    return false;
}

QCoro::Task<std::optional<DesktopRelease>> checkForUpdate()
{
    // The same backend as every other request, asked on its own without the client's headers.
    const QString base = Api::instance().baseUrl();
    if (base.isEmpty())
        co_return std::nullopt;
    const QUrl address(base + QStringLiteral("/api/desktop/latest"));

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
    QNetworkReply* const pending = reply.get();
    // Once the limit has passed the request is aborted, which ends it as failed. The check goes on at a later turn
    // of the event loop, never from inside the reply's own signals, as the end of the check deletes the reply.
    releaseCheckLimit()(pending, [abandoned = QPointer<QNetworkReply>(pending)] {
        if (abandoned && !abandoned->isFinished())
            abandoned->abort();
    });
    if (!pending->isFinished())
        co_await qCoro(pending, &QNetworkReply::finished);
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;

    const std::optional<Json> decoded = json::read(reply->readAll());
    if (!decoded || !decoded->is_object())
        co_return std::nullopt;
    const Json& record = *decoded;

    QString version;
    if (const Json* v = meeting_record::value(record, "version")) {
        if (!v->is_string())
            co_return std::nullopt;
        version = meeting_record::textForm(*v);
    }
    if (!isNewerVersion(version))
        co_return std::nullopt;

    // This build's download page is listed under its platform's name.
    const auto url = meeting_record::string(meeting_record::map(record, "linux"), "url");
    if (!url)
        co_return std::nullopt;
    if (!isWebPage(*url))
        co_return std::nullopt;
    co_return DesktopRelease{version, *url};
}

} // namespace desktop_update

namespace {

const QString kDismissedKey = QStringLiteral("desktop_update_dismissed");

QPixmap icon(const QString& name)
{
    return toolkit::symbolicIcon(name, toolkit::GlyphTone::OnSurface)
        .pixmap(toolkit::Theme::current().metrics().iconSize);
}

// The full-width band, in the theme's secondary container colour whatever theme is current.
class Strip final : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(rect(), toolkit::Theme::current().colors().secondaryContainer);
        QFrame::paintEvent(event);
    }
};

} // namespace

DesktopBanner::DesktopBanner(std::function<void()> onRecord, std::chrono::milliseconds interval, QWidget* parent)
    : QWidget(parent), onRecord_(std::move(onRecord)), interval_(interval), pollTimer_(this)
{
    const toolkit::Metrics& metrics = toolkit::Theme::current().metrics();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    strip_ = new Strip(this);
    strip_->setObjectName(QStringLiteral("desktopBanner"));
    outer->addWidget(strip_);

    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(metrics.gapL, metrics.gapXs, metrics.gapXs, metrics.gapXs);
    row->setSpacing(metrics.gapM);
    icon_ = new QLabel(strip_);
    text_ = new QLabel(strip_);
    text_->setObjectName(QStringLiteral("desktopBannerText"));
    text_->setWordWrap(true);
    action_ = new toolkit::Button(toolkit::Button::Variant::Text, QString(), strip_);
    action_->setObjectName(QStringLiteral("desktopBannerAction"));
    close_ = new toolkit::IconButton(toolkit::glyph(toolkit::Glyph::Close), QStringLiteral("Dismiss"), strip_);
    close_->setObjectName(QStringLiteral("desktopBannerClose"));
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(action_);
    row->addWidget(close_);

    connect(action_, &QPushButton::clicked, this, [this] { act(); });
    connect(close_, &QToolButton::clicked, this, [this] { closeNotice(); });
    pollTimer_.setObjectName(QStringLiteral("desktopBannerPoll"));
    connect(&pollTimer_, &QTimer::timeout, this, [this] { detach(checkProcesses()); });
    applyColours();
    redraw();
}

void DesktopBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new theme comes with a new application palette.
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
        redraw();
    }
}

void DesktopBanner::applyColours()
{
    const QColor text = toolkit::Theme::current().colors().onSecondaryContainer;
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    strip_->update();
}

void DesktopBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        detach(startChecks());
        return;
    }
    // Back in sight (the recording page or the selection covered it): what runs may have changed meanwhile.
    if (polling_ && !pollTimer_.isActive()) {
        detach(checkProcesses());
        pollTimer_.start(interval_);
    }
}

void DesktopBanner::startAfter(std::function<QCoro::Task<>()> gate)
{
    gate_ = std::move(gate);
}

// Nobody sees the offer while the banner is hidden: `ps` waits until it can be seen again.
void DesktopBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    pollTimer_.stop();
}

QCoro::Task<> DesktopBanner::startChecks()
{
    // Starting `ps` and the network for the release check cost a start tens of milliseconds before its first
    // frame; neither has anything to show before it.
    QPointer self(this);
    QWidget* shown = window();
    co_await toolkit::afterFirstPaint(shown);
    if (self && gate_) {
        auto gate = gate_();
        co_await std::move(gate);
    }
    if (!self)
        co_return;
    detach(checkRelease());
    detach(checkProcesses());
    polling_ = true;
    if (isVisible())
        pollTimer_.start(interval_);
}

QCoro::Task<> DesktopBanner::checkRelease()
{
    QPointer self(this);
    const auto release = co_await desktop_update::checkForUpdate();
    if (!self)
        co_return;
    if (release && Preferences::instance().getString(kDismissedKey) != release->version) {
        release_ = release;
        redraw();
    }
    emit releaseChecked();
}

QCoro::Task<> DesktopBanner::checkProcesses()
{
    QPointer self(this);
    const QStringList names = co_await desktop_update::runningProcesses();
    if (!self)
        co_return;
    const auto app = desktop_update::meetingAppIn(names);
    // A closed offer stays closed until the meeting application is gone.
    if (!app)
        dismissedApp_.reset();
    if (app != detectedApp_) {
        detectedApp_ = app;
        redraw();
    }
    emit processesChecked();
}

void DesktopBanner::redraw()
{
    if (release_) {
        icon_->setPixmap(icon(QStringLiteral("software-update-available")));
        text_->setText(QStringLiteral("Tessaline ") + release_->version + QStringLiteral(" is available."));
        action_->setText(QStringLiteral("Download"));
        strip_->show();
    } else if (detectedApp_ && detectedApp_ != dismissedApp_) {
        icon_->setPixmap(icon(QStringLiteral("camera-video")));
        text_->setText(*detectedApp_ + QStringLiteral(" is open. Record this meeting?"));
        action_->setText(QStringLiteral("Record"));
        strip_->show();
    } else {
        strip_->hide();
    }
    updateGeometry();
}

void DesktopBanner::act()
{
    if (release_) {
        QDesktopServices::openUrl(QUrl(release_->url));
    } else if (detectedApp_ && onRecord_) {
        onRecord_();
    }
}

void DesktopBanner::closeNotice()
{
    if (release_) {
        Preferences& prefs = Preferences::instance();
        prefs.setString(kDismissedKey, release_->version);
        prefs.sync();
        release_.reset();
    } else {
        dismissedApp_ = detectedApp_;
    }
    redraw();
}
