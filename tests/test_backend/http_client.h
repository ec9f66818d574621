/*
 * Sends a request to the test backend and blocks until it has an answer, which it hands back as a
 * plain value with status, error, body and headers. json() adds the JSON and token headers and
 * goes through send(), while post() carries multipart forms. Both ways end in finish(), which runs
 * an event loop while waiting, so events of the calling thread are still handled. The free
 * functions build the parts of a form.
 */
#pragma once

#include "support/wait.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include <memory>

namespace test {

// A plain HTTP client for talking to the test backend from tests, one exchange at a time.
struct HttpResult
{
    // Stays 0 when the connection ended before an HTTP answer came; error then tells why.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    nlohmann::ordered_json json() const
    {
        // The last argument turns exceptions off: an empty or malformed body gives a discarded
        // value instead of a throw.
        return nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    }
    // Compares names without regard to case, as HTTP requires. The first match wins, and a missing
    // header gives an empty array, the same as an empty value.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

class HttpClient
{
public:
    explicit HttpClient(QString base) : base_(std::move(base)) {}

    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QList<std::pair<QByteArray, QByteArray>>& headers = {}, int transferTimeoutMs = 0)
    {
        QNetworkRequest request(QUrl(base_ + path));
        for (const auto& [k, v] : headers)
            request.setRawHeader(k, v);
        // Zero leaves the request without a transfer timeout of its own, so the limit in finish()
        // is what ends the wait.
        if (transferTimeoutMs > 0)
            request.setTransferTimeout(transferTimeoutMs);
        // Null and empty differ here: the default body is null and makes a plain GET, while a GET
        // given a body, even an empty non-null one, goes out as a custom request.
        QNetworkReply* reply = body.isNull() && method == "GET"
                                   ? manager_.get(request)
                                   : manager_.sendCustomRequest(request, method, body);
        return finish(reply);
    }

    HttpResult json(const QByteArray& method, const QString& path, const nlohmann::ordered_json& body,
                    const QByteArray& token = {})
    {
        QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
        // An empty token sends no Authorization header, which is how tests make requests without
        // an account.
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token});
        return send(method, path, QByteArray::fromStdString(body.dump()), headers);
    }

    HttpResult post(const QString& path, QHttpMultiPart* multipart, const QByteArray& token = {})
    {
        QNetworkRequest request(QUrl(base_ + path));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* reply = manager_.post(request, multipart);
        // The manager does not take ownership of the form, and it must live as long as the reply
        // reads from it. As a child it is deleted with the reply, so it has to be created with
        // new.
        multipart->setParent(reply);
        return finish(reply);
    }

    QNetworkAccessManager& manager() { return manager_; }

private:
    HttpResult finish(QNetworkReply* reply)
    {
        // A reply that has already finished will not signal again, and waiting for it would last
        // until the timer below.
        if (!reply->isFinished()) {
            // A real event loop, not a polling wait: large bodies move at full speed.
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // Ends the wait after 60 seconds if the reply never finishes. Having the loop as its
            // context, the timer does nothing once the loop is gone.
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        HttpResult r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.error = reply->error();
        r.body = reply->readAll();
        r.headers = reply->rawHeaderPairs();
        // Everything needed has been copied out by now, so the result does not depend on the
        // reply.
        reply->deleteLater();
        return r;
    }

    QString base_;
    QNetworkAccessManager manager_;
};

inline QHttpPart textPart(const QByteArray& name, const QByteArray& value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
    part.setBody(value);
    return part;
}

// The file name in the disposition is what marks the part as a file. Names go in unescaped, so
// they must not contain quotes.
inline QHttpPart filePart(const QByteArray& name, const QByteArray& fileName, const QByteArray& body,
                          const QByteArray& contentType = "application/octet-stream")
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
    part.setRawHeader("Content-Type", contentType);
    part.setBody(body);
    return part;
}

} // namespace test
