#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include "platform/json.h"

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;
class QTemporaryFile;

namespace testbackend {

struct Header
{
    QByteArray name;
    QByteArray value;
};

// One part of a multipart/form-data body. Small parts keep their bytes; every part knows where it lies in
// the request body, so large file parts can be copied out of a spooled body without loading them.
struct Part
{
    QString name;
    QString fileName;   // as it stood between the quotes, backslash escapes undone; empty for text fields
    bool hasFileName = false;
    QString contentType;
    QList<Header> headers;
    qint64 offset = 0;  // of the part's content within the request body
    qint64 size = 0;
    QByteArray body;    // the content, when size <= Request::kKeptPartBytes
    bool bodyKept = false;

    QString text() const { return QString::fromUtf8(body); }
};

// A request as the server received it.
struct Request
{
    static constexpr qint64 kKeptPartBytes = 1 << 20;

    QString method;
    QByteArray target;  // the request target exactly as sent: raw path and query
    QByteArray rawPath; // percent-encoded, as sent
    QString path;       // percent-decoded
    QUrlQuery query;
    QList<Header> headers;
    QHash<QString, QString> params; // values of {name} segments of the matched route, decoded

    qint64 bodySize = 0;
    QByteArray body;                          // held in memory when small
    std::shared_ptr<QTemporaryFile> bodyFile; // large bodies live on disk
    bool multipart = false;
    QList<Part> parts;

    // The value of a header (names compare without case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body as text, read from disk when spooled.
    QString bodyText() const;
    // The body decoded as JSON; a discarded value when it is not JSON.
    Json json() const;
    QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    // The bearer token of the Authorization header, or empty.
    QString bearer() const;
    // A device positioned at the start of the body (memory or file); the caller owns it.
    std::unique_ptr<QIODevice> openBody() const;
    // Parts with the given field name, in order.
    QList<Part> partsNamed(const QString& name) const;
    // Copies one part's content to a file, streaming from the spooled body.
    bool savePart(const Part& part, const QString& path) const;
};

// What the server answers. Built with the helpers, adjusted with the with...() calls.
struct Reply
{
    int status = 200;
    QList<Header> headers;
    QByteArray body;
    QString bodyFile;        // streamed from disk instead of `body` when set
    int delayMs = 0;         // answer after this long (a real timer: for time-outs with short client limits)
    bool drop = false;       // close the connection without answering
    int cutAfter = -1;       // at 0 or more: send the head and only this many body bytes, then close
    bool hold = false;       // keep the answer until the test releases it
    bool passThrough = false; // let the next matching route answer

    static Reply json(int status, const Json& body);
    static Reply empty(int status);
    static Reply raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    static Reply file(int status, QString path, QByteArray contentType);
    static Reply dropped();
    static Reply next();

    Reply withHeader(QByteArray name, QByteArray value) const;
    Reply delayed(int ms) const;
    Reply held() const;
    // The status line and headers go out whole, the body only up to `bytes`: a connection closed mid-body.
    Reply cutOff(int bytes = 0) const;
};

class HttpConnection;

// A small HTTP/1.1 server on 127.0.0.1: keep-alive, Content-Length and chunked request bodies (spooled to
// disk past a limit), multipart/form-data parsing, delayed, held and dropped answers.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<Reply(Request&)>;
    using Logger = std::function<void(const Request&)>;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1 at the given port (0: any free port). Answers whether it listens.
    bool listen(quint16 port = 0);
    quint16 port() const;
    void close();

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setLogger(Logger logger) { logger_ = std::move(logger); }
    // Bodies longer than this go to a temporary file in the spool folder instead of memory.
    void setMemoryLimit(qint64 bytes) { memoryLimit_ = bytes; }
    qint64 memoryLimit() const { return memoryLimit_; }
    void setSpoolDir(const QString& dir) { spoolDir_ = dir; }
    QString spoolDir() const;

    // Answers held back by Reply::held().
    int heldCount() const;
    void releaseHeld();
    void dropHeld();

    int connectionCount() const { return connectionsAccepted_; }

    // Reads request bodies as a server behind a slow link would: at most `bytes` per `interval` on each
    // connection, with socket buffers of about that size, so what the server has not taken waits on the
    // client's side. For connections accepted afterwards.
    void throttleReading(qint64 bytes, std::chrono::milliseconds interval);
    qint64 readPace() const { return readPace_; }
    std::chrono::milliseconds readInterval() const { return readInterval_; }
    // Request body bytes taken from the connections so far.
    qint64 bodyBytesRead() const { return bodyBytesRead_; }

private:
    friend class HttpConnection;
    Reply dispatch(Request& request);
    void hold(HttpConnection* connection, const Reply& reply);

    QTcpServer server_;
    Handler handler_;
    Logger logger_;
    qint64 memoryLimit_ = 8 << 20;
    QString spoolDir_;
    int connectionsAccepted_ = 0;
    qint64 readPace_ = 0; // 0: as fast as the bytes come
    std::chrono::milliseconds readInterval_{0};
    qint64 bodyBytesRead_ = 0;
    struct Held
    {
        QPointer<HttpConnection> connection;
        Reply reply;
    };
    QList<Held> held_;
};

// Splits a multipart/form-data body read from `body` with the given boundary.
QList<Part> parseMultipart(QIODevice& body, const QByteArray& boundary);
// The boundary parameter of a Content-Type value, unquoted; empty when there is none.
QByteArray multipartBoundary(const QByteArray& contentType);
// The text of an HTTP status (200 -> "OK").
QByteArray reasonPhrase(int status);

} // namespace testbackend
