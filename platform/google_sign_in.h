#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// Where and as whom the app signs in with a Google account. The client identifier (and, for desktop
// clients, its secret) and both endpoints are settings: the environment first, then the preferences.
struct GoogleSignInConfig
{
    static constexpr const char* kDefaultAuthorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr const char* kDefaultTokenUrl = "https://oauth2.googleapis.com/token";

    QString clientId;
    QString clientSecret;
    QUrl authorizeUrl{QString::fromLatin1(kDefaultAuthorizeUrl)};
    QUrl tokenUrl{QString::fromLatin1(kDefaultTokenUrl)};

    // TESSALINE_GOOGLE_CLIENT_ID / _CLIENT_SECRET / _AUTHORIZE_URL / _TOKEN_URL, else the preferences
    // google_client_id, google_client_secret, google_authorize_url, google_token_url; Google's endpoints
    // when neither names one.
    static GoogleSignInConfig fromSettings();

    // Without a client identifier there is nothing to sign in with.
    bool enabled() const { return !clientId.trimmed().isEmpty(); }
    // The code, the verifier and the secret travel to the token endpoint, so both endpoints must be https;
    // plain http only on this computer (tests, local development).
    static bool acceptableEndpoint(const QUrl& url);
};

// A Google sign-in that did not end in an ID token and was not cancelled by the user.
class GoogleSignInError : public std::runtime_error
{
public:
    enum class Kind
    {
        NotConfigured,     // no client identifier, or an endpoint that is not acceptable
        ClientNotAccepted, // the provider does not accept this client (invalid_client, unauthorized_client)
        Provider,          // the provider refused or answered something unusable
        Network,           // the token endpoint could not be reached, or did not answer in time
        NoBrowser,         // the system browser could not be opened
    };
    GoogleSignInError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), kind(kind) {}
    Kind kind;
};

// The account a sign-in answers. Its ID token is none when the token endpoint answered without one.
struct GoogleAccount
{
    std::optional<QString> idToken;
};

// The limits of one sign-in, in one place so tests can shorten them.
struct GoogleSignInTimings
{
    // How long the loopback listener waits for the browser. There is no way to learn that the user closed
    // the browser, so a sign-in nobody finishes ends as cancelled after this.
    std::chrono::milliseconds browser{std::chrono::minutes(5)};
    // The whole token exchange.
    std::chrono::milliseconds tokenExchange{std::chrono::seconds(30)};
};

// Google sign-in for a desktop app: the authorization-code flow with PKCE (S256) and a `state` in the
// system browser, redirected to a listener on 127.0.0.1 that lives for one sign-in; scopes "openid email".
// The code is exchanged at the token endpoint for the account's ID token. Neither the code nor any token
// is ever logged.
class GoogleSignIn final : public QObject
{
    Q_OBJECT
public:
    // Opens an address in the system browser; answers whether a browser took it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit GoogleSignIn(GoogleSignInConfig config = GoogleSignInConfig::fromSettings(), QObject* parent = nullptr);
    ~GoogleSignIn() override;

    const GoogleSignInConfig& config() const { return config_; }
    // Replaces QDesktopServices::openUrl (tests play the browser).
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    GoogleSignInTimings& timings() { return timings_; }

    // The interactive sign-in: answers the account, or none when the user cancelled (denied the consent,
    // or never came back within the browser limit). Throws GoogleSignInError on every other failure. One
    // sign-in at a time: starting another cancels the one that runs.
    QCoro::Task<std::optional<GoogleAccount>> signIn();
    // Ends a running sign-in as cancelled.
    void cancel();
    bool running() const { return bool(flow_); }

    // The shared instance the screens use; replaceable by tests.
    static GoogleSignIn& instance();
    static void setInstance(GoogleSignIn* signIn);

private:
    QCoro::Task<std::optional<QString>> exchange(QString code, QString verifier, QString redirectUri);

    GoogleSignInConfig config_;
    UrlOpener opener_;
    GoogleSignInTimings timings_;
    QNetworkAccessManager* network_;
    QPointer<QObject> flow_;
};

namespace google_sign_in {

// PKCE: a verifier of 64 characters from the unreserved set, drawn by the system's secure generator,
// and its S256 challenge (base64url of its SHA-256, without padding).
QString makeVerifier();
QString challengeFor(const QString& verifier);
// A fresh `state`: 32 random bytes in base64url.
QString makeState();

} // namespace google_sign_in
