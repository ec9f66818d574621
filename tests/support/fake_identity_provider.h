#pragma once

#include "backend/test_backend.h"
#include "platform/google_sign_in.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace test {

// A fake identity provider on loopback: an authorize endpoint that sends the browser back to the app's
// listener with a code (or what the test puts in the redirect) and the app's state, and a token endpoint
// that answers an ID token.
struct FakeIdentityProvider
{
    static QString code() { return QStringLiteral("4/0Ab+cd/ef=="); } // characters a form decoder would mangle
    static QString idToken() { return QStringLiteral("eyJhbGciOi.payload.signature"); }

    testbackend::TestBackend server;
    QList<QPair<QString, QString>> redirectWith{{QStringLiteral("code"), code()}};

    FakeIdentityProvider()
    {
        server.on("GET", "/auth").handle([this](testbackend::Request& r) {
            QUrl back(r.queryValue(QStringLiteral("redirect_uri")));
            QUrlQuery query;
            for (const auto& [k, v] : redirectWith)
                query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
            query.addQueryItem(QStringLiteral("state"),
                               QString::fromLatin1(QUrl::toPercentEncoding(r.queryValue(QStringLiteral("state")))));
            back.setQuery(query);
            return testbackend::Reply::empty(302).withHeader("Location", back.toEncoded());
        });
        server.on("POST", "/token").reply(200, {{"access_token", "at"}, {"id_token", idToken().toStdString()}});
    }

    GoogleSignInConfig config() const
    {
        GoogleSignInConfig c;
        c.clientId = QStringLiteral("client-1.apps");
        c.clientSecret = QStringLiteral("s3cret+/");
        c.authorizeUrl = QUrl(server.baseUrl() + QStringLiteral("/auth"));
        c.tokenUrl = QUrl(server.baseUrl() + QStringLiteral("/token"));
        return c;
    }
};

// Plays the system browser: loads the address the app asked to open and follows the provider's redirect to
// the app's listener (unless the user "closes the browser": follow false).
struct FakeBrowser
{
    QNetworkAccessManager network;
    QList<QUrl> opened;
    QList<int> finalStatus;
    bool works = true;

    GoogleSignIn::UrlOpener opener(bool follow = true)
    {
        return [this, follow](const QUrl& url) {
            opened.append(url);
            if (works && follow)
                visit(url);
            return works;
        };
    }

    void visit(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            finalStatus.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            reply->deleteLater();
        });
    }
};

} // namespace test
