/*
 * Accepts HTTP connections on the local host and turns the bytes of each into a Request, which a
 * handler answers with a Reply. HttpConnection runs a state machine: pump() lets step() parse the
 * head and the chunk framing and takeBody() move the body bytes, then dispatch() calls the handler
 * and send() writes the answer. While an answer is delayed, held or still streaming from a file,
 * the state stays Waiting, so that connection parses no further request. The connections read
 * their pace, memory limit and spool folder from the server, which also keeps the byte counter and
 * the held answers.
 */
#include "backend/http_server.h"

#include <QBuffer>
#include <QByteArrayMatcher>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

namespace testbackend {

namespace {

// Bounds both a request head still waiting for its blank line and the header area searched in a
// multipart part.
constexpr int kMaxHeadBytes = 64 * 1024;
constexpr qint64 kChunk = 1 << 20;

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reads a parameter of a header value such as `form-data; name="a"; filename="b"`. Quoted values have their
// backslash escapes undone. Answers whether the parameter is present.
bool headerParam(const QByteArray& value, const QByteArray& param, QByteArray* out)
{
    // The search starts at the first semicolon, so the leading value (`form-data`) is never taken
    // for a parameter; without a semicolon the answer is false and `out` stays untouched.
    int i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        int eq = i;
        while (eq < value.size() && value[eq] != '=' && value[eq] != ';')
            ++eq;
        const QByteArray key = value.mid(i, eq - i).trimmed();
        // A parameter without "=" is skipped: in `x; flag; name=a` the scan stops at the semicolon
        // after `flag` and goes on with `name`.
        if (eq >= value.size() || value[eq] == ';') {
            i = eq;
            continue;
        }
        int j = eq + 1;
        QByteArray v;
        // Inside quotes a semicolon is part of the value, so `name="a;b"` gives `a;b`. A backslash
        // is dropped and the character after it taken literally, which lets `\"` stand without
        // ending the value.
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                if (value[j] == '\\' && j + 1 < value.size())
                    ++j;
                v.append(value[j]);
                ++j;
            }
            if (j < value.size())
                ++j; // closing quote
            while (j < value.size() && value[j] != ';')
                ++j;
        } else {
            const int end = value.indexOf(';', j);
            v = value.mid(j, end < 0 ? -1 : end - j).trimmed();
            j = end < 0 ? value.size() : end;
        }
        // The first parameter with a matching name wins; later duplicates are not reached.
        if (sameName(key, param)) {
            *out = v;
            return true;
        }
        i = j;
    }
    return false;
}

// Splits at line feeds and strips one trailing carriage return, so lines ending in a bare line
// feed are read too.
QList<Header> parseHeaderLines(const QByteArray& block)
{
    QList<Header> headers;
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        const int colon = l.indexOf(':');
        // Drops lines without a colon or with nothing before it. Only the first colon separates,
        // so `Host: a:80` keeps the value `a:80`.
        if (colon <= 0)
            continue;
        headers.append(Header{l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
    }
    return headers;
}

// Returns the first match. An absent header and one with an empty value look the same here;
// Request::hasHeader() tells them apart.
QByteArray findHeader(const QList<Header>& headers, const QByteArray& name)
{
    for (const Header& h : headers)
        if (sameName(h.name, name))
            return h.value;
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Request and Reply

QByteArray Request::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

bool Request::hasHeader(const QByteArray& name) const
{
    for (const Header& h : headers)
        if (sameName(h.name, name))
            return true;
    return false;
}

// Each call opens the spooled file anew by name, so every device has its own read position. The
// result is null when the file cannot be opened, which callers must check.
std::unique_ptr<QIODevice> Request::openBody() const
{
    if (bodyFile) {
        auto file = std::make_unique<QFile>(bodyFile->fileName());
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        return file;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QString Request::bodyText() const
{
    if (!bodyFile)
        return QString::fromUtf8(body);
    auto device = openBody();
    return device ? QString::fromUtf8(device->readAll()) : QString();
}

// A body in memory is parsed from its raw bytes, a spooled one goes through bodyText(). The last
// argument turns parse exceptions off, so callers test the result instead of catching.
Json Request::json() const
{
    const QByteArray bytes = bodyFile ? bodyText().toUtf8() : body;
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

QString Request::bearer() const
{
    const QByteArray value = header("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    // 7 is the length of "Bearer " with its space; the prefix is compared with case, unlike the
    // header's name.
    return QString::fromUtf8(value.mid(7));
}

QList<Part> Request::partsNamed(const QString& name) const
{
    QList<Part> out;
    for (const Part& p : parts)
        if (p.name == name)
            out.append(p);
    return out;
}

// The part must come from this same request, since its offset counts from the start of this body.
// On failure the target may already be truncated or partly written.
bool Request::savePart(const Part& part, const QString& path) const
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Small parts still carry their bytes, so the body need not be opened again.
    if (part.bodyKept)
        return out.write(part.body) == part.body.size();
    auto in = openBody();
    if (!in || !in->seek(part.offset))
        return false;
    qint64 left = part.size;
    while (left > 0) {
        const QByteArray chunk = in->read(std::min(left, kChunk));
        // An empty read before `left` reaches zero means the body is shorter than the part claims,
        // and ends the loop as a failure.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
        left -= chunk.size();
    }
    return true;
}

Reply Reply::json(int status, const Json& body)
{
    Reply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    r.headers.append(Header{"Content-Type", "application/json"});
    return r;
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    return r;
}

Reply Reply::raw(int status, QByteArray body, QByteArray contentType)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(Header{"Content-Type", std::move(contentType)});
    return r;
}

Reply Reply::file(int status, QString path, QByteArray contentType)
{
    Reply r;
    r.status = status;
    r.bodyFile = std::move(path);
    r.headers.append(Header{"Content-Type", std::move(contentType)});
    return r;
}

// send() checks `drop` before it builds anything, so the status of such a reply is never sent.
Reply Reply::dropped()
{
    Reply r;
    r.drop = true;
    return r;
}

// Neither the server's dispatch() nor send() looks at `passThrough`: a handler that chains routes
// has to act on it, or the client gets an empty 200.
Reply Reply::next()
{
    Reply r;
    r.passThrough = true;
    return r;
}

// Works on a copy, so a shared reply can be varied per call. An existing header of that name,
// compared without case, gets the new value instead of a second line.
Reply Reply::withHeader(QByteArray name, QByteArray value) const
{
    Reply r = *this;
    for (Header& h : r.headers) {
        if (sameName(h.name, name)) {
            h.value = value;
            return r;
        }
    }
    r.headers.append(Header{std::move(name), std::move(value)});
    return r;
}

Reply Reply::cutOff(int bytes) const
{
    Reply r = *this;
    r.cutAfter = bytes;
    return r;
}

Reply Reply::delayed(int ms) const
{
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

Reply Reply::held() const
{
    Reply r = *this;
    r.hold = true;
    return r;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Codes outside the table still get a non-empty phrase, so the status line keeps its three
    // fields.
    default: return "Status";
    }
}

QByteArray multipartBoundary(const QByteArray& contentType)
{
    // Only the type check is done in lower case; the boundary is read from the original value
    // because its case matters when it is searched for in the body.
    if (!contentType.trimmed().toLower().startsWith("multipart/"))
        return {};
    QByteArray boundary;
    headerParam(contentType, "boundary", &boundary);
    return boundary;
}

// ---------------------------------------------------------------------------------------------------------
// Multipart

QList<Part> parseMultipart(QIODevice& body, const QByteArray& boundary)
{
    QList<Part> parts;
    if (boundary.isEmpty())
        return parts;
    // Every delimiter after the first is CRLF "--" boundary; the first may also open the body directly.
    const QByteArray delimiter = "\r\n--" + boundary;
    // Built once and reused for every chunk, since the matcher prepares its search table on
    // construction.
    const QByteArrayMatcher matcher(delimiter);

    // Pass 1: the offsets of all delimiters, streaming through the body with an overlap.
    QList<qint64> found; // offset of the "--" that starts each delimiter
    {
        body.seek(0);
        // A body may open with the delimiter without a CRLF before it, which the matcher cannot
        // find, so that one is checked by hand and recorded at offset 0.
        const QByteArray head = body.peek(boundary.size() + 2);
        if (head == "--" + boundary)
            found.append(0);
        QByteArray carry;
        qint64 carryStart = 0;
        while (!body.atEnd()) {
            const QByteArray chunk = body.read(kChunk);
            if (chunk.isEmpty())
                break;
            const QByteArray window = carry + chunk;
            int from = 0;
            int at;
            while ((at = matcher.indexIn(window, from)) >= 0) {
                // The match starts at the CRLF; adding 2 moves the recorded offset to the dashes,
                // the same meaning as the 0 recorded above.
                found.append(carryStart + at + 2);
                from = at + 1;
            }
            // Keeping one byte less than the delimiter catches one split across two chunks without
            // finding a whole one twice. With the 6-byte boundary `abcdef` the delimiter has 10
            // bytes and 9 are kept: after a first window of 100 bytes, carryStart is 91, and a
            // match at 3 in the next window is recorded as 91 + 3 + 2 = 96.
            const int keep = std::min<int>(delimiter.size() - 1, window.size());
            carryStart = carryStart + window.size() - keep;
            carry = window.right(keep);
        }
    }

    // Pass 2: each part lies between the end of one delimiter line and the CRLF of the next delimiter.
    for (int i = 0; i < found.size(); ++i) {
        // Example with boundary `X` and the body `--X`, CRLF, `A: b`, two CRLFs, `hi`, CRLF,
        // `--X--`: the delimiters are at 0 and 17. The first part's headers start at 5, the blank
        // line is found 4 bytes on, so the content starts at 5 + 4 + 4 = 13, ends at 17 - 2 = 15
        // and has 2 bytes.
        const qint64 delimAt = found[i];
        qint64 pos = delimAt + 2 + boundary.size();
        body.seek(pos);
        const QByteArray after = body.read(2);
        if (after == "--" || after.size() < 2)
            break; // the closing delimiter
        // Skip transport padding up to the line's end.
        QByteArray line = after;
        // Reads byte by byte so that the position ends exactly behind the CRLF; the 256-byte cap
        // stops the search when no line end follows.
        while (!line.endsWith("\r\n") && !body.atEnd() && line.size() < 256)
            line.append(body.read(1));
        pos += line.size();
        if (i + 1 >= found.size())
            break; // no closing delimiter: truncated body
        const qint64 end = found[i + 1] - 2; // the CRLF before the next delimiter belongs to it
        body.seek(pos);
        const QByteArray headArea = body.peek(std::min<qint64>(end - pos, kMaxHeadBytes));
        const int blank = headArea.indexOf("\r\n\r\n");
        Part part;
        qint64 contentStart;
        // A blank line right after the delimiter means the part has no headers: its content starts
        // after that CRLF, and its name stays empty.
        if (headArea.startsWith("\r\n")) {
            contentStart = pos + 2;
        } else if (blank >= 0) {
            part.headers = parseHeaderLines(headArea.left(blank));
            contentStart = pos + blank + 4;
        } else {
            continue; // a part without a header end: skipped
        }
        const QByteArray disposition = findHeader(part.headers, "Content-Disposition");
        QByteArray v;
        if (headerParam(disposition, "name", &v))
            part.name = QString::fromUtf8(v);
        // Recorded apart from the name itself, so that an empty `filename=""` can be told from a
        // field that has none.
        if (headerParam(disposition, "filename", &v)) {
            part.fileName = QString::fromUtf8(v);
            part.hasFileName = true;
        }
        part.contentType = QString::fromUtf8(findHeader(part.headers, "Content-Type"));
        part.offset = contentStart;
        part.size = std::max<qint64>(0, end - contentStart);
        // Larger parts keep only offset and size, so their text() is empty and their content is
        // reached through Request::savePart().
        if (part.size <= Request::kKeptPartBytes) {
            body.seek(contentStart);
            part.body = body.read(part.size);
            part.bodyKept = true;
        }
        parts.append(part);
    }
    body.seek(0);
    return parts;
}

// ---------------------------------------------------------------------------------------------------------
// One client connection: parses requests one after the other, answers each before reading the next.

class HttpConnection : public QObject
{
public:
    // The server owns the connection and the connection owns its socket. When the socket
    // disconnects, the connection deletes itself and takes the socket with it.
    HttpConnection(HttpServer* server, QTcpSocket* socket) : QObject(server), server_(server), socket_(socket)
    {
        socket_->setParent(this);
        // Answers go out at once rather than waiting for the client's acknowledgement of the last packet.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { feedFile(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        if (server_->readPace() > 0) {
            // With both buffers small, bytes not yet taken fill them up and TCP flow control holds
            // the client back. Without this limit Qt would go on reading into memory regardless of
            // the pace.
            socket_->setReadBufferSize(server_->readPace());
            socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(server_->readPace()));
            budget_ = server_->readPace();
            // Each tick replaces the budget rather than adding to it, so an idle interval saves up
            // nothing. It must also pump: bytes already waiting in the socket need not raise
            // readyRead again.
            connect(&paceTimer_, &QTimer::timeout, this, [this] {
                budget_ = server_->readPace();
                pump();
            });
            paceTimer_.start(server_->readInterval());
        }
    }

    void send(const Reply& reply)
    {
        // A delayed or held answer can come due after the client has gone.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            deleteLater();
            return;
        }
        if (reply.drop) {
            // The state stays Waiting, so the pump loop that led here ends instead of parsing on a
            // dead socket.
            socket_->abort();
            deleteLater();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        qint64 length = reply.body.size();
        if (!reply.bodyFile.isEmpty()) {
            outFile_ = std::make_unique<QFile>(reply.bodyFile);
            if (!outFile_->open(QIODevice::ReadOnly)) {
                outFile_.reset();
                // Recurses once at most, because the JSON reply names no body file.
                send(Reply::json(500, {{"error", "file missing"}}));
                return;
            }
            length = outFile_->size();
        }
        // The length is always computed from the real body, so a Content-Length set on the reply
        // is left out rather than sent twice.
        for (const Header& h : reply.headers)
            if (!sameName(h.name, "Content-Length"))
                head += h.name + ": " + h.value + "\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (closeAfter_)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (outFile_) {
            socket_->write(head);
            feedFile();
            return;
        }
        // Content-Length still states the full size: a 100-byte body cut at 10 announces 100 and
        // sends 10, which the client sees as a broken transfer. disconnectFromHost() lets the
        // pending bytes go out first. A file answer has returned above and is not cut.
        if (reply.cutAfter >= 0) {
            socket_->write(head + reply.body.left(reply.cutAfter));
            socket_->disconnectFromHost();
            return;
        }
        socket_->write(head + reply.body);
        finish();
    }

    bool busy() const { return state_ == State::Waiting; }

private:
    // A plain request goes Head, Body, Waiting and back to Head. A chunked one goes Head, then
    // ChunkSize, ChunkData and ChunkDataEnd for each chunk, then ChunkSize again for the zero
    // size, Trailer and Waiting.
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Waiting };

    // Called once by send() and then on every bytesWritten, which refills the socket as it drains.
    // Without a file being streamed it does nothing.
    void feedFile()
    {
        if (!outFile_)
            return;
        // Keep a few chunks in flight so a large file never sits in memory whole.
        while (socket_->bytesToWrite() < 4 * kChunk && !outFile_->atEnd()) {
            const QByteArray chunk = outFile_->read(kChunk);
            if (chunk.isEmpty())
                break;
            socket_->write(chunk);
        }
        // finish() runs only once the whole file has been handed to the socket, so the next
        // request is not parsed in the middle of this answer.
        if (outFile_->atEnd()) {
            outFile_.reset();
            finish();
        }
    }

    void finish()
    {
        request_ = Request();
        state_ = State::Head;
        if (closeAfter_) {
            socket_->disconnectFromHost();
            return;
        }
        // The next request may already be buffered, and no new readyRead would announce it. Going
        // through the event loop keeps send() from calling back into pump().
        QTimer::singleShot(0, this, [this] { pump(); });
    }

    void pump()
    {
        while (state_ != State::Waiting) {
            if (state_ == State::Body || state_ == State::ChunkData) {
                if (!takeBody())
                    return;
                continue;
            }
            // Reads no more than fills the buffer to 1 MiB; the rest waits in the socket, where
            // takeBody() reads it directly.
            if (socket_->bytesAvailable() > 0)
                buffer_.append(socket_->read(std::max<qint64>(0, kChunk - buffer_.size())));
            if (!step())
                return;
        }
    }

    // Moves body bytes from the buffer and the socket into the body sink.
    bool takeBody()
    {
        while (remaining_ > 0) {
            QByteArray bytes;
            // Body bytes that came along with the head or a chunk line come first in order, so the
            // buffer is emptied before the socket is read. They are not charged to the budget.
            if (!buffer_.isEmpty()) {
                bytes = buffer_.left(remaining_);
                buffer_.remove(0, bytes.size());
            } else {
                // With a budget of 1000 and 5000 bytes remaining, one read takes at most 1000. At
                // a budget of 0 the read is empty and the loop stops until the timer refills it.
                const qint64 allowed = budget_ < 0 ? kChunk : std::min(kChunk, budget_);
                bytes = socket_->read(std::min(remaining_, allowed));
                if (budget_ >= 0)
                    budget_ -= bytes.size();
            }
            if (bytes.isEmpty())
                return false;
            // Counts body content only, without the head and the chunk framing.
            server_->bodyBytesRead_ += bytes.size();
            if (!writeBody(bytes))
                return false;
            remaining_ -= bytes.size();
        }
        // A request without a body arrives here with nothing remaining and is dispatched at once.
        if (state_ == State::Body) {
            dispatch();
        } else {
            state_ = State::ChunkDataEnd;
        }
        return true;
    }

    // Moves the body to disk as soon as the next bytes would take it past the limit; a body of
    // exactly the limit stays in memory. On failure the error answer has already been sent, so
    // callers only have to stop.
    bool writeBody(const QByteArray& bytes)
    {
        if (!spool_ && request_.body.size() + bytes.size() > server_->memoryLimit()) {
            spool_ = std::make_shared<QTemporaryFile>(server_->spoolDir() + QStringLiteral("/body-XXXXXX"));
            if (!spool_->open()) {
                fail(500);
                return false;
            }
            // What was collected in memory goes first, so the file holds the body from its first
            // byte.
            spool_->write(request_.body);
            request_.body.clear();
        }
        if (spool_)
            return spool_->write(bytes) == bytes.size() || (fail(500), false);
        request_.body.append(bytes);
        return true;
    }

    // Parses what the buffer holds in the head and chunk-framing states. False: more bytes are needed.
    bool step()
    {
        switch (state_) {
        case State::Head: {
            int end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this bound a client that never sends the blank line would keep the
                // connection collecting.
                if (buffer_.size() > kMaxHeadBytes)
                    fail(431);
                return false;
            }
            if (!parseHead(buffer_.left(end)))
                return false;
            buffer_.remove(0, end + 4);
            return true;
        }
        case State::ChunkSize: {
            int end = buffer_.indexOf("\r\n");
            if (end < 0)
                return false;
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 2);
            bool ok = false;
            // The size is hexadecimal and anything after a semicolon is an extension to ignore:
            // `1a;x=1` gives 26.
            const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(400);
                return false;
            }
            if (size == 0) {
                state_ = State::Trailer;
            } else {
                remaining_ = size;
                state_ = State::ChunkData;
            }
            return true;
        }
        case State::ChunkDataEnd:
            if (buffer_.size() < 2)
                return false;
            // Drops the two bytes that close a chunk's data, which the chunk size does not
            // include.
            buffer_.remove(0, 2);
            state_ = State::ChunkSize;
            return true;
        case State::Trailer: {
            int end = buffer_.indexOf("\r\n");
            if (end < 0)
                return false;
            buffer_.remove(0, end + 2);
            // Trailer lines are discarded; the empty line after them ends the request.
            if (end == 0)
                dispatch();
            return true;
        }
        default:
            return false;
        }
    }

    bool parseHead(const QByteArray& head)
    {
        const int lineEnd = head.indexOf("\r\n");
        const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
        const QList<QByteArray> words = requestLine.split(' ');
        if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
            fail(400);
            return false;
        }
        request_ = Request();
        spool_.reset();
        request_.method = QString::fromLatin1(words[0]);
        request_.target = words[1];
        // The query is split off before decoding, so an encoded question mark stays in the path:
        // `/a%3Fb?x=1` gives the path `/a?b` and the query `x=1`.
        const int q = request_.target.indexOf('?');
        request_.rawPath = q < 0 ? request_.target : request_.target.left(q);
        request_.path = QUrl::fromPercentEncoding(request_.rawPath);
        if (q >= 0)
            request_.query = QUrlQuery(QString::fromLatin1(request_.target.mid(q + 1)));
        request_.headers = parseHeaderLines(lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2));

        const QByteArray connection = request_.header("Connection").toLower();
        // HTTP/1.1 keeps the connection open unless told to close; HTTP/1.0 closes it unless the
        // client asks for keep-alive.
        closeAfter_ = connection.contains("close") || (words[2] == "HTTP/1.0" && !connection.contains("keep-alive"));
        // Such a client holds its body back until it sees this interim answer or gives up waiting.
        if (request_.header("Expect").toLower() == "100-continue")
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");

        // Chunked framing takes precedence, so a Content-Length sent beside it is ignored.
        if (request_.header("Transfer-Encoding").toLower().contains("chunked")) {
            state_ = State::ChunkSize;
        } else if (request_.hasHeader("Content-Length")) {
            bool ok = false;
            remaining_ = request_.header("Content-Length").toLongLong(&ok);
            if (!ok || remaining_ < 0) {
                fail(400);
                return false;
            }
            state_ = State::Body;
            if (remaining_ > server_->memoryLimit())
                writeBody({}); // straight to disk
        } else {
            remaining_ = 0;
            state_ = State::Body;
        }
        return true;
    }

    // Waiting is set first, so a pump started by incoming bytes returns at once until finish()
    // goes back to Head.
    void dispatch()
    {
        state_ = State::Waiting;
        if (spool_) {
            // openBody() reads the file through a separate handle, so bytes still in this one's
            // write buffer must be flushed first.
            spool_->flush();
            request_.bodySize = spool_->size();
            // The request now shares ownership of the file; a handler that keeps a copy of the
            // request keeps the file as well.
            request_.bodyFile = spool_;
            spool_.reset();
        } else {
            request_.bodySize = request_.body.size();
        }
        const QByteArray boundary = multipartBoundary(request_.header("Content-Type"));
        if (!boundary.isEmpty()) {
            request_.multipart = true;
            if (auto device = request_.openBody())
                request_.parts = parseMultipart(*device, boundary);
        }
        Reply reply = server_->dispatch(request_);
        // Checked before the delay: a reply that is both held and delayed goes out at once when
        // released.
        if (reply.hold) {
            server_->hold(this, reply);
            return;
        }
        if (reply.delayMs > 0) {
            // The timer is bound to this connection, so nothing fires if the connection is deleted
            // first.
            QTimer::singleShot(reply.delayMs, this, [this, reply] { send(reply); });
            return;
        }
        send(reply);
    }

    // Answers with an error and closes, since after a framing error the start of the next request
    // cannot be found.
    void fail(int status)
    {
        closeAfter_ = true;
        state_ = State::Waiting;
        send(Reply::json(status, {{"error", reasonPhrase(status).toStdString()}}));
    }

    HttpServer* server_;
    QTcpSocket* socket_;
    // Bytes read from the socket but not yet parsed: head, chunk framing and whatever arrived with
    // them.
    QByteArray buffer_;
    State state_ = State::Head;
    // Bytes still expected of the whole body or, with chunked framing, of the current chunk.
    qint64 remaining_ = 0;
    Request request_;
    // Set only while a body is being received to disk; dispatch() hands it to the request.
    std::shared_ptr<QTemporaryFile> spool_;
    std::unique_ptr<QFile> outFile_;
    bool closeAfter_ = false;
    qint64 budget_ = -1; // body bytes this connection may still read before the next tick; -1: no limit
    QTimer paceTimer_;
};

// ---------------------------------------------------------------------------------------------------------
// Server

HttpServer::HttpServer(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connectionsAccepted_;
            new HttpConnection(this, socket);
        }
    });
}

HttpServer::~HttpServer()
{
    server_.close();
}

bool HttpServer::listen(quint16 port)
{
    return server_.listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const
{
    return server_.serverPort();
}

// Stops accepting only; connections already open belong to this object, not to the listener, and
// go on.
void HttpServer::close()
{
    server_.close();
}

void HttpServer::throttleReading(qint64 bytes, std::chrono::milliseconds interval)
{
    readPace_ = bytes;
    readInterval_ = interval;
    // Connections inherit the listener's receive buffer: the window the client sees stays small from the
    // first packet on.
    const int size = int(bytes);
    // The listener's buffer can be set only once a socket exists, so listen() has to come first
    // for this part to take effect.
    if (server_.isListening())
        setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

QString HttpServer::spoolDir() const
{
    return spoolDir_.isEmpty() ? QDir::tempPath() : spoolDir_;
}

// The logger runs after the handler but before the answer is sent, and so sees what the handler
// changed in the request.
Reply HttpServer::dispatch(Request& request)
{
    Reply reply = handler_ ? handler_(request) : Reply::json(404, {{"error", "not found"}});
    if (logger_)
        logger_(request);
    return reply;
}

void HttpServer::hold(HttpConnection* connection, const Reply& reply)
{
    Reply kept = reply;
    kept.hold = false;
    held_.append({connection, kept});
}

// Entries whose connection has been deleted stay in the list until it is next emptied, but are not
// counted.
int HttpServer::heldCount() const
{
    int n = 0;
    for (const Held& h : held_)
        if (h.connection)
            ++n;
    return n;
}

void HttpServer::releaseHeld()
{
    // Taking the list out first means no answer is released twice; one held later waits for the
    // next call.
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& h : held)
        if (h.connection)
            h.connection->send(h.reply);
}

void HttpServer::dropHeld()
{
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& h : held)
        if (h.connection)
            h.connection->send(Reply::dropped());
}

} // namespace testbackend
