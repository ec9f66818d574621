#include "platform/google_sign_in.h"

#include "platform/app_end.h"
#include "platform/json_read.h"

#include "platform/json.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// The environment wins over the stored preference. Both are trimmed, so a variable holding only
// blanks counts as unset and falls through to the preference.
QString setting(const char* env, const char* key)
{
    const QString fromEnv = qEnvironmentVariable(env).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    return Preferences::instance().getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
}

// The URL-safe alphabet without padding can stand in a query as it is: 32 bytes become 43
// characters, with the closing "=" left off.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Draws from the operating system's generator; bounded() excludes its limit, so each byte lies
// between 0 and 255.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(rng->bounded(256));
    return bytes;
}

// The page the browser shows once it has handed the answer back. It holds no words: the app, not the
// browser, tells the user what happened, in the user's language.
QByteArray resultPage(bool ok)
{
    const QByteArray mark = ok ? "&#10003;" : "&#10007;";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tessaline</title></head>"
           "<body style=\"font-family:sans-serif;text-align:center;padding-top:20vh;color:#4F46E5\">"
           "<div style=\"font-size:64px\">" + mark + "</div><div style=\"font-size:20px\">Tessaline</div>"
           "</body></html>";
}

// Sends one complete response and ends the connection. disconnectFromHost() lets the written bytes
// go out first, and Content-Length counts the bytes of the body alone.
void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: text/html; charset=utf-8\r\n";
    head += "Cache-Control: no-store\r\n";
    head += "Connection: close\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

} // namespace

// One sign-in's listener on 127.0.0.1: it waits for the browser to come back with the answer to our
// `state`, then stops listening. Requests with another state (a stale tab, another page poking at the port)
// are turned away without ending the sign-in.
class LoopbackFlow final : public QObject
{
    Q_OBJECT
public:
    // A flow leaves Pending once and never returns to it. Cancelled also stands for a time-out and
    // for a browser that did not open.
    enum class Result
    {
        Pending,
        Code,
        Cancelled,
        ClientNotAccepted,
        ProviderError,
    };

    LoopbackFlow(QString state, QObject* parent) : QObject(parent), state_(std::move(state))
    {
        connect(&server_, &QTcpServer::newConnection, this, &LoopbackFlow::accept);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(Result::Cancelled); });
    }

    // Port 0 lets the system pick a free port, so redirectUri() is meaningful only after listen()
    // has succeeded and before finish() closes the server.
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString redirectUri() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    void startTimer(std::chrono::milliseconds limit) { timer_.start(limit); }

    // The first result wins; later calls, such as a cancel after the code has come, change
    // nothing. Result and detail are set before done() is emitted, because the coroutine waiting
    // for it may read them during the emit.
    void finish(Result result, QString detail = {})
    {
        if (result_ != Result::Pending)
            return;
        result_ = result;
        detail_ = std::move(detail);
        timer_.stop();
        server_.close();
        emit done();
    }

    Result result() const { return result_; }
    // The code for Result::Code; the provider's error code for the failures.
    const QString& detail() const { return detail_; }

signals:
    void done();

private:
    // The most bytes, 16384, that a connection may send without completing its header.
    static constexpr int kMaxRequest = 16 * 1024;

    void accept()
    {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The bytes of a request still coming belong to its connection and go with it: a connection that
            // breaks off leaves nothing for the next one.
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, buffer = QByteArray()]() mutable { read(socket, buffer); });
        }
    }

    // A request can arrive in pieces, so bytes gather until the blank line that ends the header.
    // After "GET / HT" nothing happens yet; the rest completes it. Only the request line is then
    // used.
    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxRequest) {
                buffer.clear();
                answer(socket, 431, "Request Header Fields Too Large", {});
            }
            return;
        }
        const QByteArray head = buffer.left(end);
        buffer.clear();
        // A request without header fields has no line break left in `head`, so indexOf() gives -1
        // and the whole of it is the request line.
        handle(socket, head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n")));
    }

    void handle(QTcpSocket* socket, const QByteArray& requestLine)
    {
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() != 3 || parts[0] != "GET" || !parts[1].startsWith('/')) {
            answer(socket, 400, "Bad Request", {});
            return;
        }
        // The request holds only path and query, as in "/?state=s&code=c"; the prefix makes it a
        // full URL that QUrl can take apart.
        const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(parts[1]));
        // Browsers also ask for things such as /favicon.ico on their own; those get a 404 and the
        // flow keeps waiting.
        if (url.path() != QLatin1String("/")) {
            answer(socket, 404, "Not Found", {});
            return;
        }
        const QUrlQuery query(url);
        // Checked before `error` and `code` are looked at, so a request with a foreign state
        // cannot end the flow, not even with an error. A repeated request after the end is turned
        // away here too.
        if (result_ != Result::Pending || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_) {
            answer(socket, 400, "Bad Request", resultPage(false));
            return;
        }
        const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (!error.isEmpty()) {
            // In each branch the page is written before finish(), whose done() can resume signIn()
            // and have the flow disposed of.
            answer(socket, 200, "OK", resultPage(false));
            // The user declining at the provider is no failure: signIn() answers nullopt for it,
            // while the other errors become exceptions.
            if (error == QLatin1String("access_denied"))
                finish(Result::Cancelled);
            else if (error == QLatin1String("invalid_client") || error == QLatin1String("unauthorized_client"))
                finish(Result::ClientNotAccepted, error);
            else
                finish(Result::ProviderError, error);
        } else if (!code.isEmpty()) {
            answer(socket, 200, "OK", resultPage(true));
            finish(Result::Code, code);
        } else {
            answer(socket, 200, "OK", resultPage(false));
            finish(Result::ProviderError, QStringLiteral("no code"));
        }
    }

    QString state_;
    QTcpServer server_;
    QTimer timer_;
    Result result_ = Result::Pending;
    QString detail_;
};

// ---------------------------------------------------------------------------------------------------------

GoogleSignInConfig GoogleSignInConfig::fromSettings()
{
    GoogleSignInConfig config;
    config.clientId = setting("TESSALINE_GOOGLE_CLIENT_ID", "google_client_id");
    config.clientSecret = setting("TESSALINE_GOOGLE_CLIENT_SECRET", "google_client_secret");
    // An unset URL leaves the member's initial value in place.
    if (const QString url = setting("TESSALINE_GOOGLE_AUTHORIZE_URL", "google_authorize_url"); !url.isEmpty())
        config.authorizeUrl = QUrl(url);
    if (const QString url = setting("TESSALINE_GOOGLE_TOKEN_URL", "google_token_url"); !url.isEmpty())
        config.tokenUrl = QUrl(url);
    return config;
}

bool GoogleSignInConfig::acceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // A host name that is no literal address gives a null QHostAddress, so names other than
    // localhost fail without being looked up.
    const QHostAddress host(url.host());
    return url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

GoogleSignIn::GoogleSignIn(GoogleSignInConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this))
{
    opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // A redirect from the token endpoint is not followed, so the code, verifier and client secret
    // are not sent on to another address. exchange() sees the 3xx status and reports it as a
    // provider error.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

GoogleSignIn::~GoogleSignIn()
{
    // A sign-in still waiting ends as cancelled, so its caller is not left waiting for ever.
    cancel();
}

namespace {

GoogleSignIn*& injected()
{
    static GoogleSignIn* signIn = nullptr;
    return signIn;
}

} // namespace

// An injected object takes precedence. Otherwise the shared one is created at first use, reading
// the settings at that moment; later changes to them do not reach it. The QPointer turns null when
// the object is deleted.
GoogleSignIn& GoogleSignIn::instance()
{
    static QPointer<GoogleSignIn> shared;
    if (injected())
        return *injected();
    if (!shared) {
        shared = new GoogleSignIn(GoogleSignInConfig::fromSettings(), QCoreApplication::instance());
        // Its network client's thread ends before the application object goes.
        app_end::add([] { delete shared.data(); });
    }
    return *shared;
}

// Ownership stays with the caller, who must keep the object alive while it is set. Null brings
// back the shared one.
void GoogleSignIn::setInstance(GoogleSignIn* signIn)
{
    injected() = signIn;
}

// Ends the browser stage, which makes the waiting signIn() answer nullopt. signIn() clears flow_
// before the token exchange, so from then on this does nothing.
void GoogleSignIn::cancel()
{
    if (auto* flow = qobject_cast<LoopbackFlow*>(flow_.data()))
        flow->finish(LoopbackFlow::Result::Cancelled);
}

QCoro::Task<std::optional<GoogleAccount>> GoogleSignIn::signIn()
{
    using Kind = GoogleSignInError::Kind;
    if (!config_.enabled())
        throw GoogleSignInError(Kind::NotConfigured, QStringLiteral("no Google client identifier is configured"));
    if (!GoogleSignInConfig::acceptableEndpoint(config_.authorizeUrl)
        || !GoogleSignInConfig::acceptableEndpoint(config_.tokenUrl))
        throw GoogleSignInError(Kind::NotConfigured, QStringLiteral("the sign-in endpoints must use https"));
    // One flow waits at a time, and an earlier call ends as cancelled. Coming after the
    // configuration checks, this leaves a running sign-in alone when the new call is refused.
    cancel();

    // The state ties the browser's answer to this flow. The verifier stays in the program until
    // exchange(); the browser's URL carries just its hash.
    const QString state = google_sign_in::makeState();
    const QString verifier = google_sign_in::makeVerifier();
    auto* flow = new LoopbackFlow(state, this);
    if (!flow->listen()) {
        delete flow;
        throw GoogleSignInError(Kind::Network, QStringLiteral("could not listen on 127.0.0.1"));
    }
    flow_ = flow;
    // Kept as a copy because the token request must repeat the same address, and the port can no
    // longer be read once the server is closed.
    const QString redirectUri = flow->redirectUri();

    QUrl url = config_.authorizeUrl;
    // Starting from the configured URL keeps parameters it already has.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("client_id"), config_.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), google_sign_in::challengeFor(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    url.setQuery(query);

    flow->startTimer(timings_.browser);
    if (!opener_ || !opener_(url)) {
        // Closes the port at once, since deleteLater() takes effect only when the event loop runs
        // again.
        flow->finish(LoopbackFlow::Result::Cancelled);
        flow->deleteLater();
        flow_ = nullptr;
        throw GoogleSignInError(Kind::NoBrowser, QStringLiteral("the system browser could not be opened"));
    }
    // The flow can already be finished when the opener returns. Its done() has then been emitted,
    // and waiting for it would never end.
    if (flow->result() == LoopbackFlow::Result::Pending)
        co_await qCoro(flow, &LoopbackFlow::done);

    const LoopbackFlow::Result result = flow->result();
    const QString detail = flow->detail();
    flow->deleteLater();
    // By now flow_ may hold the flow of a newer sign-in, which must stay within reach of cancel().
    if (flow_ == flow)
        flow_ = nullptr;
    switch (result) {
    case LoopbackFlow::Result::Code:
        break;
    case LoopbackFlow::Result::Pending:
    case LoopbackFlow::Result::Cancelled:
        co_return std::nullopt;
    case LoopbackFlow::Result::ClientNotAccepted:
        throw GoogleSignInError(Kind::ClientNotAccepted, QStringLiteral("the provider refused the client: ") + detail);
    case LoopbackFlow::Result::ProviderError:
        throw GoogleSignInError(Kind::Provider, QStringLiteral("the provider answered ") + detail);
    }
    const std::optional<QString> idToken = co_await exchange(detail, verifier, redirectUri);
    // A missing ID token still gives an account, with an empty idToken; nullopt for the whole
    // answer is kept for a cancelled sign-in.
    co_return GoogleAccount{idToken};
}

// The texts are taken by value because the coroutine needs them across its suspension.
QCoro::Task<std::optional<QString>> GoogleSignIn::exchange(QString code, QString verifier, QString redirectUri)
{
    using Kind = GoogleSignInError::Kind;
    // Every value percent-encoded by hand: QUrlQuery leaves "+" alone, which a form decoder reads as a blank.
    auto field = [](const char* name, const QString& value) {
        // The value a+b goes out as a%2Bb.
        return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    };
    QList<QByteArray> fields{field("grant_type", QStringLiteral("authorization_code")), field("code", code),
                             field("client_id", config_.clientId), field("redirect_uri", redirectUri),
                             field("code_verifier", verifier)};
    // The secret is optional; without one the verifier alone shows that the code is redeemed by
    // whoever asked for it.
    if (!config_.clientSecret.isEmpty())
        fields.append(field("client_secret", config_.clientSecret));

    QNetworkRequest request(config_.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network_->post(request, fields.join('&'));
    // abort() ends the wait just as a lost connection does, so this flag tells the two apart. With
    // `reply` as its context, the timer does not fire once the reply is deleted.
    auto timedOut = std::make_shared<bool>(false);
    QTimer::singleShot(timings_.tokenExchange, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    co_await reply;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is 0 when no HTTP answer came. The flag is tested as well because the header can
    // arrive with status 200 before the abort cuts off the body.
    if (status == 0 || *timedOut)
        throw GoogleSignInError(Kind::Network, *timedOut ? QStringLiteral("the token endpoint did not answer in time")
                                                        : QStringLiteral("the token endpoint could not be reached"));
    // A body that cannot be read becomes a null value, in which text() finds nothing, so the
    // status still decides what is reported.
    const Json body = json::read(reply->readAll()).value_or(Json());
    // Checks object, key and type first: a missing or non-text entry gives nullopt instead of an
    // exception from the JSON library.
    const auto text = [&body](const char* key) -> std::optional<QString> {
        if (!body.is_object() || !body.contains(key) || !body[key].is_string())
            return std::nullopt;
        return QString::fromStdString(body[key].get<std::string>());
    };
    if (status != 200) {
        const QString error = text("error").value_or(QString());
        if (error == QLatin1String("invalid_client") || error == QLatin1String("unauthorized_client"))
            throw GoogleSignInError(Kind::ClientNotAccepted, QStringLiteral("the token endpoint refused the client: ") + error);
        // A 400 with the error invalid_grant reads "the token endpoint answered 400
        // invalid_grant".
        throw GoogleSignInError(Kind::Provider, QStringLiteral("the token endpoint answered %1 %2").arg(status).arg(error));
    }
    const std::optional<QString> idToken = text("id_token");
    // An empty token counts as a missing one.
    if (idToken && idToken->isEmpty())
        co_return std::nullopt;
    co_return idToken;
}

namespace google_sign_in {

// PKCE allows 43 to 128 characters; this gives 64. The alphabet has 66 characters and sizeof
// counts the closing zero as a 67th, so taking one off keeps the index between 0 and 65.
QString makeVerifier()
{
    static constexpr char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString verifier;
    verifier.reserve(64);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < 64; ++i)
        verifier.append(QLatin1Char(kUnreserved[rng->bounded(int(sizeof(kUnreserved) - 1))]));
    return verifier;
}

// The S256 method named in signIn(): the SHA-256 of the verifier's ASCII bytes, 32 bytes, as 43
// characters. The provider repeats this on the verifier that exchange() sends, so both must use
// the same text.
QString challengeFor(const QString& verifier)
{
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// The 32 random bytes become 43 characters that need no percent-encoding, so the value comes back
// from the browser unchanged and handle() can compare it directly.
QString makeState()
{
    return QString::fromLatin1(base64Url(randomBytes(32)));
}

} // namespace google_sign_in

#include "google_sign_in.moc"
