#include "app/backend/api.h"

#include "app/backend/preference_keys.h"
#include "app/backend/account_files.h"
#include "app/backend/analytics.h"
#include "app/backend/device_timezone.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include "platform/app_end.h"
#include "platform/async.h"
#include "platform/folders.h"
#include "platform/iso_time.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/send_queue.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QFuture>
#include <QCoroFuture>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <mutex>

using namespace std::chrono_literals;

namespace api {

QString systemText(Message message)
{
    const auto catalogue = l10n::systemL10n();
    return (catalogue.get()->*message)();
}

// "." and ".." are not names but steps in the address: the request would reach another resource. They throw
// ApiException, as any failed call does.
QString segment(const QString& value)
{
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        throw ApiException(systemText(&AppLocalizations::somethingWentWrong));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString component(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

std::optional<QString> serverErrorMessage(const std::optional<Json>& body)
{
    const auto text = body ? meeting_record::string(*body, "error") : std::nullopt;
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QString kNetworkErrorMessage()
{
    return systemText(&AppLocalizations::networkError);
}

std::optional<QString> connectivityMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkFailure&) {
        return kNetworkErrorMessage();
    } catch (...) {
        return std::nullopt;
    }
}

QString friendlyError(const std::exception& failure)
{
    if (const auto* api = dynamic_cast<const ApiException*>(&failure))
        return api->message;
    // The keyring's own words are D-Bus paths and error names: logged for whoever looks, never shown.
    if (dynamic_cast<const SecureStoreError*>(&failure)) {
        qWarning().noquote() << "[Tessaline] the system keyring failed:" << failure.what();
        return systemText(&AppLocalizations::keyringUnavailable);
    }
    // An answer of an unexpected shape is described for the log in the developer's words; the user reads the
    // catalogue's general message.
    if (dynamic_cast<const ApiFormatError*>(&failure)) {
        qWarning().noquote() << "[Tessaline] the backend's answer has an unexpected shape:" << failure.what();
        return systemText(&AppLocalizations::somethingWentWrong);
    }
    QString text = QString::fromUtf8(failure.what());
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString friendlyError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return friendlyError(e);
    } catch (...) {
        return systemText(&AppLocalizations::somethingWentWrong);
    }
}

QString exportFileName(const std::optional<QString>& header)
{
    const QString fallback = QStringLiteral("tessaline-export.zip");
    const QString value = header.value_or(QString());
    const int at = value.indexOf(QLatin1String("filename="));
    if (at < 0)
        return fallback;
    int i = at + 9;
    if (i < value.size() && value[i] == QLatin1Char('"'))
        ++i;
    int end = i;
    while (end < value.size() && value[end] != QLatin1Char('"') && value[end] != QLatin1Char(';'))
        ++end;
    // The name becomes a file in the private folder: nothing that names a folder.
    return privateFileName(value.mid(i, end - i), fallback);
}

QString privateFileName(const QString& name, const QString& fallback)
{
    QString kept = name;
    kept.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    kept = kept.trimmed();
    if (kept.isEmpty() || kept == QLatin1String(".") || kept == QLatin1String("..") || kept.contains(QLatin1Char('/'))
        || kept.contains(QLatin1Char('\\')))
        return fallback;
    // Names are limited in bytes (255 on the usual file systems) and the atomic write adds a suffix to them.
    constexpr qsizetype limit = 200;
    if (kept.toUtf8().size() <= limit)
        return kept;
    const qsizetype dot = kept.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot > 0 && kept.size() - dot <= 16 ? kept.mid(dot) : QString();
    QString stem = kept.left(kept.size() - ending.size());
    const qsizetype room = limit - ending.toUtf8().size();
    // Whole characters only: a surrogate pair is never split.
    while (!stem.isEmpty() && stem.toUtf8().size() > room)
        stem.chop(stem.back().isLowSurrogate() && stem.size() > 1 ? 2 : 1);
    return stem + ending;
}

QByteArray escapeMultipartName(const QString& name)
{
    QByteArray out;
    for (char c : name.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

bool looksLike(DocumentKind kind, const QByteArray& bytes)
{
    switch (kind) {
    case DocumentKind::Pdf:
        return bytes.startsWith("%PDF-");
    case DocumentKind::Word:
        return bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
    case DocumentKind::Markdown: {
        if (bytes.contains('\0'))
            return false;
        // Stateless: a sequence cut off at the end is an error, not the start of bytes still to come.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString text = decoder(bytes);
        return !decoder.hasError();
    }
    case DocumentKind::Calendar: {
        QByteArray head = bytes.left(64);
        if (head.startsWith("\xEF\xBB\xBF"))
            head.remove(0, 3);
        return head.trimmed().startsWith("BEGIN:VCALENDAR");
    }
    case DocumentKind::Archive:
        return bytes.startsWith("PK");
    }
    return false;
}

bool validShareToken(const QString& token)
{
    // "$" would also match before a final line feed, which then went into the address.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    return re.match(token).hasMatch();
}

} // namespace api

// ---------------------------------------------------------------------------------------------------------

namespace {

// Set while the token of a deleted account may still be in the keyring: it is never used again, and removed
// at the next chance.
const QString kForgetToken = QStringLiteral("forget_stored_token");
// The keyring entry that holds the current account's token.
const QString kTokenKey = QStringLiteral("token");

// A new token is in the keyring (in place of any deleted account's): its user id names the account whose files
// are used from now on. An answer without one must not leave the account before in charge of them.
void rememberIdentity(const std::optional<QString>& user)
{
    Preferences& prefs = Preferences::instance();
    prefs.remove(kForgetToken);
    if (user)
        preference_keys::kUserId.set(*user, prefs);
    else
        preference_keys::kUserId.remove(prefs);
    prefs.sync();
}

std::shared_ptr<Api>& shared()
{
    static std::shared_ptr<Api> api;
    return api;
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// The answer must be a JSON object.
const Json& objectOf(const std::optional<Json>& answer)
{
    if (!answer || !answer->is_object())
        throw ApiFormatError("the answer is not an object");
    return *answer;
}

// The answer itself, moved out: a meeting's record can be megabytes.
Json requireObject(std::optional<Json>&& answer)
{
    return std::move(const_cast<Json&>(objectOf(answer)));
}

// The value under key of an object answer; nullptr when it is absent (or null) and may be.
const Json* member(const Json& object, const char* key, bool absentIsEmpty)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (absentIsEmpty)
            return nullptr;
        throw ApiFormatError(std::string("the answer has no ") + key);
    }
    return &*it;
}

// The list under key whose every item passes the check; nullptr when it is absent and may be.
template <typename Check>
const Json* checkedList(const std::optional<Json>& answer, const char* key, bool absentIsEmpty, Check check)
{
    const Json& object = objectOf(answer);
    const Json* list = member(object, key, absentIsEmpty);
    if (!list)
        return nullptr;
    if (!list->is_array())
        throw ApiFormatError(std::string("the answer's ") + key + " is not a list");
    for (const Json& item : *list) {
        if (!check(item))
            throw ApiFormatError(std::string("the answer's ") + key + " holds items of another kind");
    }
    return list;
}

bool isObject(const Json& item)
{
    return item.is_object();
}

// The objects of the list under key, moved out of the answer (a list of meetings is large).
std::vector<Json> requireList(std::optional<Json>&& answer, const char* key, bool absentIsEmpty = false)
{
    const Json* list = checkedList(answer, key, absentIsEmpty, isObject);
    if (!list)
        return {};
    return std::move(const_cast<Json*>(list)->get_ref<Json::array_t&>());
}

QStringList requireTexts(const std::optional<Json>& answer, const char* key, bool absentIsEmpty = false)
{
    const Json* list = checkedList(answer, key, absentIsEmpty, [](const Json& i) { return i.is_string(); });
    QStringList texts;
    if (list) {
        for (const Json& item : *list)
            texts.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return texts;
}

Json requireObjectUnder(const std::optional<Json>& answer, const char* key, bool absentIsEmpty = false)
{
    const Json& object = objectOf(answer);
    const Json* value = member(object, key, absentIsEmpty);
    if (!value)
        return Json::object();
    if (!value->is_object())
        throw ApiFormatError(std::string("the answer's ") + key + " is not an object");
    return *value;
}

QString requireTextUnder(const std::optional<Json>& answer, const char* key)
{
    const auto text = meeting_record::string(objectOf(answer), key);
    if (!text)
        throw ApiFormatError(std::string("the answer has no text ") + key);
    return *text;
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// A refused address as the log names it: a user and password typed into it stay out of the log.
QString loggedAddress(const QString& address)
{
    return QUrl(address).toDisplayString(QUrl::RemoveUserInfo);
}

// Whether the HTTP client failed the transfer itself. The errors it derives from an answer's status (a 404,
// a 500) are answers, told by their status; every other error means the answer did not arrive whole.
bool brokenTransfer(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return false;
    default:
        return true;
    }
}

QByteArray contentTypeOfLogo(const QString& file)
{
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return "image/png";
    if (lower.endsWith(QLatin1String(".webp")))
        return "image/webp";
    return "image/jpeg";
}

QHttpPart textPart(const char* name, const QString& value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArray("form-data; name=\"") + name + "\"");
    part.setBody(value.toUtf8());
    return part;
}

// A file part read from disk while the body goes out. The file is owned by the multipart.
QHttpPart filePart(const char* name, QFile* file, const QByteArray& contentType)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArray("form-data; name=\"") + name + "\"; filename=\""
                                                 + api::escapeMultipartName(QFileInfo(file->fileName()).fileName()) + "\"");
    part.setRawHeader("Content-Type", contentType);
    part.setBodyDevice(file);
    return part;
}

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& t : texts)
        list.push_back(utf8(t));
    return list;
}

QString joinMarks(const QList<qint64>& marks)
{
    Json list = Json::array();
    for (qint64 m : marks)
        list.push_back(m);
    return QString::fromStdString(list.dump());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

ApiException::ApiException(QString message_, std::optional<int> statusCode_, std::optional<Json> body_)
    : message(std::move(message_)), statusCode(statusCode_), body(std::move(body_)), utf8_(message.toUtf8())
{
}

QByteArray HttpAnswer::header(const QByteArray& name) const
{
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

Api::Api(QString baseUrl, QObject* parent)
    : QObject(parent), network_(std::make_unique<QNetworkAccessManager>())
{
    if (baseUrl.isEmpty())
        baseUrl = configuredBaseUrl();
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    if (!baseUrl.isEmpty() && !acceptableBaseUrl(baseUrl)) {
        qWarning().noquote() << "[Tessaline] the backend address must use https (plain http only on this computer):"
                             << loggedAddress(baseUrl);
        baseUrl.clear();
    }
    baseUrl_ = baseUrl;
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Api::~Api() = default;

Api& Api::instance()
{
    if (!shared())
        setInstance(std::make_shared<Api>());
    return *shared();
}

void Api::setInstance(std::shared_ptr<Api> api)
{
    // The client in use goes before the application object, with its network thread.
    static std::once_flag ends;
    if (api)
        std::call_once(ends, [] { app_end::add([] { shared().reset(); }); });
    shared() = std::move(api);
}

QString Api::configuredBaseUrl()
{
    QString url = qEnvironmentVariable("TESSALINE_BACKEND_URL").trimmed();
    if (url.isEmpty())
        url = Preferences::instance().getString(QStringLiteral("backend_url")).value_or(QString()).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (url.isEmpty())
        return {};
    if (!acceptableBaseUrl(url)) {
        qWarning().noquote() << "[Tessaline] the backend address must use https (plain http only on this computer):"
                             << loggedAddress(url);
        return {};
    }
    return url;
}

bool Api::acceptableBaseUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopback(url.host());
}

QString Api::requireBase() const
{
    if (baseUrl_.isEmpty())
        throw NetworkFailure(QNetworkReply::ProtocolUnknownError, QStringLiteral("no backend address is configured"));
    return baseUrl_;
}

QNetworkRequest Api::makeRequest(const QString& url) const
{
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Credentials never come from a prompt or a cache: the bearer token is the only authorisation.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

namespace {

// Whether the body of a finished reply, none of it read yet, is shorter than the length its head declared.
// The HTTP client finishes a reply whose connection closed mid-body with a transport error, or, depending
// on when it notices the close (on a busy machine, now and then), as a finished reply: its status (a 404 as
// readily as a 200) and the part of the body that came, which may even read as a whole answer.
// A body compressed in transit is measured after it was unpacked, and the client drops its declared length
// then, so no comparison is made.
bool cutShort(QNetworkReply* reply, int status)
{
    if (reply->operation() == QNetworkAccessManager::HeadOperation || status < 200 || status == 204 || status == 304)
        return false;
    bool known = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && reply->bytesAvailable() < declared;
}

// A limit on a whole exchange (the transfer timeout of the request only measures idle time): past it the reply
// is aborted. The timer is the reply's child and goes with it.
class ExchangeLimit
{
public:
    ExchangeLimit(QNetworkReply* reply, std::chrono::milliseconds limit)
        : timer_(new QTimer(reply)), timedOut_(std::make_shared<bool>(false))
    {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, reply, [reply, timedOut = timedOut_] {
            *timedOut = true;
            reply->abort();
        });
        timer_->start(limit);
    }

    QTimer* timer() const { return timer_; }

    // The status and headers of the finished reply, its body still to be read. Throws NetworkFailure when no
    // answer arrived: the limit passed, the connection failed, or it closed mid-body (a status line and part of a
    // body are not an answer).
    HttpAnswer answer(QNetworkReply* reply) const
    {
        timer_->stop();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*timedOut_)
            throw NetworkFailure(QNetworkReply::TimeoutError, QStringLiteral("the backend did not answer in time"));
        if (!status.isValid() || brokenTransfer(reply->error()))
            throw NetworkFailure(reply->error(), reply->errorString());
        if (cutShort(reply, status.toInt()))
            throw NetworkFailure(QNetworkReply::RemoteHostClosedError,
                                 QStringLiteral("the connection closed before the whole answer arrived"));
        HttpAnswer answer;
        answer.status = status.toInt();
        answer.headers = reply->rawHeaderPairs();
        return answer;
    }

private:
    QTimer* timer_;
    std::shared_ptr<bool> timedOut_;
};

} // namespace

QCoro::Task<HttpAnswer> Api::finish(QNetworkReply* reply, std::chrono::milliseconds limit, bool headOnly,
                                    Progress progress)
{
    const ExchangeLimit exchange(reply, limit);
    if (headOnly)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, exchange.timer(), &QTimer::stop);
    // Qt counts the bytes handed to the socket, and the kernel takes megabytes of those at once: what the
    // user sees is what left this computer, the handed bytes less the send queues. The whole shows only
    // with the answer, which the server gives once it has read the body.
    qint64 handed = 0;
    qint64 total = -1;
    qint64 shown = -1;
    QTimer poll;
    if (progress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 of) {
            if (of <= 0)
                return;
            handed = sent;
            total = of;
            if (!poll.isActive())
                poll.start(timeouts_.progressPoll);
        });
        QObject::connect(&poll, &QTimer::timeout, reply, [&] {
            const qint64 queued = send_queue::unacknowledgedBytes();
            const qint64 left = std::clamp(queued < 0 ? handed : handed - queued, std::max<qint64>(shown, 0), total - 1);
            if (left != shown) {
                shown = left;
                progress(shown, total);
            }
        });
    }
    if (!reply->isFinished()) {
        const std::chrono::milliseconds noLimit(-1);
        co_await qCoro(reply).waitForFinished(noLimit);
    }
    poll.stop();
    HttpAnswer answer;
    try {
        answer = exchange.answer(reply);
    } catch (const NetworkFailure&) {
        reply->deleteLater();
        throw;
    }
    answer.body = reply->readAll();
    // The server answered, having read the body: the last report says all of it arrived.
    if (progress && total > 0)
        progress(total, total);
    reply->deleteLater();
    co_return answer;
}

namespace {

// The token (while one is held) and the time zone of an authenticated call.
void authorise(QNetworkRequest& request, const QHash<QByteArray, QByteArray>& headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());
    if (device_timezone::name())
        request.setRawHeader("X-Timezone", device_timezone::name()->toUtf8());
}

} // namespace

QCoro::Task<HttpAnswer> Api::attemptJson(QString method, QString path, SendOptions options)
{
    QNetworkRequest request = makeRequest(requireBase() + path);
    const std::optional<QString> carried = options.withAuth ? token : std::nullopt;
    if (options.withAuth)
        authorise(request, auth());
    QByteArray body;
    const bool hasBody = options.jsonBody && method != QLatin1String("GET") && method != QLatin1String("DELETE");
    if (hasBody) {
        request.setRawHeader("Content-Type", "application/json");
        body = QByteArray::fromStdString(options.jsonBody->dump());
    }
    QNetworkReply* reply;
    if (method == QLatin1String("GET"))
        reply = network_->get(request);
    else if (method == QLatin1String("DELETE"))
        reply = network_->deleteResource(request);
    else if (hasBody)
        reply = network_->sendCustomRequest(request, method.toLatin1(), body);
    else
        reply = network_->sendCustomRequest(request, method.toLatin1());
    const std::chrono::milliseconds limit = options.timeout.value_or(timeouts_.json);
    HttpAnswer answer = co_await finish(reply, limit);
    answer.carriedToken = carried;
    co_return answer;
}

namespace {

// What a transfer on the decoding thread gives back to the caller's thread.
struct OffThreadAnswer
{
    QPromise<void> done;
    std::optional<NetworkFailure> failure;
    HttpAnswer answer;
};

// The decoding thread's own client, made there on first use: a reply delivers its bytes to the thread of the
// client that made it. A child of the decoder, it goes there before the application object does.
QNetworkAccessManager& decoderNetwork()
{
    static QNetworkAccessManager* const network = [] {
        auto* made = new QNetworkAccessManager(json::decoder());
        made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return made;
    }();
    return *network;
}

} // namespace

QCoro::Task<HttpAnswer> Api::attemptGetOffThread(QString path, SendOptions options)
{
    QNetworkRequest request = makeRequest(requireBase() + path);
    const std::optional<QString> carried = options.withAuth ? token : std::nullopt;
    if (options.withAuth)
        authorise(request, auth());
    const std::chrono::milliseconds limit = options.timeout.value_or(timeouts_.json);
    auto job = std::make_shared<OffThreadAnswer>();
    QFuture<void> finished = job->done.future();
    job->done.start();
    // The transfer, the reading and the decoding all happen on the decoding thread; this thread waits once.
    json::onDecoder([job, request, limit] {
        QNetworkReply* reply = decoderNetwork().get(request);
        const ExchangeLimit exchange(reply, limit);
        QObject::connect(reply, &QNetworkReply::finished, reply, [job, reply, exchange] {
            try {
                job->answer = exchange.answer(reply);
                job->answer.decodedWhereRead = true;
                job->answer.decoded = json::read(reply->readAll());
            } catch (const NetworkFailure& failure) {
                job->failure = failure;
            }
            reply->deleteLater();
            job->done.finish();
        });
    });
    co_await finished;
    if (job->failure)
        throw *job->failure;
    HttpAnswer answer = std::move(job->answer);
    answer.carriedToken = carried;
    co_return answer;
}

QHash<QByteArray, QByteArray> Api::auth() const
{
    QHash<QByteArray, QByteArray> headers;
    if (token)
        headers.insert("Authorization", "Bearer " + token->toUtf8());
    return headers;
}

QCoro::Task<std::optional<Json>> Api::send(QString method, QString path, SendOptions options)
{
    static const QSet<QString> methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                       QStringLiteral("PATCH"), QStringLiteral("DELETE")};
    if (!methods.contains(method))
        throw std::invalid_argument("unsupported HTTP method " + method.toStdString());
    // The program's end waits for a change until its answer is in: what the user changed just before closing the
    // window reaches the backend.
    std::optional<app_end::ChangeUnderway> change;
    if (method != QLatin1String("GET"))
        change.emplace();

    // A signed-in account's refused token left the device without one: the sign-in gate's own requests (the
    // e-mailed code) need an anonymous one, so the device registers again first. Its uploads still wait for
    // the sign-in.
    if (options.withAuth && !token && signInNeeded && !recovering) {
        try {
            co_await registerDevice();
        } catch (...) {
            // Offline or refused: the request goes without a token and fails as it would have.
        }
    }
    const bool offThread = options.readOffThread && method == QLatin1String("GET");
    const std::function<QCoro::Task<HttpAnswer>()> attempt = [this, method, path, options, offThread] {
        return offThread ? attemptGetOffThread(path, options) : attemptJson(method, path, options);
    };
    // An answer read on the decoding thread outlives the client that asked for it (its client stays): it then
    // ends here, before anything of the client is touched.
    QPointer<Api> self(this);
    const auto closed = [] {
        return NetworkFailure(QNetworkReply::OperationCanceledError, QStringLiteral("the client was closed"));
    };
    HttpAnswer answer = co_await guardNet<HttpAnswer>(attempt);
    if (!self)
        throw closed();
    // No recovery for a request that carried no token: there was nothing to renew.
    if (answer.status == 401 && options.withAuth && options.retry401 && answer.carriedToken) {
        const bool recovered = co_await recoverAuth(*answer.carriedToken);
        if (recovered)
            answer = co_await guardNet<HttpAnswer>(attempt);
        if (!self)
            throw closed();
    }
    std::optional<Json> decoded;
    if (answer.decodedWhereRead) {
        decoded = std::move(answer.decoded);
    } else {
        // A large answer is decoded on a worker thread, so the window keeps painting meanwhile.
        auto decoding = json::readOffThread(std::move(answer.body));
        decoded = co_await std::move(decoding);
    }
    if (answer.status == 200)
        co_return std::move(decoded);
    QString message;
    if (options.statusMessages.contains(answer.status))
        message = options.statusMessages.value(answer.status);
    else if (const auto server = api::serverErrorMessage(decoded))
        message = *server;
    else if (options.fallback)
        message = *options.fallback;
    else
        message = api::systemText(&AppLocalizations::somethingWentWrong);
    throw ApiException(message, answer.status,
                       decoded && decoded->is_object() ? decoded : std::nullopt);
}

std::optional<Json> Api::tryDecode(const QByteArray& text)
{
    return json::read(text);
}

QCoro::Task<> Api::deleteUnlessGone(QString path, SendOptions options)
{
    try {
        const QString method = QStringLiteral("DELETE");
        co_await send(method, path, std::move(options));
    } catch (const ApiException& e) {
        if (e.statusCode != 404)
            throw;
    }
}

QString Api::freshDeviceId()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Microseconds since the epoch in base 36, then ten random characters.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    QString id = QString::number(micros, 36);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 10; ++i)
        id += QLatin1Char(digits[random->bounded(36)]);
    return id;
}

QCoro::Task<> Api::shareRun(std::shared_ptr<SharedRun>& running, void (Api::*ended)(),
                            std::function<QCoro::Task<>()> work)
{
    if (const std::shared_ptr<SharedRun> under = running) {
        co_await qCoro(this, ended);
        if (under->failure)
            std::rethrow_exception(under->failure);
        co_return;
    }
    const auto run = std::make_shared<SharedRun>();
    running = run;
    try {
        co_await work();
    } catch (...) {
        run->failure = std::current_exception();
    }
    running.reset();
    emit(this->*ended)();
    if (run->failure)
        std::rethrow_exception(run->failure);
}

QCoro::Task<> Api::registerDevice()
{
    // Callers that come while a registration is under way (the gate's decision and home's first load start
    // together) share it and its outcome: a computer without a token makes one account.
    return shareRun(registration_, &Api::registrationEnded, [this] { return registerDeviceOnce(); });
}

QCoro::Task<> Api::registerDeviceOnce()
{
    SecureStore& store = SecureStore::instance();
    Preferences& prefs = Preferences::instance();
    // The gate is on screen while a registration is out: a sign-in that ends first has given the client the
    // identity it is to keep, and the anonymous account answered later must not replace it.
    const quint64 before = tokenChanges_;
    // A keyring that reads nothing may merely be unusable, and a token it cannot keep would be lost with
    // its account: a new account is made only where it can be kept.
    co_await store.ensureWritable();
    std::optional<QString> device = prefs.getString(QStringLiteral("device_id"));
    if (!device || device->isEmpty()) {
        device = freshDeviceId();
        prefs.setString(QStringLiteral("device_id"), *device);
        prefs.sync();
    }
    SendOptions options;
    options.jsonBody = Json{{"device_id", utf8(*device)}, {"platform", "linux"}};
    options.withAuth = false;
    options.retry401 = false;
    options.fallback = api::systemText(&AppLocalizations::couldNotSetUpAccount);
    const QString method = QStringLiteral("POST");
    const QString endpoint = QStringLiteral("/api/register");
    const std::optional<Json> answer = co_await send(method, endpoint, options);
    const Json& object = objectOf(answer);
    const QString newToken = requireTextUnder(answer, "token");
    const std::optional<QString> newUser = meeting_record::string(object, "user_id");
    if (tokenChanges_ != before)
        co_return;
    // Kept before it is used; a caller that read the keyring meanwhile found nothing and waits for this run.
    ++keyringChanges_;
    co_await store.write(kTokenKey, newToken);
    if (tokenChanges_ != before)
        co_return;
    holdToken(newToken);
    userId = newUser;
    rememberIdentity(newUser);
}

void Api::holdToken(std::optional<QString> value)
{
    token = std::move(value);
    ++tokenChanges_;
}

QCoro::Task<> Api::loadStoredToken()
{
    // Callers that come while a read is out (the gate's decision and the home's first load start together)
    // share it: one round trip to the keyring.
    return shareRun(tokenRead_, &Api::tokenReadEnded, [this] { return loadStoredTokenOnce(); });
}

QCoro::Task<> Api::loadStoredTokenOnce()
{
    // A read that comes back after the client took a token (a sign-in or a renewal finished meanwhile) or dropped
    // a refused one is older than that change: it is left unused, so that later calls are not refused and the
    // user is neither signed out nor given a new device account.
    const quint64 before = tokenChanges_;
    std::optional<QString> stored = co_await SecureStore::instance().read(kTokenKey);
    if (tokenChanges_ == before)
        token = std::move(stored);
}

QCoro::Task<> Api::init()
{
    Preferences& prefs = Preferences::instance();
    co_await forgetStoredToken();
    // A deleted account's token that the keyring would not give up is never sent again.
    if (prefs.getBool(kForgetToken).value_or(false))
        holdToken(std::nullopt);
    else if (!token) // every token the client takes is in the keyring before it is used: nothing newer there
        co_await loadStoredToken();
    userId = preference_keys::kUserId.get(prefs);

    if (!token) {
        co_await registerDevice();
        co_return;
    }

    if (!userId) {
        // The answer names the owner of the token sent; a sign-in that ended meanwhile named its own.
        const quint64 before = tokenChanges_;
        std::optional<Json> me;
        try {
            me = co_await getMe();
        } catch (...) {
            // The user id is fetched again at the next start.
        }
        if (tokenChanges_ != before)
            co_return;
        if (const auto id = me ? meeting_record::string(*me, "user_id") : std::nullopt) {
            userId = *id;
            preference_keys::kUserId.set(*userId, prefs);
            prefs.sync();
        }
    }
}

bool Api::accountSignedIn()
{
    return preference_keys::kSignedInBefore.get().value_or(false);
}

QCoro::Task<bool> Api::recoverAuth(QString refused)
{
    // A call that was out while the token changed (a sign-in, or another call's renewal, finished meanwhile)
    // was refused the old token: the current one is not dropped for it, and the call goes again with it. On a
    // busy computer such a late answer would otherwise sign out the account the user has just signed in to.
    if (token && *token != refused)
        co_return true;
    if (recovering)
        co_return false;
    if (accountSignedIn()) {
        // Registering the device again would make a fresh anonymous account, and what the user did next (a
        // recording) would be filed there, out of sight once the next start asks for a sign-in. The token is
        // dropped and the user signs in again; uploads wait as drafts meanwhile.
        recovering = true;
        holdToken(std::nullopt);
        userId.reset();
        signInNeeded = true;
        try {
            ++keyringChanges_;
            co_await SecureStore::instance().remove(kTokenKey);
        } catch (...) {
            // The refused token is gone from memory; a stored copy is refused again at the next start.
        }
        recovering = false;
        emit signInRequired();
        co_return false;
    }
    recovering = true;
    bool recovered = false;
    try {
        holdToken(std::nullopt);
        userId.reset();
        ++keyringChanges_;
        co_await SecureStore::instance().remove(kTokenKey);
        co_await init();
        recovered = token.has_value();
    } catch (...) {
        recovered = false;
    }
    recovering = false;
    co_return recovered;
}

QCoro::Task<Json> Api::adoptIdentity(Json answer)
{
    const std::optional<QString> givenToken = meeting_record::string(answer, "token");
    if (!givenToken)
        throw ApiFormatError("the sign-in answer has no token");
    const std::optional<QString> newUser = meeting_record::string(answer, "user_id");
    if (!newUser && meeting_record::has(answer, "user_id"))
        throw ApiFormatError("the sign-in answer's user_id is not a text");
    const QString newToken = *givenToken;
    // Stored before it is used: an identity the keyring refused must not serve this run only and be gone at
    // the next start.
    SecureStore& store = SecureStore::instance();
    const quint64 sent = ++keyringChanges_;
    co_await store.write(kTokenKey, newToken);
    // A change of the entry sent while this write was out (a registration's token, the removal of a refused one)
    // may have reached the keyring after it, and the next start would read that one: written once more, after it.
    if (keyringChanges_ != sent) {
        ++keyringChanges_;
        co_await store.write(kTokenKey, newToken);
    }
    holdToken(newToken);
    userId = newUser;
    signInNeeded = false;
    rememberIdentity(newUser);
    co_return answer;
}

QCoro::Task<> Api::reportClientEvent(QString kind, QString message, Json context)
{
    try {
        SendOptions options;
        options.jsonBody = Json{{"kind", utf8(kind)}, {"message", utf8(message)}, {"context", std::move(context)}};
        options.fallback = QStringLiteral("ignored");
        const QString method = QStringLiteral("POST");
        const QString endpoint = QStringLiteral("/api/client-events");
        co_await send(method, endpoint, options);
    } catch (...) {
        // Reports are never shown and never retried.
    }
}

QCoro::Task<> Api::campaignTapTask(QString campaign)
{
    try {
        SendOptions options;
        options.jsonBody = Json{{"campaign", utf8(campaign)}};
        options.fallback = QString();
        const QString method = QStringLiteral("POST");
        const QString endpoint = QStringLiteral("/api/campaign-tap");
        co_await send(method, endpoint, options);
    } catch (...) {
    }
}

void Api::campaignTap(const QString& campaign)
{
    detach(campaignTapTask(campaign));
}

// ---------------------------------------------------------------------------------------------------------
// Endpoints. Each builds its path (variable parts percent-encoded) and body, and reads its answer.

namespace {

SendOptions with(std::optional<Json> body, api::Message fallback)
{
    SendOptions o;
    o.jsonBody = std::move(body);
    if (fallback)
        o.fallback = api::systemText(fallback);
    return o;
}

SendOptions slow(SendOptions o, std::chrono::milliseconds limit)
{
    o.timeout = limit;
    return o;
}

QString meetingPath(const QString& id, const QString& rest = {})
{
    return QStringLiteral("/api/meetings/") + api::segment(id) + rest;
}

const QString GET = QStringLiteral("GET");
const QString POST = QStringLiteral("POST");
const QString PUT = QStringLiteral("PUT");
const QString PATCH = QStringLiteral("PATCH");
const QString DELETE_ = QStringLiteral("DELETE");

} // namespace

QCoro::Task<Json> Api::getMe()
{
    const QString endpoint = QStringLiteral("/api/me");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadAccount);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<> Api::updateMe(ProfileChanges c)
{
    Json body = Json::object();
    auto textOrNull = [](const QString& v) { return v.isEmpty() ? Json(nullptr) : Json(utf8(v)); };
    if (c.preferredLanguage)
        body["preferred_language"] = utf8(*c.preferredLanguage);
    if (c.readyEmailOptOut)
        body["ready_email_opt_out"] = *c.readyEmailOptOut;
    if (c.wipeAudioAfterProcessing)
        body["wipe_audio_after_processing"] = *c.wipeAudioAfterProcessing;
    if (c.localOnlyMeetings)
        body["local_only_meetings"] = *c.localOnlyMeetings;
    if (c.brandLine)
        body["brand_line"] = utf8(*c.brandLine);
    if (c.fontSize)
        body["font_size"] = utf8(*c.fontSize);
    if (c.brandName)
        body["brand_name"] = textOrNull(*c.brandName);
    if (c.brandColor)
        body["brand_color"] = textOrNull(*c.brandColor);
    const SendOptions options = with(body, &AppLocalizations::couldNotSaveSettings);
    const QString endpoint = QStringLiteral("/api/me");
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::deleteAccount(std::function<void(QString userId)> accepted)
{
    const QString endpoint = QStringLiteral("/api/me");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotDeleteAccount);
    const std::optional<QString> deleted = account_files::currentAccount();
    co_await send(DELETE_, endpoint, sendOptions);
    // The backend deleted the account: from here on the deletion is done, whatever fails on this computer
    // afterwards. What is left is retried at the next start and only logged.
    if (accepted)
        accepted(deleted.value_or(QString()));
    Preferences& prefs = Preferences::instance();
    holdToken(std::nullopt);
    userId.reset();
    signInNeeded = false;
    prefs.setBool(kForgetToken, true);
    preference_keys::kUserId.remove(prefs);
    prefs.setString(QStringLiteral("device_id"), freshDeviceId());
    prefs.sync();
    if (deleted)
        account_files::removeAccount(*deleted);
    co_await forgetStoredToken();
    try {
        co_await init();
    } catch (const std::exception& e) {
        // The next call that needs an identity registers this computer again.
        qWarning().noquote() << "[Tessaline] no new device account after the deletion yet:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Tessaline] no new device account after the deletion yet";
    }
}

QCoro::Task<> Api::forgetStoredToken()
{
    Preferences& prefs = Preferences::instance();
    if (!prefs.getBool(kForgetToken).value_or(false))
        co_return;
    try {
        ++keyringChanges_;
        co_await SecureStore::instance().remove(kTokenKey);
        prefs.remove(kForgetToken);
        prefs.sync();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] the deleted account's token is still in the keyring; removing it at the next start:"
                             << e.what();
    }
}

QCoro::Task<> Api::otpRequest(QString email)
{
    SendOptions o = with(Json{{"email", utf8(email)}}, &AppLocalizations::emailLooksWrong);
    o.statusMessages.insert(429, api::systemText(&AppLocalizations::tooManyCodes));
    const QString endpoint = QStringLiteral("/api/auth/otp/request");
    co_await send(POST, endpoint, o);
}

QCoro::Task<Json> Api::otpVerify(QString email, QString code)
{
    SendOptions o = with(Json{{"email", utf8(email)}, {"code", utf8(code)}}, &AppLocalizations::signInFailed);
    o.retry401 = false;
    o.statusMessages.insert(401, api::systemText(&AppLocalizations::wrongCode));
    const QString endpoint = QStringLiteral("/api/auth/otp/verify");
    const Json answer = requireObject(co_await send(POST, endpoint, o));
    co_return co_await adoptIdentity(answer);
}

QCoro::Task<Json> Api::authGoogle(QString idToken)
{
    const SendOptions options = with(Json{{"id_token", utf8(idToken)}}, &AppLocalizations::signInFailed);
    const QString endpoint = QStringLiteral("/api/auth/google");
    const Json answer = requireObject(co_await send(POST, endpoint, options));
    co_return co_await adoptIdentity(answer);
}

QCoro::Task<> Api::signOut()
{
    const SendOptions options = with(Json::object(), &AppLocalizations::signOutFailed);
    const QString endpoint = QStringLiteral("/api/auth/signout");
    const Json answer = requireObject(co_await send(POST, endpoint, options));
    co_await adoptIdentity(answer);
    Preferences::instance().setString(QStringLiteral("device_id"), freshDeviceId());
    Preferences::instance().sync();
}

QCoro::Task<QStringList> Api::setGlossary(QStringList terms)
{
    const SendOptions options = with(Json{{"terms", textList(terms)}}, &AppLocalizations::couldNotSaveTerms);
    const QString endpoint = QStringLiteral("/api/me/glossary");
    co_return requireTexts(co_await send(PUT, endpoint, options),
                           "glossary");
}

QCoro::Task<QStringList> Api::brandSiteColors(QString url)
{
    const SendOptions options = with(Json{{"url", utf8(url)}}, &AppLocalizations::couldNotReadSite);
    const QString endpoint = QStringLiteral("/api/me/brand-site");
    co_return requireTexts(co_await send(POST, endpoint, options),
                           "colors", true);
}

QCoro::Task<> Api::deleteBrandLogo()
{
    const QString endpoint = QStringLiteral("/api/me/brand-logo");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotRemoveLogo);
    co_await send(DELETE_, endpoint, sendOptions);
}

QCoro::Task<std::vector<Json>> Api::listMeetings()
{
    const QString endpoint = QStringLiteral("/api/meetings");
    SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadMeetings);
    // A long list runs to megabytes: read and decoded where its bytes arrive.
    sendOptions.readOffThread = true;
    std::optional<Json> answer = co_await send(GET, endpoint, sendOptions);
    // Only the list moves out; the tips beside it stay in the answer.
    std::vector<Json> meetings = requireList(std::move(answer), "meetings");
    const Json& object = *answer;
    tip = object.contains("tip") && object["tip"].is_object() ? std::optional<Json>(object["tip"]) : std::nullopt;
    tips.clear();
    if (object.contains("tips") && object["tips"].is_array())
        for (const Json& t : object["tips"])
            if (t.is_object())
                tips.push_back(t);
    co_return meetings;
}

QCoro::Task<Json> Api::getMeeting(QString id)
{
    const QString endpoint = meetingPath(id);
    SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadThisMeeting);
    // A long meeting's record runs to megabytes: read and decoded where its bytes arrive.
    sendOptions.readOffThread = true;
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<> Api::patchMeeting(QString id, MeetingChanges c)
{
    Json body = Json::object();
    if (c.speakerNames)
        body["speaker_names"] = *c.speakerNames;
    if (c.bookmarked)
        body["bookmarked"] = *c.bookmarked;
    const SendOptions options = with(body, &AppLocalizations::couldNotSaveTryAgain);
    const QString endpoint = meetingPath(id);
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::moveMeeting(QString id, std::optional<QString> folderId)
{
    const SendOptions options = with(Json{{"folder_id", folderId ? Json(utf8(*folderId)) : Json(nullptr)}}, &AppLocalizations::couldNotMoveTryAgain);
    const QString endpoint = meetingPath(id);
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::dismissFolderSuggestion(QString id)
{
    const SendOptions options = with(Json{{"folder_suggested", nullptr}}, &AppLocalizations::couldNotDismiss);
    const QString endpoint = meetingPath(id);
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::deleteMeeting(QString id)
{
    const QString endpoint = meetingPath(id);
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotDeleteTryAgain);
    co_await send(DELETE_, endpoint, sendOptions);
}

QCoro::Task<> Api::retryMeeting(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/retry"));
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotRetryTryAgain);
    co_await send(POST, endpoint, sendOptions);
}

QCoro::Task<> Api::purgeCloud(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/purge-cloud"));
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotSaveTryAgain);
    co_await send(POST, endpoint, sendOptions);
}

QCoro::Task<std::vector<Json>> Api::search(QString query)
{
    const QString endpoint = QStringLiteral("/api/search?q=") + api::component(query);
    const SendOptions sendOptions = with({}, &AppLocalizations::searchFailed);
    co_return requireList(co_await send(GET, endpoint, sendOptions),
                          "results");
}

QCoro::Task<std::vector<Json>> Api::listFolders()
{
    const QString endpoint = QStringLiteral("/api/folders");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadFolders);
    co_return requireList(co_await send(GET, endpoint, sendOptions), "folders");
}

QCoro::Task<Json> Api::createFolder(QString name)
{
    const SendOptions options = with(Json{{"name", utf8(name)}}, &AppLocalizations::couldNotCreateFolder);
    const QString endpoint = QStringLiteral("/api/folders");
    co_return requireObjectUnder(co_await send(POST, endpoint, options),
                                 "folder");
}

QCoro::Task<> Api::renameFolder(QString id, QString name)
{
    const SendOptions options = with(Json{{"name", utf8(name)}}, &AppLocalizations::couldNotRenameFolder);
    const QString endpoint = QStringLiteral("/api/folders/") + api::segment(id);
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::deleteFolder(QString id)
{
    const QString endpoint = QStringLiteral("/api/folders/") + api::segment(id);
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotDeleteFolder);
    co_await send(DELETE_, endpoint, sendOptions);
}

QCoro::Task<Json> Api::translateMeeting(QString id, QString language)
{
    const SendOptions options = slow(with(Json{{"language", utf8(language)}}, &AppLocalizations::translationFailed), timeouts_.slow);
    const QString endpoint = meetingPath(id, QStringLiteral("/translate"));
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<std::vector<Json>> Api::getInsights(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/insights"));
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadInsights);
    co_return requireList(co_await send(GET, endpoint, sendOptions),
                          "talk_ratio");
}

QCoro::Task<Json> Api::getVibe(QString id)
{
    const SendOptions options = slow(with(Json::object(), &AppLocalizations::couldNotReadVibe), timeouts_.slow);
    const QString endpoint = meetingPath(id, QStringLiteral("/vibe"));
    co_return requireObjectUnder(co_await send(POST, endpoint, options),
                                 "vibe", true);
}

QCoro::Task<Json> Api::askMeeting(QString id, QString question)
{
    const SendOptions options = slow(with(Json{{"question", utf8(question)}}, &AppLocalizations::couldNotAnswer), timeouts_.slow);
    const QString endpoint = meetingPath(id, QStringLiteral("/ask"));
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<Json> Api::followupDraft(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/followup"));
    const SendOptions sendOptions = slow(with({}, &AppLocalizations::couldNotDraftEmail), timeouts_.slow);
    co_return requireObject(co_await send(POST, endpoint, sendOptions));
}

QCoro::Task<QStringList> Api::emailMinutes(QString id)
{
    const SendOptions options = slow(with(Json::object(), &AppLocalizations::couldNotSendTryAgain), timeouts_.slow);
    const QString endpoint = meetingPath(id, QStringLiteral("/email"));
    co_return requireTexts(co_await send(POST, endpoint, options),
                           "sent_to");
}

QCoro::Task<Json> Api::createShareLink(QString id, std::optional<int> expiresInDays, bool redact)
{
    const Json body{{"redact", redact}, {"expires_in_days", expiresInDays ? Json(*expiresInDays) : Json(nullptr)}};
    const SendOptions options = with(body, &AppLocalizations::couldNotCreateLink);
    const QString endpoint = meetingPath(id, QStringLiteral("/share-link"));
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<Json> Api::patchMinutes(QString id, Json minutes)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/minutes"));
    const SendOptions sendOptions = with(std::move(minutes), &AppLocalizations::couldNotSaveTryAgain);
    co_return requireObjectUnder(co_await send(PATCH, endpoint, sendOptions),
                                 "summary_json");
}

QCoro::Task<> Api::updateMinutesItem(QString id, QString kind, int idx, std::optional<QString> text, bool remove)
{
    Json body{{"kind", utf8(kind)}, {"idx", idx}};
    if (text)
        body["text"] = utf8(*text);
    if (remove)
        body["delete"] = true;
    const SendOptions options = with(body, &AppLocalizations::couldNotUpdateTryAgain);
    const QString endpoint = meetingPath(id, QStringLiteral("/minutes/items"));
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<> Api::editSegment(QString id, int index, std::optional<QString> text, std::optional<QString> speaker)
{
    Json body = Json::object();
    if (text)
        body["text"] = utf8(*text);
    if (speaker)
        body["speaker"] = utf8(*speaker);
    const SendOptions options = with(body, &AppLocalizations::couldNotSaveFix);
    const QString endpoint = meetingPath(id, QStringLiteral("/segments/") + QString::number(index));
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<Json> Api::replaceTermEverywhere(QString id, QString from, QString to)
{
    const SendOptions options = with(Json{{"from", utf8(from)}, {"to", utf8(to)}}, &AppLocalizations::couldNotReplaceTryAgain);
    const QString endpoint = meetingPath(id, QStringLiteral("/replace-term"));
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<std::vector<Json>> Api::suggestTermVariants(QString id, QString term)
{
    const SendOptions options = with(Json{{"term", utf8(term)}}, &AppLocalizations::couldNotGetSuggestions);
    const QString endpoint = meetingPath(id, QStringLiteral("/fix-term/suggest"));
    co_return requireList(co_await send(POST, endpoint, options),
                          "variants");
}

QCoro::Task<> Api::deleteAudio(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/audio"));
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotDeleteRecording);
    co_await send(DELETE_, endpoint, sendOptions);
}

QCoro::Task<std::vector<Json>> Api::listParticipants(QString id)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/participants"));
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadParticipants);
    co_return requireList(co_await send(GET, endpoint, sendOptions),
                          "participants");
}

QCoro::Task<> Api::addParticipant(QString id, std::optional<QString> name, std::optional<QString> personId)
{
    Json body = Json::object();
    if (personId)
        body["person_id"] = utf8(*personId);
    if (name)
        body["name"] = utf8(*name);
    const SendOptions options = with(body, &AppLocalizations::couldNotAddTryAgain);
    const QString endpoint = meetingPath(id, QStringLiteral("/participants"));
    co_await send(POST, endpoint, options);
}

QCoro::Task<> Api::removeParticipant(QString id, QString personId)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/participants/") + api::segment(personId));
    try {
        const SendOptions options = with({}, &AppLocalizations::couldNotRemoveTryAgain);
        co_await send(DELETE_, endpoint, options);
    } catch (const ApiException& e) {
        // Someone already gone is what was asked for; any other refusal left the person in the meeting.
        if (e.statusCode != 404)
            throw;
    }
}

QCoro::Task<std::vector<Json>> Api::listPeople(QString query)
{
    QString path = QStringLiteral("/api/people");
    if (!query.isEmpty())
        path += QStringLiteral("?q=") + api::component(query);
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadPeople);
    co_return requireList(co_await send(GET, path, sendOptions), "people");
}

QCoro::Task<Json> Api::getPersonOverview(QString personId)
{
    const QString endpoint = QStringLiteral("/api/people/") + api::segment(personId) + QStringLiteral("/overview");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadPerson);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<std::optional<QString>> Api::patchPerson(QString personId, std::optional<QString> name,
                                                     std::optional<QString> email, bool clearEmail)
{
    Json body = Json::object();
    if (name)
        body["name"] = utf8(*name);
    if (clearEmail)
        body["email"] = nullptr;
    else if (email)
        body["email"] = utf8(*email);
    std::optional<QString> conflict;
    try {
        const SendOptions options = with(body, &AppLocalizations::couldNotSaveTryAgain);
        const QString endpoint = QStringLiteral("/api/people/") + api::segment(personId);
        co_await send(PATCH, endpoint, options);
    } catch (const ApiException& e) {
        if (e.statusCode != 409)
            throw;
        // The name or e-mail belongs to another person: the caller offers to merge.
        conflict = QString();
        if (e.body)
            conflict = meeting_record::string(*e.body, "conflict_id").value_or(QString());
    }
    co_return conflict;
}

QCoro::Task<> Api::mergePerson(QString personId, QString intoId)
{
    const SendOptions options = with(Json{{"into", utf8(intoId)}}, &AppLocalizations::couldNotMergeTryAgain);
    const QString endpoint = QStringLiteral("/api/people/") + api::segment(personId) + QStringLiteral("/merge");
    co_await send(POST, endpoint, options);
}

QCoro::Task<std::vector<Json>> Api::getTasks()
{
    const QString endpoint = QStringLiteral("/api/tasks");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadTasks);
    co_return requireList(co_await send(GET, endpoint, sendOptions), "tasks");
}

QCoro::Task<> Api::setTaskDone(QString id, int idx, bool done)
{
    const SendOptions options = with(Json{{"done", done}}, &AppLocalizations::couldNotUpdateTask);
    const QString endpoint = meetingPath(id, QStringLiteral("/tasks/%1/done").arg(idx));
    co_await send(POST, endpoint, options);
}

QCoro::Task<> Api::setTaskDue(QString id, int idx, std::optional<QString> dueDate)
{
    const SendOptions options = with(Json{{"due_date", dueDate ? Json(utf8(*dueDate)) : Json(nullptr)}}, &AppLocalizations::couldNotSaveDate);
    const QString endpoint = meetingPath(id, QStringLiteral("/tasks/%1").arg(idx));
    co_await send(PATCH, endpoint, options);
}

QCoro::Task<std::vector<Json>> Api::listTeams()
{
    const QString endpoint = QStringLiteral("/api/teams");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadTeams);
    co_return requireList(co_await send(GET, endpoint, sendOptions), "teams");
}

QCoro::Task<Json> Api::createTeam(QString name)
{
    const SendOptions options = with(Json{{"name", utf8(name)}}, &AppLocalizations::couldNotCreateTeam);
    const QString endpoint = QStringLiteral("/api/teams");
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<Json> Api::joinTeam(QString code)
{
    const SendOptions options = with(Json{{"code", utf8(code)}}, &AppLocalizations::couldNotJoinTeam);
    const QString endpoint = QStringLiteral("/api/teams/join");
    co_return requireObject(co_await send(POST, endpoint, options));
}

QCoro::Task<Json> Api::getTeam(QString teamId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId);
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadThisTeam);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<> Api::leaveTeam(QString teamId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId) + QStringLiteral("/leave");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLeaveTeam);
    co_await send(POST, endpoint, sendOptions);
}

QCoro::Task<> Api::deleteTeam(QString teamId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId);
    SendOptions options = with({}, &AppLocalizations::couldNotDeleteTryAgain);
    co_await deleteUnlessGone(endpoint, std::move(options));
}

QCoro::Task<std::vector<Json>> Api::getTeamTasks(QString teamId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId) + QStringLiteral("/tasks");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadTeamTasks);
    co_return requireList(co_await send(GET, endpoint, sendOptions),
                          "tasks");
}

QCoro::Task<Json> Api::getTeamMeeting(QString teamId, QString meetingId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId) + QStringLiteral("/meetings/") + api::segment(meetingId);
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadThisMeeting);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<> Api::shareMeetingToTeam(QString teamId, QString meetingId)
{
    const SendOptions options = with(Json{{"meeting_id", utf8(meetingId)}}, &AppLocalizations::couldNotShare);
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId) + QStringLiteral("/meetings");
    co_await send(POST, endpoint, options);
}

QCoro::Task<> Api::unshareTeamMeeting(QString teamId, QString meetingId)
{
    const QString endpoint = QStringLiteral("/api/teams/") + api::segment(teamId) + QStringLiteral("/meetings/") + api::segment(meetingId);
    SendOptions options = with({}, &AppLocalizations::couldNotRemoveTryAgain);
    co_await deleteUnlessGone(endpoint, std::move(options));
}

QCoro::Task<Json> Api::getSharePreview(QString shareToken)
{
    // A token from a link goes into an address only when it has the shape the backend issues.
    if (!api::validShareToken(shareToken))
        throw ApiException(api::systemText(&AppLocalizations::shareLinkUnavailable));
    SendOptions o = with({}, &AppLocalizations::shareLinkUnavailable);
    o.withAuth = false;
    o.retry401 = false;
    const QString endpoint = QStringLiteral("/api/shares/") + shareToken;
    co_return requireObject(co_await send(GET, endpoint, o));
}

QCoro::Task<QString> Api::importShare(QString shareToken)
{
    if (!api::validShareToken(shareToken))
        throw ApiException(api::systemText(&AppLocalizations::couldNotImportMeeting));
    const QString endpoint = QStringLiteral("/api/shares/") + shareToken + QStringLiteral("/import");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotImportMeeting);
    co_return requireTextUnder(co_await send(POST, endpoint, sendOptions),
                               "id");
}

QCoro::Task<Json> Api::getSelf()
{
    const QString endpoint = QStringLiteral("/api/self");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadSelf);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<> Api::setSelfPin(QString meetingId, QString list, int idx, QString text, bool on)
{
    const SendOptions options = with(Json{{"meeting_id", utf8(meetingId)}, {"list", utf8(list)}, {"idx", idx}, {"text", utf8(text)}, {"on", on}}, &AppLocalizations::couldNotPin);
    const QString endpoint = QStringLiteral("/api/self/pin");
    co_await send(POST, endpoint, options);
}

QCoro::Task<Json> Api::getStats()
{
    const QString endpoint = QStringLiteral("/api/stats");
    const SendOptions sendOptions = with({}, &AppLocalizations::couldNotLoadStats);
    co_return requireObject(co_await send(GET, endpoint, sendOptions));
}

QCoro::Task<std::vector<Json>> Api::getTemplates()
{
    SendOptions o = with({}, &AppLocalizations::couldNotLoadTemplates);
    o.withAuth = false;
    o.retry401 = false;
    const QString endpoint = QStringLiteral("/api/templates");
    co_return requireList(co_await send(GET, endpoint, o), "templates");
}

QCoro::Task<Json> Api::prepBriefs(QStringList titles)
{
    const SendOptions options = with(Json{{"titles", textList(titles)}}, &AppLocalizations::couldNotLoadBriefs);
    const QString endpoint = QStringLiteral("/api/prep");
    co_return requireObjectUnder(co_await send(POST, endpoint, options),
                                 "briefs", true);
}

QCoro::Task<Json> Api::ask(QString question)
{
    SendOptions o = slow(with(Json{{"question", utf8(question)}}, &AppLocalizations::couldNotAnswer), timeouts_.ask);
    o.statusMessages.insert(429, api::systemText(&AppLocalizations::tooManyQuestions));
    const QString endpoint = QStringLiteral("/api/ask");
    co_return requireObject(co_await send(POST, endpoint, o));
}

// ---------------------------------------------------------------------------------------------------------
// File transfers

QCoro::Task<QString> Api::uploadMeeting(QString file, Progress progress, std::optional<QString> outputLanguage,
                                        std::optional<QString> tier, UploadFields f)
{
    // Lengths are known beforehand and the files are read while the body goes out: a recording is never
    // held in memory whole.
    if (signInNeeded)
        throw ApiException(api::systemText(&AppLocalizations::uploadFailedTryAgain), 401);
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    std::unique_ptr<QHttpMultiPart> owner(multipart);
    multipart->append(textPart("client_upload_id", QFileInfo(file).fileName()));
    if (f.durationSec)
        multipart->append(textPart("duration_sec", QString::number(*f.durationSec)));
    // A start that cannot be written as a time (a draft named by no real moment) is left out.
    const QString startedAt = f.startedAt ? iso_time::format(*f.startedAt) : QString();
    if (!startedAt.isEmpty())
        multipart->append(textPart("started_at", startedAt));
    if (f.parentId)
        multipart->append(textPart("parent_id", *f.parentId));
    if (f.title && !f.title->trimmed().isEmpty())
        multipart->append(textPart("title", f.title->trimmed()));
    if (f.templateId)
        multipart->append(textPart("template", *f.templateId));
    if (f.consentNoted)
        multipart->append(textPart("consent_noted", QStringLiteral("true")));
    if (f.teamId && !f.teamId->isEmpty())
        multipart->append(textPart("team_id", *f.teamId));
    if (outputLanguage && !outputLanguage->isEmpty())
        multipart->append(textPart("output_language", *outputLanguage));
    if (tier && !tier->isEmpty())
        multipart->append(textPart("tier", *tier));
    if (!f.marks.isEmpty())
        multipart->append(textPart("marks", joinMarks(f.marks)));
    for (const QString& path : QStringList{file} + f.extraParts) {
        auto* device = new QFile(path, multipart);
        if (!device->open(QIODevice::ReadOnly))
            throw ApiException(api::systemText(&AppLocalizations::uploadFailedTryAgain));
        multipart->append(filePart("audio", device, "application/octet-stream"));
    }

    const std::function<QCoro::Task<HttpAnswer>()> attempt = [&]() -> QCoro::Task<HttpAnswer> {
        QNetworkRequest request = makeRequest(requireBase() + QStringLiteral("/api/meetings"));
        // Qt passes on at most one report of the bytes it handed over per 100 ms and drops the rest, so
        // between two of them what has left this computer could not be told: the bar stood, then leapt.
        if (progress)
            request.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
        const auto headers = auth();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.setRawHeader(it.key(), it.value());
        QNetworkReply* reply = network_->post(request, multipart);
        owner.release()->setParent(reply);
        return finish(reply, timeouts_.upload, true, progress);
    };
    const HttpAnswer answer = co_await guardNet<HttpAnswer>(attempt);
    const std::optional<Json> decoded = tryDecode(answer.body);
    if (answer.status != 200)
        throw ApiException(api::serverErrorMessage(decoded).value_or(api::systemText(&AppLocalizations::uploadFailedTryAgain)),
                           answer.status, decoded && decoded->is_object() ? decoded : std::nullopt);
    detach(Analytics::recordingUploaded());
    co_return requireTextUnder(decoded, "id");
}

QCoro::Task<> Api::uploadBrandLogo(QString file)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    std::unique_ptr<QHttpMultiPart> owner(multipart);
    auto* device = new QFile(file, multipart);
    if (!device->open(QIODevice::ReadOnly))
        throw ApiException(api::systemText(&AppLocalizations::couldNotUploadLogo));
    multipart->append(filePart("logo", device, contentTypeOfLogo(file)));
    QNetworkRequest request = makeRequest(requireBase() + QStringLiteral("/api/me/brand-logo"));
    const auto headers = auth();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());
    QNetworkReply* reply = network_->post(request, multipart);
    owner.release()->setParent(reply);
    // Failures of the connection reach the caller as they are.
    const HttpAnswer answer = co_await finish(reply, timeouts_.logo, true);
    if (answer.status != 200)
        throw ApiException(api::systemText(&AppLocalizations::couldNotUploadLogo));
}

QCoro::Task<HttpAnswer> Api::downloadWithRecovery(std::function<QString()> url, std::chrono::milliseconds limit)
{
    const std::function<QCoro::Task<HttpAnswer>()> attempt = [this, url, limit]() -> QCoro::Task<HttpAnswer> {
        const std::optional<QString> carried = token;
        QNetworkReply* reply = network_->get(makeRequest(url()));
        HttpAnswer answer = co_await finish(reply, limit);
        answer.carriedToken = carried;
        co_return answer;
    };
    HttpAnswer answer = co_await guardNet<HttpAnswer>(attempt);
    if (answer.status == 401 && answer.carriedToken) {
        const bool recovered = co_await recoverAuth(*answer.carriedToken);
        if (recovered)
            answer = co_await guardNet<HttpAnswer>(attempt);
    }
    co_return answer;
}

namespace {

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

// Writes a download into the private folder under a safe name. A file kept there before under that name may still
// be offered by a share sheet, open in a viewer or attached to a mail: another document of the name (a meeting of
// the same title, other sections) goes into a folder of its own beside it, so the name the user sees stays.
QString keep(const QByteArray& bytes, const QString& wanted, const QString& fallback)
{
    const QString name = api::privateFileName(wanted, fallback);
    QString path = folders::privateTemp() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
        if (holds(path, bytes))
            return path;
        QTemporaryDir own(folders::privateTemp() + QLatin1Char('/') + folders::keptFolderPrefix()
                          + QStringLiteral("XXXXXX"));
        own.setAutoRemove(false);
        if (!own.isValid())
            throw std::runtime_error("Could not save " + name.toStdString() + ": " + own.errorString().toStdString());
        path = own.path() + QLatin1Char('/') + name;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("Could not save " + name.toStdString() + ": " + out.errorString().toStdString());
    return path;
}

} // namespace

QCoro::Task<QString> Api::download(QString path, std::optional<QString> lang, QString fileName, QString failureMessage,
                                   api::DocumentKind kind, std::optional<QString> sections)
{
    const std::function<QString()> url = [this, path, lang, sections] {
        QString u = requireBase() + path + QStringLiteral("?token=") + api::component(token.value_or(QString()));
        if (lang)
            u += QStringLiteral("&lang=") + api::component(*lang);
        if (sections)
            u += QStringLiteral("&sections=") + api::component(*sections);
        return u;
    };
    const HttpAnswer answer = co_await downloadWithRecovery(url, timeouts_.slow);
    if (answer.status != 200)
        throw ApiException(failureMessage, answer.status);
    // A proxy's or a server's error page can come with status 200: it is never saved under a document's name.
    if (!api::looksLike(kind, answer.body)) {
        qWarning().noquote() << "[Tessaline] a download of" << path << "is no document of its kind:" << answer.body.size()
                             << "bytes";
        throw ApiException(failureMessage, answer.status);
    }
    co_return keep(answer.body, fileName, QStringLiteral("download"));
}

QCoro::Task<QString> Api::downloadPdf(QString id, QString title, std::optional<QString> lang, std::optional<QString> sections)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/pdf"));
    const QString fileName = safeName(title) + QStringLiteral("-minutes.pdf");
    const QString failureMessage = api::systemText(&AppLocalizations::pdfNotReadyYet);
    co_return co_await download(endpoint, lang, fileName, failureMessage, api::DocumentKind::Pdf, sections);
}

QCoro::Task<QString> Api::downloadDocx(QString id, QString title, std::optional<QString> lang, std::optional<QString> sections)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/docx"));
    const QString fileName = safeName(title) + QStringLiteral("-minutes.docx");
    const QString failureMessage = api::systemText(&AppLocalizations::docNotReadyYet);
    co_return co_await download(endpoint, lang, fileName, failureMessage, api::DocumentKind::Word, sections);
}

QCoro::Task<QString> Api::downloadMd(QString id, QString title, std::optional<QString> lang, std::optional<QString> sections)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/md"));
    const QString fileName = safeName(title) + QStringLiteral("-transcript.md");
    const QString failureMessage = api::systemText(&AppLocalizations::transcriptNotReadyYet);
    co_return co_await download(endpoint, lang, fileName, failureMessage, api::DocumentKind::Markdown, sections);
}

QCoro::Task<QString> Api::downloadTaskIcs(QString id, int idx, QString title)
{
    const QString endpoint = meetingPath(id, QStringLiteral("/tasks/%1/ics").arg(idx));
    // A task written wholly in another script keeps no character of its text: it still gets a visible name.
    const QString base = safeName(title);
    const QString fileName = (base.isEmpty() ? QStringLiteral("task") : base) + QStringLiteral(".ics");
    const QString failureMessage = api::systemText(&AppLocalizations::couldNotBuildCalendarEvent);
    co_return co_await download(endpoint, std::nullopt, fileName, failureMessage, api::DocumentKind::Calendar);
}

QCoro::Task<QString> Api::downloadArchive(QString pathAndQuery, std::chrono::milliseconds limit,
                                          std::function<QString(const HttpAnswer&)> failureMessage)
{
    const std::function<QString()> url = [this, pathAndQuery] {
        const QChar joiner = pathAndQuery.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        return requireBase() + pathAndQuery + joiner + QStringLiteral("token=") + api::component(token.value_or(QString()));
    };
    const HttpAnswer answer = co_await downloadWithRecovery(url, limit);
    if (answer.status != 200)
        throw ApiException(failureMessage(answer), answer.status);
    // A proxy's error page with status 200 is no archive: kept and shared as one, the user would take it for their
    // data.
    if (!api::looksLike(api::DocumentKind::Archive, answer.body)) {
        qWarning().noquote() << "[Tessaline] a download of" << pathAndQuery.section(QLatin1Char('?'), 0, 0)
                             << "is no archive:" << answer.body.size() << "bytes";
        throw ApiException(failureMessage(answer), answer.status);
    }
    const QByteArray disposition = answer.header("Content-Disposition");
    const QString name = api::exportFileName(disposition.isNull() ? std::nullopt
                                                                  : std::optional<QString>(QString::fromUtf8(disposition)));
    co_return keep(answer.body, name, QStringLiteral("tessaline-export.zip"));
}

QCoro::Task<QString> Api::downloadPdfZip(QStringList ids)
{
    QStringList encoded;
    for (const QString& id : ids)
        encoded << api::component(id);
    const QString endpoint = QStringLiteral("/api/export/pdfs?ids=") + encoded.join(QLatin1Char(','));
    const std::function<QString(const HttpAnswer&)> failureMessage = [](const HttpAnswer& a) { return api::serverErrorMessage(tryDecode(a.body)) .value_or(api::systemText(&AppLocalizations::couldNotPreparePdfs)); };
    co_return co_await downloadArchive(endpoint,
                                       timeouts_.archive, failureMessage);
}

QCoro::Task<QString> Api::downloadExport()
{
    const QString endpoint = QStringLiteral("/api/export");
    const std::function<QString(const HttpAnswer&)> failureMessage = [](const HttpAnswer& a) { if (a.status == 429) return api::systemText(&AppLocalizations::justExportedWait); return api::serverErrorMessage(tryDecode(a.body)).value_or(api::systemText(&AppLocalizations::couldNotPrepareExport)); };
    co_return co_await downloadArchive(endpoint, timeouts_.archive, failureMessage);
}

QString Api::safeName(const QString& title)
{
    QString kept;
    for (QChar c : title) {
        const ushort u = c.unicode();
        const bool asciiWord = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (asciiWord || c.isSpace() || u == '-')
            kept += c;
    }
    // Every kind of space counts, the no-break space included: one hyphen stands for each run of them.
    QString name;
    bool inSpace = false;
    for (QChar c : kept.trimmed()) {
        if (c.isSpace()) {
            if (!inSpace)
                name += QLatin1Char('-');
            inSpace = true;
        } else {
            name += c;
            inSpace = false;
        }
    }
    return name;
}

QString Api::audioUrl(const QString& id) const
{
    return baseUrl_ + meetingPath(id, QStringLiteral("/audio?token=")) + api::component(token.value_or(QString()));
}
